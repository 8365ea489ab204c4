// Reading the chat-buffer commands and choosing the route of whispers and requests, over bytes and flags only.
#include "chat/ChatRules.h"

#include <string.h>

#include "model/Names.h"

namespace {

const char WHO_COMMAND[] = "@who";
const char NOTE_COMMAND[] = "@note ";
const size_t NOTE_COMMAND_LENGTH = sizeof NOTE_COMMAND - 1;

bool IsNoteCommand(const char *line)
{
    if (strlen(line) <= NOTE_COMMAND_LENGTH)
        return false;
    char command[NOTE_COMMAND_LENGTH + 1];
    memcpy(command, line, NOTE_COMMAND_LENGTH);
    command[NOTE_COMMAND_LENGTH] = 0;
    return SameGameName(command, NOTE_COMMAND);
}

bool IsTransferTalk(const char *text)
{
    return text[0] == '@' && text[1] == '!';
}

} // namespace

ChatCommand ReadChatCommand(char *line, char **noteName)
{
    if (SameGameName(line, WHO_COMMAND))
        return CHAT_WHO;
    if (!IsNoteCommand(line))
        return CHAT_NOT_A_COMMAND;
    if (noteName)
        *noteName = line + NOTE_COMMAND_LENGTH;
    return CHAT_NOTE;
}

bool HidesDeliveredLine(RoutedEvent event, const RoutingFlags &flags)
{
    switch (event) {
    case ROUTED_WHISPER_RECEIVED:
    case ROUTED_WHISPER_SENT:
        return flags.HideImWhispers && flags.Activated;
    case ROUTED_WHISPER_FAILED:
        // Hiding a failure does not wait for the module to be switched on.
        return flags.HideImWhispers;
    case ROUTED_REQUEST:
        break;
    }
    return false;
}

Route RouteEvent(RoutedEvent event, const RoutingFlags &flags, bool hasSession, const char *text)
{
    Route route = {};
    switch (event) {
    case ROUTED_WHISPER_RECEIVED:
    case ROUTED_WHISPER_SENT:
        // Transfer talk is kept out of the game client and out of every window alike.
        if (flags.Activated && flags.HideTransferTalk && IsTransferTalk(text)) {
            route.Hide = true;
            return route;
        }
        // A window is opened for a whisper that has none only while the module is switched on and asked to.
        if (!hasSession && !(flags.ForceWhispersIntoIms && flags.Activated))
            return route;
        route.Append = true;
        route.Open = !hasSession;
        // The user is writing to this player: a window opened for a sent whisper takes the focus, while one
        // opened for a received whisper leaves that to ImPopFocus.
        route.TakeFocus = route.Open && event == ROUTED_WHISPER_SENT;
        route.Hide = HidesDeliveredLine(event, flags);
        return route;
    case ROUTED_WHISPER_FAILED:
        // The notice goes only to a window already open.
        route.Append = hasSession;
        route.Hide = hasSession && HidesDeliveredLine(event, flags);
        return route;
    case ROUTED_REQUEST:
        // The request also reaches the game client: it is never hidden.
        route.Append = hasSession || flags.ForceRequestsIntoIms;
        route.Open = !hasSession && flags.ForceRequestsIntoIms;
        return route;
    }
    return route;
}
