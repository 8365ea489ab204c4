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

// Where the reader is in a history box: its selection and first visible line, and whether its last line is in
// sight (then the box follows new lines).
struct ReaderPlace {
    DWORD SelStart, SelEnd;
    int FirstLine;
    bool AtEnd;
};

ReaderPlace PlaceOf(HWND box)
{
    ReaderPlace place = {};
    SendMessageA(box, EM_GETSEL, reinterpret_cast<WPARAM>(&place.SelStart), reinterpret_cast<LPARAM>(&place.SelEnd));
    place.FirstLine = static_cast<int>(SendMessageA(box, EM_GETFIRSTVISIBLELINE, 0, 0));
    SCROLLINFO scroll = {};
    scroll.cbSize = sizeof scroll;
    scroll.fMask = SIF_ALL;
    // A box whose text fits shows no scroll range: it is at its end.
    place.AtEnd = !GetScrollInfo(box, SB_VERT, &scroll) || scroll.nPage == 0 ||
                  scroll.nPos + static_cast<int>(scroll.nPage) > scroll.nMax;
    return place;
}

// Puts the selection and the view back where the reader left them, less what was dropped from the start.
void RestorePlace(HWND box, const ReaderPlace &place, uint32_t dropped, int droppedLines)
{
    DWORD start = place.SelStart > dropped ? place.SelStart - dropped : 0;
    DWORD end = place.SelEnd > dropped ? place.SelEnd - dropped : 0;
    SendMessageA(box, EM_SETSEL, start, end);
    int wanted = place.FirstLine > droppedLines ? place.FirstLine - droppedLines : 0;
    int now = static_cast<int>(SendMessageA(box, EM_GETFIRSTVISIBLELINE, 0, 0));
    if (now != wanted)
        SendMessageA(box, EM_LINESCROLL, 0, wanted - now);
}

// Brings the box from the history before the append (shownLength characters) to HistoryText: the dropped start
// is removed and the new end added, instead of the whole text being set again, which under Wine costs several
// times more with a full history. Should the box hold anything else, the whole text is set after all. A box at
// its end follows the new line; one the reader has scrolled up keeps its view and selection.
void ShowHistory(ImSession *session, uint32_t shownLength, uint32_t dropped)
{
    HWND box = session->History;
    const ReaderPlace place = PlaceOf(box);
    int droppedLines = 0;
    bool inStep = static_cast<uint32_t>(GetWindowTextLengthA(box)) == shownLength && dropped <= shownLength;
    if (inStep) {
        if (dropped > 0) {
            droppedLines = static_cast<int>(SendMessageA(box, EM_LINEFROMCHAR, dropped, 0));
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
    if (place.AtEnd) {
        LRESULT lines = SendMessageA(box, EM_GETLINECOUNT, 0, 0);
        SendMessageA(box, EM_LINESCROLL, 0, lines);
    } else {
        RestorePlace(box, place, dropped, droppedLines);
    }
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
