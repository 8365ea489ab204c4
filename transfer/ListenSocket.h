// The listening socket on which incoming transfers arrive: opened at load and kept, on the same port, until
// unload; made again on that port only when it has failed.
#pragma once

#include <winsock2.h>
#include <stdint.h>

extern SOCKET ListenSocket;
// The port of ListenSocket, announced to peers in accept lines; 1984 at load, raised for each port that is taken
// when the module loads.
extern uint16_t ListenPort;

// Opens ListenSocket at ListenPort or the next port that binds; leaves it INVALID_SOCKET when none does.
void OpenListenSocket();
// Asks for the listening socket's notices again: after a storm of connections gone before they were accepted,
// Wine may stop posting accept notices until it is asked anew.
void RearmListenSocket();
// Closes a listening socket that has failed and makes a new one at the same port (the next free one only when
// that port cannot be had again). A port refused at first is tried again from LISTEN_TIMER.
void ReplaceListenSocket();
void OnListenTimer();
// Shuts down and closes ListenSocket (at unload), and ends the tries of LISTEN_TIMER.
void CloseListenSocket();
