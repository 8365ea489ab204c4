// IM windows: one session per correspondent, named by its random odd Id (0 meaning none).
#pragma once

#include <windows.h>
#include <stdint.h>

#include "im/LogName.h"
#include "im/PendingWhispers.h"
#include "im/SentLines.h"
#include "model/LinkedList.h"

const uint32_t HISTORY_SIZE = 32000;

struct ImSession {
    char *Name;
    HWND Window;
    HWND History;
    HWND Input;
    HWND SendButton;
    HWND AddBuddyButton;
    HWND SendFileButton;
    HWND LastSentLabel;
    HWND LastReceivedLabel;
    HWND ToolTips;
    HWND ViewLogButton;
    HWND JoinSummonButton;
    uint32_t Id;
    // The screen's DPI when the window was made: its layout's scale.
    int Dpi;
    char *HistoryText;
    char *LastLink;
    uint32_t HistoryLength;
    HANDLE LogFile;
    // The window's own extras: its find dialog (null when closed) and the last text looked for in it (null
    // before the first), and the lines sent from it for Ctrl+Up and Ctrl+Down.
    HWND FindDialog;
    char *FindText;
    SentLines Sent;
    // Whispers sent from the window that the host has not reported as sent yet, for a failure report; and
    // whether the window has said that whispers to a player who is no buddy are not kept.
    PendingWhispers Pending;
    uint8_t ToldNotKept;
};

// Closes the log, frees the link, the history, the find text and the sent lines, destroys the window, frees the
// name and the record.
void ReleaseItem(ImSession *session);
void ReleaseItemArray(ImSession *sessions);

extern LinkedList<ImSession> ImSessions;

uint32_t FindImSession(const char *name);
uint32_t OpenImSession(const char *name);
// The settings dialog's IM option: every open IM window made topmost or ordinary again.
void SetImWindowsOnTop(bool onTop);
// The player's open session, or a new one; 0 when none could be opened.
uint32_t FindOrOpenImSession(const char *name);
void ShowImSession(uint32_t id);

void AppendReceived(uint32_t id, const char *text);
void AppendSent(uint32_t id, const char *text);
void AppendNotice(uint32_t id, const char *text);

LRESULT CALLBACK ImWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ImInputProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ImHistoryProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The open session with that Id, or null. Handlers that ran a modal loop look their session up again with it:
// the window may have been closed meanwhile.
ImSession *FindSessionById(uint32_t id);
// Puts lines of the earlier conversation (joined by the history's separator) into a new window's history, with
// a divider line below them; neither logged nor raised.
void ShowEarlierConversation(ImSession *session, const char *lines);
// Raises the window or flashes it, as ImPopToFront and ImPopFocus say; nothing when it is the foreground window.
void RaiseOrFlash(HWND window);
// View Log and View History: opens the player's whisper log through the shell, from the window the user acted
// in, or says that there is none yet in a box owned by the buddy list window (null while it is closed), which
// the caller passes as listWindow.
void ViewLog(HWND actedIn, HWND listWindow, const char *name);

// What an IM window's Add Buddy button opens, owned by that window and filled with its correspondent's name. The
// dialog is the buddy list's, which stands above the IM windows: the module sets this as it starts.
using AddBuddyOpener = void (*)(HWND owner, const char *name);
extern AddBuddyOpener OpenAddBuddy;

// Whispers that wait for an offline buddy, as the player's IM window shows them. The host reported the window's
// whisper sent (true when it was one the window had sent); or failed: the oldest of the window's unreported
// whispers is kept for a buddy, with the window's notices (keptInFlight: the failure was about a kept whisper,
// which stays kept).
bool ConfirmWindowWhisper(const char *player, const char *text);
void KeepFailedWhisper(uint32_t id, bool keptInFlight);
// The window's title says how many whispers wait for its player.
void ShowWaitingWhispers(const char *player);
// Asks in a box and drops every whisper waiting for the window's player.
void DropWaitingWhispers(ImSession *session);

// Ignores the window's player, or stops, with a notice in the window.
void ToggleIgnore(ImSession *session);
// What else shows that a player is ignored (the buddy list's icon): the module sets this as it starts.
using IgnoredChangedFn = void (*)(const char *player);
extern IgnoredChangedFn PlayerIgnoredChanged;

// Unread whispers, per player (a name in game form or with spaces): a whisper received while the player's IM
// window is not the foreground window, or that no window shows, counts until that window is opened or activated.
void NoteArrivedWhisper(const char *name);
void MarkWhispersRead(const char *name);
uint32_t UnreadWhispers(const char *name);
bool AnyUnreadWhispers();
// At unload.
void ForgetUnreadWhispers();
// Told after a player's count has changed: the buddy list installs it as it starts, to mark the buddy.
using UnreadChangedHandler = void (*)(const char *name);
extern UnreadChangedHandler OnUnreadChanged;

// The local date and time as the log lines and labels show them.
LocalTimeFields CurrentLocalTime();
// The same fields of a time in calendar seconds.
LocalTimeFields LocalTimeAt(uint32_t seconds);
