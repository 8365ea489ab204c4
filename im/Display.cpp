// Lines put into an IM window: received and sent whispers and notices, their log lines, and raising the window.
#include <windows.h>
#include <stdlib.h>
#include <string.h>

#include "base/Strings.h"
#include "base/TopWindows.h"
#include "im/HistoryText.h"
#include "im/Im.h"
#include "im/LogName.h"
#include "im/Smileys.h"
#include "model/Keeping.h"
#include "model/Settings.h"

namespace {

// Room left free whenever old lines have to go: taking text from the start of the box makes the edit control lay
// out the whole text again, so a full history drops a quarter of its room at once, about every hundred chat
// lines, instead of a line or two with every new one.
const size_t HISTORY_SPARE = HISTORY_SIZE / 4;
// Between the earlier conversation from the log and this window's own lines.
const char EARLIER_DIVIDER[] = "----------------------------------------";

void RememberWebAddress(ImSession *session, const char *text)
{
    char *address = FindWebAddress(text);
    if (!address)
        return;
    free(session->LastLink);
    session->LastLink = address;
}

// A failing write is not reported: the line is shown all the same.
void WriteLogLine(ImSession *session, const char *line, size_t length)
{
    if (!Settings.LogImWhispers || !session->LogFile)
        return;
    char *entry = static_cast<char *>(malloc(length + 2));
    if (!entry)
        return;
    memcpy(entry, line, length);
    memcpy(entry + length, "\r\n", 2);
    DWORD written;
    WriteFile(session->LogFile, entry, static_cast<DWORD>(length + 2), &written, nullptr);
    free(entry);
}

// Brings the box from the history before the append (shownLength characters) to HistoryText: the dropped start
// is removed and the new end added, instead of the whole text being set again, which under Wine costs several
// times more with a full history. Should the box hold anything else, the whole text is set after all.
void ShowHistory(ImSession *session, uint32_t shownLength, uint32_t dropped)
{
    HWND box = session->History;
    bool inStep = static_cast<uint32_t>(GetWindowTextLengthA(box)) == shownLength && dropped <= shownLength;
    if (inStep) {
        if (dropped > 0) {
            SendMessageA(box, EM_SETSEL, 0, dropped);
            SendMessageA(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(""));
        }
        uint32_t kept = shownLength - dropped;
        SendMessageA(box, EM_SETSEL, kept, kept);
        SendMessageA(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(session->HistoryText + kept));
        inStep = static_cast<uint32_t>(GetWindowTextLengthA(box)) == session->HistoryLength;
    }
    if (!inStep)
        SetWindowTextA(box, session->HistoryText);
    LRESULT lines = SendMessageA(box, EM_GETLINECOUNT, 0, 0);
    SendMessageA(box, EM_LINESCROLL, 0, lines);
}

void StampLabel(HWND label, const char *caption)
{
    char clock[9];
    FormatClockTime(CurrentLocalTime(), clock);
    char *text = JoinStrings({caption, clock});
    if (text)
        SetWindowTextA(label, text);
    free(text);
}

void Append(uint32_t id, LineKind kind, const char *text)
{
    ImSession *session = FindSessionById(id);
    if (!session)
        return;
    RememberWebAddress(session, text);
    char *line = HistoryLine(kind, session->Name, text);
    if (!line)
        return;
    ConvertSmileys(line);
    size_t length = strlen(line);
    uint32_t shown = session->HistoryLength;
    uint32_t dropped = AppendHistoryLine(session->HistoryText, HISTORY_SIZE, &session->HistoryLength, line, length,
                                         HISTORY_SPARE);
    WriteLogLine(session, line, length);
    free(line);
    ShowHistory(session, shown, dropped);
    if (kind == LINE_RECEIVED)
        StampLabel(session->LastReceivedLabel, "Last Received: ");
    else if (kind == LINE_SENT)
        StampLabel(session->LastSentLabel, "Last Sent: ");
    RaiseOrFlash(session->Window);
}

} // namespace

void ShowEarlierConversation(ImSession *session, const char *lines)
{
    uint32_t shown = session->HistoryLength;
    uint32_t dropped = AppendHistoryLine(session->HistoryText, HISTORY_SIZE, &session->HistoryLength, lines,
                                         strlen(lines), HISTORY_SPARE);
    dropped += AppendHistoryLine(session->HistoryText, HISTORY_SIZE, &session->HistoryLength, EARLIER_DIVIDER,
                                 strlen(EARLIER_DIVIDER), HISTORY_SPARE);
    ShowHistory(session, shown, dropped);
}

void AppendReceived(uint32_t id, const char *text)
{
    // Asked before the line can raise the window: the sound is for a whisper the user was not looking at.
    const ImSession *session = FindSessionById(id);
    const bool unseen = session && GetForegroundWindow() != session->Window;
    Append(id, LINE_RECEIVED, text);
    // The sound the user's scheme gives the system's information notices; MessageBeep returns at once.
    if (unseen && SoundForNewWhispers())
        MessageBeep(MB_ICONASTERISK);
}

void AppendSent(uint32_t id, const char *text)
{
    Append(id, LINE_SENT, text);
}

void AppendNotice(uint32_t id, const char *text)
{
    Append(id, LINE_NOTICE, text);
}

void RaiseOrFlash(HWND window)
{
    HWND focus = GetFocus();
    HWND foreground = GetForegroundWindow();
    if (foreground == window)
        return;
    if (Settings.ImPopToFront) {
        // Restores a minimised window too, without taking the user's window away from them.
        ShowWindow(window, SW_SHOWNOACTIVATE);
        if (Settings.ImPopFocus) {
            SetForegroundWindow(window);
        } else {
            if (foreground)
                SetForegroundWindow(foreground);
            if (focus)
                SetFocus(focus);
        }
        return;
    }
    FlashUntilForeground(window);
}
