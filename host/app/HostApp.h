// The host program's window and the actions its buttons and the demonstration share.
#pragma once

#include <string>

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

// Copies the module and its status icons into folder, clears the data file there, and runs a short scripted
// session with real timers so that a screenshot shows the buddy list and an IM window at work.
bool PrepareDemoFolder(const std::string &folder, std::string &modulePath);
void StartDemo();
