// Unread whispers: how many whispers each player sent that the user has not seen in their IM window yet.
#include <windows.h>

#include <map>
#include <string>

#include "im/Im.h"

UnreadChangedHandler OnUnreadChanged;

namespace {

// Keyed by the name as the name rules compare it: game form and spaces alike, A to Z in either case.
std::map<std::string, uint32_t> Unread;

std::string Key(const char *name)
{
    std::string key = name ? name : "";
    for (char &c : key) {
        if (c == '|')
            c = ' ';
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

void TellChanged(const char *name)
{
    if (OnUnreadChanged)
        OnUnreadChanged(name);
}

} // namespace

void NoteArrivedWhisper(const char *name)
{
    // A whisper that lands in the window the user is looking at is read as it comes.
    ImSession *session = FindSessionById(FindImSession(name));
    if (session && session->Window && GetForegroundWindow() == session->Window)
        return;
    ++Unread[Key(name)];
    TellChanged(name);
}

void MarkWhispersRead(const char *name)
{
    auto found = Unread.find(Key(name));
    if (found == Unread.end())
        return;
    Unread.erase(found);
    TellChanged(name);
}

uint32_t UnreadWhispers(const char *name)
{
    if (Unread.empty())
        return 0;
    auto found = Unread.find(Key(name));
    return found == Unread.end() ? 0 : found->second;
}

bool AnyUnreadWhispers()
{
    return !Unread.empty();
}

void ForgetUnreadWhispers()
{
    Unread.clear();
}
