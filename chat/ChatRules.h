// The decisions of the chat handlers as plain functions: which chat-buffer command a line is, and where a whisper
// or request goes, whether a window is opened for it and whether the game client shows it.
#pragma once

#include <stdint.h>

enum ChatCommand { CHAT_NOT_A_COMMAND, CHAT_WHO, CHAT_NOTE };

// "@who" alone, or "@note " with at least one character after the space, either in any case of its letters.
// For CHAT_NOTE, *noteName (when given) points into line just after "@note ".
ChatCommand ReadChatCommand(char *line, char **noteName);

enum RoutedEvent { ROUTED_WHISPER_RECEIVED, ROUTED_WHISPER_SENT, ROUTED_WHISPER_FAILED, ROUTED_REQUEST };

// What the routing reads besides the line: the module's switch and the options.
struct RoutingFlags {
    bool Activated;
    uint8_t HideImWhispers;
    uint8_t ForceWhispersIntoIms;
    uint8_t ForceRequestsIntoIms;
    uint8_t HideTransferTalk;
};

struct Route {
    bool Append;     // the line goes to the player's window: the one open, or a new one when Open is set
    bool Open;       // no window is open for the player and one is opened
    bool TakeFocus;  // the new window comes up with the focus
    bool Hide;       // the game client does not show the line
};

// The route of an event about a player for whom a window is open (hasSession) or not; text is the whisper's
// (ignored for failures and requests).
Route RouteEvent(RoutedEvent event, const RoutingFlags &flags, bool hasSession, const char *text);
// Whether a line that went to a window is kept out of the game client: the Hide of every route that appends.
bool HidesDeliveredLine(RoutedEvent event, const RoutingFlags &flags);
