// The benchmark's bare loops: a file moved over loopback by WSAAsyncSelect notifications and nothing else (no
// windows to update, no protocol beyond the bytes), the yardstick for the module's own sender and receiver.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace transfers {

// Connects to 127.0.0.1:port and sends the file in pieces of piece bytes, each notification sending until the
// socket would block; closes at the end. False on any failure.
bool BareSend(uint16_t port, size_t piece, const std::string &path);

// A listening socket on 127.0.0.1 for one bare transfer; Port() is what the sender must connect to.
class BareReceiver {
public:
    BareReceiver();
    ~BareReceiver();
    uint16_t Port() const { return ListenPort; }
    // Accepts one connection and writes what arrives to path in pieces of piece bytes until the sender closes.
    // pump runs between notifications (the relay of the benchmark's control line). False on failure.
    bool Receive(size_t piece, const std::string &path, void (*pump)(void *), void *context);

private:
    uintptr_t Listener;
    uint16_t ListenPort = 0;
};

} // namespace transfers
