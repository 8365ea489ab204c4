// Ports of the transfer protocol moved into a range of the test slot's own, so that tests running side by side
// (CTest slots, and other runs of the test command on this machine) never reach each other's modules.
//
// The module asks for 1983 and up (its transfer sockets) and 1984 and up (its listening socket), and its lines
// name those ports, as peers rely on. In a test program every bind, connect and accept of the module and of the
// test program itself goes through this mapping: a port from 1983 to 1983 + SLOT_PORTS - 1 asked for becomes the
// same place in the slot's range, and a port of that range read back becomes the asked-for one again. So every
// program of a slot sees 1983 and up, and only the kernel sees the slot's range. The range follows from the
// slot's X display number, which the test command keeps unique on the machine while the run lasts.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <stdint.h>

namespace harness {

const uint16_t SLOT_PORTS_FROM = 1983;
const uint16_t SLOT_PORTS = 64;

// The first real port of this program's slot, or 0 when it runs on no numbered display (no mapping then).
uint16_t SlotPortBase();
// A port as asked for (host order) and the port the kernel is given, and back.
uint16_t RealPort(uint16_t asked);
uint16_t AskedPort(uint16_t real);
// Points the module's (or program's) bind, connect, accept, getsockname and getpeername at the mapping.
void PatchSlotPorts(HMODULE module);
// From now on a bind to any address binds to this one (network order) instead: a program that plays a player at
// an address of its own, 127.0.0.2 say, whose connections then come from there.
void BindAnyAddressTo(uint32_t address);

} // namespace harness
