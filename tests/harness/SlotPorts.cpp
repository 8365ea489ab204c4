// The slot's own range for the transfer protocol's ports: the mapping and the socket calls that apply it.
#include "harness/SlotPorts.h"

#include <stdlib.h>
#include <string.h>

#include "harness/ImportPatch.h"

namespace harness {

namespace {

// Below Linux's ephemeral ports (32768 and up), so that no socket bound to port 0 lands in a slot's range.
const unsigned REAL_RANGES_FROM = 10000;
// Range 349, the last, starts at 10000 + 349 * 64 = 32336 and ends at 32399, still below 32768;
// more ranges or more ports to a slot must keep that true.
const unsigned REAL_RANGES = 350;

typedef int(WSAAPI *BindFn)(SOCKET, const sockaddr *, int);
typedef SOCKET(WSAAPI *AcceptFn)(SOCKET, sockaddr *, int *);
typedef int(WSAAPI *NameFn)(SOCKET, sockaddr *, int *);

// Taken from the library itself: a program that is patched would otherwise call its own fakes.
template <typename Fn> Fn Real(const char *name)
{
    return reinterpret_cast<Fn>(GetProcAddress(GetModuleHandleA("ws2_32.dll"), name));
}

// In network order. It stands in for INADDR_ANY in SlotBind, and starts as INADDR_ANY itself, so
// binds keep their address until BindAnyAddressTo is called.
uint32_t AnyAddress = htonl(INADDR_ANY);

// A copy of an IPv4 address with its port mapped; false for anything else.
bool MappedCopy(const sockaddr *address, int length, sockaddr_in &copy)
{
    // The length is tested before the family is read, so a short buffer is not read past its end.
    if (!address || length < static_cast<int>(sizeof copy) || address->sa_family != AF_INET)
        return false;
    memcpy(&copy, address, sizeof copy);
    // The socket address holds the port in network order, while RealPort works in host order.
    copy.sin_port = htons(RealPort(ntohs(copy.sin_port)));
    return true;
}

void MapBack(sockaddr *address, const int *length)
{
    // A caller of accept may pass null for both when it does not want the peer's address; there is
    // nothing to map then.
    if (!address || !length || *length < static_cast<int>(sizeof(sockaddr_in)) || address->sa_family != AF_INET)
        return;
    auto in = reinterpret_cast<sockaddr_in *>(address);
    in->sin_port = htons(AskedPort(ntohs(in->sin_port)));
}

int WSAAPI SlotBind(SOCKET s, const sockaddr *address, int length)
{
    static BindFn real = Real<BindFn>("bind");
    sockaddr_in copy;
    if (MappedCopy(address, length, copy)) {
        // A bind that names an address keeps it and has just its port mapped. Port 0 lies outside
        // the asked-for range and stays 0, so the system still picks the port.
        if (copy.sin_addr.s_addr == htonl(INADDR_ANY))
            copy.sin_addr.s_addr = AnyAddress;
        return real(s, reinterpret_cast<sockaddr *>(&copy), sizeof copy);
    }
    return real(s, address, length);
}

// BindFn serves here too, as connect has the same signature. The address stays as given; just the
// port is mapped.
int WSAAPI SlotConnect(SOCKET s, const sockaddr *address, int length)
{
    static BindFn real = Real<BindFn>("connect");
    sockaddr_in copy;
    if (MappedCopy(address, length, copy))
        return real(s, reinterpret_cast<sockaddr *>(&copy), sizeof copy);
    return real(s, address, length);
}

// The peer's port is mapped back if it lies in the slot's range; an ephemeral port passes
// unchanged.
SOCKET WSAAPI SlotAccept(SOCKET s, sockaddr *address, int *length)
{
    static AcceptFn real = Real<AcceptFn>("accept");
    SOCKET accepted = real(s, address, length);
    if (accepted != INVALID_SOCKET)
        MapBack(address, length);
    return accepted;
}

int WSAAPI SlotGetSockName(SOCKET s, sockaddr *address, int *length)
{
    static NameFn real = Real<NameFn>("getsockname");
    int result = real(s, address, length);
    // The buffer is touched on success alone, since a failed call need not have filled it.
    if (result == 0)
        MapBack(address, length);
    return result;
}

int WSAAPI SlotGetPeerName(SOCKET s, sockaddr *address, int *length)
{
    static NameFn real = Real<NameFn>("getpeername");
    int result = real(s, address, length);
    if (result == 0)
        MapBack(address, length);
    return result;
}

} // namespace

// Worked out once per process. Display ":103" gives 10000 + 103 * 64 = 16592. Numbers 350 apart
// share a range: ":453" gives 16592 too.
uint16_t SlotPortBase()
{
    static const uint16_t base = [] {
        // ":103" or ":103.0"; Wine hands the program the environment it was started with.
        const char *display = getenv("DISPLAY");
        if (!display || display[0] != ':' || display[1] < '0' || display[1] > '9')
            return uint16_t(0);
        unsigned number = static_cast<unsigned>(atoi(display + 1));
        return static_cast<uint16_t>(REAL_RANGES_FROM + (number % REAL_RANGES) * SLOT_PORTS);
    }();
    return base;
}

// With base 16592, port 1984 becomes 16593 and 2046 becomes 16655; 2047 is past the 64 ports and
// is returned as it is.
uint16_t RealPort(uint16_t asked)
{
    const uint16_t base = SlotPortBase();
    if (!base || asked < SLOT_PORTS_FROM || asked >= SLOT_PORTS_FROM + SLOT_PORTS)
        return asked;
    return static_cast<uint16_t>(base + (asked - SLOT_PORTS_FROM));
}

// The inverse of RealPort: with base 16592, 16593 becomes 1984 again, and 16656 is left alone.
uint16_t AskedPort(uint16_t real)
{
    const uint16_t base = SlotPortBase();
    if (!base || real < base || real >= base + SLOT_PORTS)
        return real;
    return static_cast<uint16_t>(SLOT_PORTS_FROM + (real - base));
}

void BindAnyAddressTo(uint32_t address)
{
    AnyAddress = address;
}

void PatchSlotPorts(HMODULE module)
{
    // Without a base the imports stay as they are, so BindAnyAddressTo has no effect either.
    if (!SlotPortBase())
        return;
    PatchImport(module, "ws2_32.dll", "bind", reinterpret_cast<const void *>(SlotBind));
    PatchImport(module, "ws2_32.dll", "connect", reinterpret_cast<const void *>(SlotConnect));
    PatchImport(module, "ws2_32.dll", "accept", reinterpret_cast<const void *>(SlotAccept));
    PatchImport(module, "ws2_32.dll", "getsockname", reinterpret_cast<const void *>(SlotGetSockName));
    PatchImport(module, "ws2_32.dll", "getpeername", reinterpret_cast<const void *>(SlotGetPeerName));
}

} // namespace harness
