// The listening socket on which incoming transfers arrive: opened at load, made again after every close notice,
// closed at unload.
#pragma once

#include <winsock2.h>
#include <stdint.h>

extern SOCKET ListenSocket;
// The port of ListenSocket, announced to peers in accept lines; 1984 at load, raised for each port that is taken.
extern uint16_t ListenPort;

// Closes ListenSocket if open and creates it again at ListenPort or the next port that binds; leaves it
// INVALID_SOCKET when none does.
void RecreateListenSocket();
// Shuts down and closes ListenSocket (at unload).
void CloseListenSocket();
