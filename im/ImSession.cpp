// IM sessions: finding, opening, showing and releasing them, the whisper log each keeps open, and viewing a
// player's log.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "base/Module.h"
#include "base/Strings.h"
#include "base/TopWindows.h"
#include "base/WindowRecord.h"
#include "im/HistoryText.h"
#include "im/Im.h"
#include "im/ImWindow.h"
#include "im/LogName.h"
#include "model/Keeping.h"
#include "model/Names.h"
#include "model/Settings.h"

namespace {

// Game form of a name: a heap copy with every space as '|'.
char *GameFormCopy(const char *name)
{
    char *copy = CopyString(name);
    if (copy)
        ToGameForm(copy);
    return copy;
}

bool IdInUse(uint32_t id)
{
    for (uint32_t i = 0; i < ImSessions.Count; ++i)
        if (ImSessions.ItemAt(i)->Id == id)
            return true;
    return false;
}

// Two draws of the runtime's generator multiplied, wrapping at 32 bits; the lowest bit set keeps 0 for "none".
uint32_t DrawSessionId()
{
    uint32_t first = static_cast<uint32_t>(rand());
    uint32_t second = static_cast<uint32_t>(rand());
    return (first * second) | 1u;
}

uint32_t NewSessionId()
{
    srand(static_cast<unsigned>(time(nullptr)));
    uint32_t id = DrawSessionId();
    while (IdInUse(id))
        id = DrawSessionId();
    return id;
}

// "Some Player - Me Too"; until the host has told us the user's own name, the correspondent's name alone. While
// whispers wait for the player, " (2 waiting)" follows.
char *WindowTitle(const char *name)
{
    char waiting[32] = "";
    size_t count = KeptWhispers(name).size();
    if (count)
        snprintf(waiting, sizeof waiting, " (%u waiting)", static_cast<unsigned>(count));
    char *title = OwnName ? JoinStrings({name, " - ", OwnName, waiting}) : JoinStrings({name, waiting});
    if (!title)
        return nullptr;
    FromGameForm(title);
    return title;
}

void WriteText(HANDLE file, const char *text, size_t length)
{
    DWORD written;
    WriteFile(file, text, static_cast<DWORD>(length), &written, nullptr);
}

// The log stays open, shared for reading only, as long as the session lives; null when it can be neither
// opened nor created, and then the window says so in a notice line of its own.
HANDLE OpenLogFile(uint32_t id, const char *name)
{
    char *path = LogFilePath(Settings.LogDirectory, name);
    if (!path)
        return nullptr;
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        SetFilePointer(file, 0, nullptr, FILE_END);
    } else {
        file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            WriteText(file, LOG_HEADER, strlen(LOG_HEADER));
    }
    if (file == INVALID_HANDLE_VALUE) {
        if (char *notice = JoinStrings({"This conversation is not being logged: could not open ", path, "."})) {
            AppendNotice(id, notice);
            free(notice);
        }
        free(path);
        return nullptr;
    }
    free(path);
    char line[64];
    WriteText(file, line, FormatSessionStart(CurrentLocalTime(), line, sizeof line));
    return file;
}

// The end of the player's log, read before this session adds to it: at most LOG_TAIL_SIZE bytes, however long
// the log. Heap copy of the lines to show, or null.
char *ReadEarlierConversation(const char *name)
{
    char *path = LogFilePath(Settings.LogDirectory, name);
    if (!path)
        return nullptr;
    // Shared every way: the other module copy of a second player on this machine may be writing the same log.
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    free(path);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    char *earlier = nullptr;
    LARGE_INTEGER size;
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0) {
        LONGLONG wanted = size.QuadPart < static_cast<LONGLONG>(LOG_TAIL_SIZE) ? size.QuadPart : LOG_TAIL_SIZE;
        LARGE_INTEGER from;
        from.QuadPart = size.QuadPart - wanted;
        char tail[LOG_TAIL_SIZE];
        DWORD read = 0;
        if (SetFilePointerEx(file, from, nullptr, FILE_BEGIN) &&
            ReadFile(file, tail, static_cast<DWORD>(wanted), &read, nullptr))
            earlier = EarlierConversation(tail, read, from.QuadPart == 0);
    }
    CloseHandle(file);
    return earlier;
}

} // namespace

void ViewLog(HWND actedIn, HWND listWindow, const char *name)
{
    char *path = LogFilePath(Settings.LogDirectory, name);
    if (!path)
        return;
    // Only asks whether the file exists: full sharing, because an open IM window keeps its log open for writing.
    HANDLE probe = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        MessageBoxA(listWindow, "No Message History for this buddy yet.", "Sorry", MB_OK);
    } else {
        CloseHandle(probe);
        OpenWithShell(actedIn, path, SW_SHOWNORMAL);
    }
    free(path);
}

LocalTimeFields CurrentLocalTime()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDayOfWeek, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

LocalTimeFields LocalTimeAt(uint32_t seconds)
{
    time_t when = static_cast<time_t>(seconds);
    const struct tm *local = localtime(&when);
    if (!local)
        return {1970, 1, 4, 1, 0, 0, 0};
    return {static_cast<uint16_t>(local->tm_year + 1900), static_cast<uint16_t>(local->tm_mon + 1),
            static_cast<uint16_t>(local->tm_wday), static_cast<uint16_t>(local->tm_mday),
            static_cast<uint16_t>(local->tm_hour), static_cast<uint16_t>(local->tm_min),
            static_cast<uint16_t>(local->tm_sec)};
}

ImSession *FindSessionById(uint32_t id)
{
    if (id == 0)
        return nullptr;
    for (uint32_t i = 0; i < ImSessions.Count; ++i) {
        ImSession *session = ImSessions.ItemAt(i);
        if (session->Id == id)
            return session;
    }
    return nullptr;
}

uint32_t FindImSession(const char *name)
{
    char *wanted = GameFormCopy(name);
    if (!wanted)
        return 0;
    uint32_t id = 0;
    for (uint32_t i = 0; i < ImSessions.Count && id == 0; ++i) {
        ImSession *session = ImSessions.ItemAt(i);
        if (SameGameName(session->Name, wanted))
            id = session->Id;
    }
    free(wanted);
    return id;
}

uint32_t OpenImSession(const char *name)
{
    if (FindImSession(name))
        return 0;
    ImSession *session = static_cast<ImSession *>(calloc(1, sizeof(ImSession)));
    if (!session)
        return 0;
    session->Id = NewSessionId();
    session->Name = GameFormCopy(name);
    session->HistoryText = static_cast<char *>(calloc(HISTORY_SIZE, 1));
    char *title = WindowTitle(name);
    bool made = session->Name && session->HistoryText && title &&
                CreateImWindow(session, title, Settings.ImWindowsOnTop != 0);
    free(title);
    if (!made) {
        free(session->HistoryText);
        free(session->Name);
        free(session);
        return 0;
    }

    ImSessions.Append(session);
    SendMessageA(session->Input, EM_SETLIMITTEXT, INPUT_LIMIT, 0);

    // Shown whether or not this session logs: the log is only read.
    if (char *earlier = ReadEarlierConversation(session->Name)) {
        ShowEarlierConversation(session, earlier);
        free(earlier);
    }
    // Decided once: a session opened while logging is off never logs.
    if (Settings.LogImWhispers)
        session->LogFile = OpenLogFile(session->Id, session->Name);

    // What the player wrote while no window showed it is read once the window is there.
    MarkWhispersRead(session->Name);
    HWND focus = GetFocus();
    ShowWindow(session->Window, SW_SHOWNOACTIVATE);
    uint32_t id = session->Id;
    if (Settings.ImPopFocus)
        ShowImSession(id);
    else if (focus)
        SetFocus(focus);
    return id;
}

void ShowWaitingWhispers(const char *player)
{
    ImSession *session = FindSessionById(FindImSession(player));
    if (!session)
        return;
    if (char *title = WindowTitle(session->Name)) {
        SetWindowTextA(session->Window, title);
        free(title);
    }
}

void SetImWindowsOnTop(bool onTop)
{
    for (ListNode<ImSession> *node = ImSessions.Head; node; node = node->Next)
        SetTopmost(node->Item->Window, onTop);
}

uint32_t FindOrOpenImSession(const char *name)
{
    uint32_t id = FindImSession(name);
    return id ? id : OpenImSession(name);
}

void ShowImSession(uint32_t id)
{
    ImSession *session = FindSessionById(id);
    if (!session)
        return;
    ShowWindow(session->Window, SW_SHOWNORMAL);
    SetFocus(session->Input);
}

void ReleaseItem(ImSession *session)
{
    // The window and its edit boxes may outlive the record by a few messages (their own destruction); they
    // must find no session by then.
    UntieRecord(session->Window);
    UntieRecord(session->Input);
    UntieRecord(session->History);
    if (session->LogFile)
        CloseHandle(session->LogFile);
    free(session->LastLink);
    free(session->HistoryText);
    free(session->FindText);
    ReleaseSentLines(&session->Sent);
    ReleasePendingWhispers(&session->Pending);
    if (session->Window)
        DestroyWindow(session->Window);
    free(session->Name);
    free(session);
}

void ReleaseItemArray(ImSession *sessions)
{
    // Sessions are never kept in arrays; the rule exists so that every element type has one.
    ReleaseItem(sessions);
}
