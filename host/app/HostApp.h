// The host program's window and the actions its buttons and the demonstration share.
#pragma once

#include <string>

#include "host/app/HostControls.h"
#include "host/core/HostCore.h"

extern HostCore Host;

// A line in the chat display; the display wants CR LF, callers pass plain LF.
void ShowLine(const std::string &line);

// The actions behind the buttons, each also showing in the display what the host did.
void DoConnect();
void DoDisconnect();
void DoOwnName(const std::string &name);
void DoEvent(uint32_t event, const std::string &name, const std::string &text);
void DoOnlineReply(const std::string &name, bool online);
void DoCommand(uint32_t code, const std::string &name);
void DoChatInput(const std::string &line);

// The text of the host's list of players it reports online when no game server is connected.
std::string OnlinePlayersText();

// Copies the module and its status icons from beside the program into folder (made when missing), keeping the
// data file and logs there; modulePath is then the copy.
bool PrepareModuleFolder(const std::string &folder, std::string &modulePath);
// A scripted session for one of the two players ("one" or "two") with real timers and the game server, leaving
// marker files in folder so that a script taking screenshots knows how far it has got.
void StartDemo(const std::string &role, const std::string &folder);

// The game server (Playground.cpp).
void StartPlayground(HWND hostWindow);
void StopPlayground();
bool ServerLinkActive();
void ConnectToServer(const std::string &where, const std::string &ownName);
void DisconnectFromServer();
// Bytes for the game: to the server when logged in; otherwise shown, and online checks from the module answered
// from the host's list.
void SendToGame(const std::string &bytes, bool fromModule);
// A message the playground posted to the host window; false for any other message.
bool OnPlaygroundMessage(UINT message);
