// A second module copy in a process of its own (transfer_peer.exe), and the relay that carries whispers between
// it and the module of this process, as the game server would. The two talk over a loopback control connection
// in lines of tab-separated fields:
//   to the peer:   whisper <from> <text> | offer <to> <path> | accept <path> | status | cpu | closeall | quit
//                  | bare <port> <piece> <path>
//   from the peer: sent <bytes without the final line feed>
//                  | status <title> <speed> <bytes> <cancel> <open> <message boxes>
//                  | cpu <seconds> | closed | bare-done | bare-failed
// Whisper commands ("wh <to> <text>\n") that either module sends reach the other as HM_WHISPER_RECEIVED from
// the sender's name; every other line sent to the server goes nowhere.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "host/core/HostCore.h"

namespace transfers {

// Sends one control line (a line feed is added) on a socket that may be non-blocking; gives up after 5 s.
void SendControlLine(SOCKET socket, const std::string &line);

struct PeerStatus {
    bool Seen = false;
    std::string Title, Speed, Bytes, Cancel;
    bool OpenEnabled = false;
    std::string MessageBoxes; // the texts of every box the peer's module showed, joined by " / "
};

class PeerLink {
public:
    // The local host's module is localName to the peer; the peer's module is peerName. Extra arguments go to
    // the peer program (e.g. "bench").
    PeerLink(HostCore &local, const std::string &localName, const std::string &peerName);
    ~PeerLink();
    PeerLink(const PeerLink &) = delete;
    PeerLink &operator=(const PeerLink &) = delete;

    // Starts the peer and waits for its control connection; false when it does not come.
    bool Start(const std::string &arguments = "");
    bool Running() const { return Control != INVALID_SOCKET; }
    void Send(const std::string &line);
    // Reads what the peer said and relays its whispers into the local module. Call it from the local pump loop,
    // never from inside the module.
    void Poll();
    // Pumps the local thread (and polls) until condition holds or the time runs out.
    bool PumpUntil(const std::function<bool()> &condition, DWORD timeoutMs = 20000);
    // Asks for the peer's first transfer window and waits for the answer.
    PeerStatus Status(DWORD timeoutMs = 5000);
    // The peer's CPU seconds so far (user and kernel), -1 when it does not answer.
    double CpuSeconds(DWORD timeoutMs = 5000);
    // Lines of the other kinds as they came, for a caller that waits for one.
    std::vector<std::string> Received;

private:
    void OnLine(const std::string &line);
    HostCore &Local;
    std::string LocalName, PeerName;
    SOCKET Listener = INVALID_SOCKET;
    SOCKET Control = INVALID_SOCKET;
    HANDLE Process = nullptr;
    std::string Pending;
    std::vector<std::string> Relayed; // whispers from the peer, raised in Poll
    PeerStatus LastStatus;
    double LastCpu = -1;
    std::function<void(const SentBytes &)> PreviousOnSend;
};

// Splits a line at tabs.
std::vector<std::string> SplitFields(const std::string &line);

} // namespace transfers
