// The IM window: its controls and layout, the procedures of the window and its two edit boxes, and the buttons.
#include <windows.h>
#include <shellapi.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "base/ControlFont.h"
#include "base/Controls.h"
#include "base/TopWindows.h"
#include "base/Module.h"
#include "base/Strings.h"
#include "base/WindowRecord.h"
#include "im/HistoryText.h"
#include "im/Im.h"
#include "im/ImWindow.h"
#include "im/WindowSpots.h"
#include "model/GameLines.h"
#include "res/resource.h"
#include "transfer/Transfer.h"

// All input lines and all history boxes are standard edit controls: one previous procedure for each kind.
static WNDPROC PreviousInputProc;
static WNDPROC PreviousHistoryProc;
// Where the last new IM window opened; the next steps on from there while the first spot is taken.
static ScreenSpot LastImSpot;
static bool HasLastImSpot;

AddBuddyOpener OpenAddBuddy;

namespace {

const int MIN_WIDTH = 300;
const int MIN_HEIGHT = 184;
// Send reads one character less than the line holds.
const int SEND_READ_LIMIT = INPUT_LIMIT - 1;
const int BACKTICK = 96;
const char WORKING_DIRECTORY[] = "C:\\";
const ScreenSpot HOME_SPOT = {300, 300};
const int SPOT_STEP = 24;

struct Placement {
    int X, Y, Width, Height;
};

// The three controls that follow the window's size; everything else keeps its place.
Placement HistoryPlacement(int w, int h) { return {5, 39, w - 10, h - 84}; }
Placement InputPlacement(int w, int h) { return {5, h - 40, w - 65, 35}; }
Placement SendPlacement(int w, int h) { return {w - 55, h - 40, 50, 35}; }

ImSession *SessionOf(HWND window)
{
    return RecordOf<ImSession>(window);
}

HWND CreateChild(HWND parent, const char *className, const char *text, DWORD style, const Placement &at)
{
    return CreateWindowExA(0, className, text, WS_CHILD | WS_VISIBLE | style, at.X, at.Y, at.Width, at.Height,
                           parent, nullptr, ModuleInstance, nullptr);
}

HWND CreateImageButton(HWND parent, const char *text, int x)
{
    return CreateChild(parent, "BUTTON", text, BS_FLAT | BS_BITMAP | BS_LEFT | BS_TOP, {x, 5, 29, 29});
}

void SetControlFont(HWND control)
{
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(ControlFont), TRUE);
}

void SetButtonBitmap(HWND button, ButtonBitmap bitmap)
{
    SendMessageA(button, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(ButtonBitmaps[bitmap]));
}

void Place(HWND control, const Placement &at)
{
    SetWindowPos(control, nullptr, at.X, at.Y, at.Width, at.Height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The link came from another player's text: the shell only ever gets it as a web address.
bool OpenLastLink(ImSession *session)
{
    if (!session || !session->LastLink)
        return false;
    char *address = BrowserAddress(session->LastLink);
    HWND window = session->Window;
    if (address)
        ShellExecuteA(window, "open", address, nullptr, WORKING_DIRECTORY, SW_SHOWNORMAL);
    free(address);
    return true;
}

// Nothing is shown here: the whisper appears in the history when the host reports it back as sent.
void OnSend(ImSession *session)
{
    char text[INPUT_LIMIT];
    int count = GetWindowTextA(session->Input, text, SEND_READ_LIMIT + 1);
    // An empty line after Escape can still find the button enabled; there is nothing to whisper then.
    if (count > 0) {
        RememberSentLine(&session->Sent, text);
        if (static_cast<unsigned char>(text[0]) == BACKTICK)
            SendGameLine(RawLine(text + 1));
        else
            SendGameLine(WhisperLine(session->Name, text));
    }
    SetWindowTextA(session->Input, "");
    EnableWindow(session->SendButton, FALSE);
}

void OnSendFile(ImSession *session)
{
    // The file dialog runs a modal loop in which this window, and the name with it, may go.
    char *name = CopyString(session->Name);
    if (!name)
        return;
    OfferFile(name);
    free(name);
}

void OnDropFiles(ImSession *session, HDROP drop)
{
    OfferDroppedFiles(session->Window, session->Name, drop);
}

void OnJoinSummon(ImSession *session)
{
    POINT at = {25, 25};
    ClientToScreen(session->JoinSummonButton, &at);
    uint32_t id = session->Id;
    UINT command = TrackPopupMenu(GetSubMenu(ContextMenu, POPUP_JOIN_SUMMON),
                                  TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD, at.x, at.y, 0, session->Window,
                                  nullptr);
    session = FindSessionById(id);
    if (!session)
        return;
    if (command == IDM_JOIN)
        SendGameLine(JoinLine(session->Name));
    else if (command == IDM_SUMMON)
        SendGameLine(SummonLine(session->Name));
}

void OnInputChanged(ImSession *session)
{
    EnableWindow(session->SendButton, GetWindowTextLengthA(session->Input) > 0);
}

// True when the command was one of the window's buttons and has been carried out.
bool OnCommand(ImSession *session, WPARAM wParam, LPARAM lParam)
{
    HWND from = reinterpret_cast<HWND>(lParam);
    WORD notification = HIWORD(wParam);
    if (!session || !from)
        return false;
    if (from == session->Input) {
        if (notification == EN_CHANGE)
            OnInputChanged(session);
        return false;
    }
    if (from == session->JoinSummonButton) {
        OnJoinSummon(session);
        return true;
    }
    if (notification != BN_CLICKED)
        return false;
    if (from == session->SendButton) {
        OnSend(session);
    } else if (from == session->AddBuddyButton) {
        if (OpenAddBuddy)
            OpenAddBuddy(session->Window, session->Name);
    } else if (from == session->ViewLogButton) {
        ViewLog(session->Window, BuddyListWindow, session->Name);
    } else if (from == session->SendFileButton) {
        OnSendFile(session);
    } else {
        return false;
    }
    return true;
}

void OnSize(ImSession *session, int w, int h)
{
    Place(session->History, HistoryPlacement(w, h));
    Place(session->Input, InputPlacement(w, h));
    Place(session->SendButton, SendPlacement(w, h));
}

void OnDestroy(HWND window, ImSession *session)
{
    session->Window = nullptr;
    ImSessions.Remove(session);
    UntieRecord(window);
}

// Every key in the two edit boxes is first announced to the host window as a Control key-down.
void NotifyHostOfKey()
{
    PostMessageA(HostWindow(), WM_KEYDOWN, VK_CONTROL, 0);
}

// Ctrl+F and F3 in either edit box; true when the key was one of them.
bool OnFindKey(ImSession *session, WPARAM key)
{
    if (key == 'F' && KeyIsDown(VK_CONTROL)) {
        OpenFind(session);
        return true;
    }
    if (key == VK_F3) {
        FindAgain(session, !KeyIsDown(VK_SHIFT));
        return true;
    }
    return false;
}

// Ctrl+Up and Ctrl+Down: a line sent before, or back to what was typed; the caret goes to its end.
void RecallLine(ImSession *session, bool older)
{
    HWND input = session->Input;
    const char *line;
    if (older) {
        int length = GetWindowTextLengthA(input);
        char *current = static_cast<char *>(malloc(static_cast<size_t>(length) + 1));
        if (!current)
            return;
        GetWindowTextA(input, current, length + 1);
        line = RecallOlder(&session->Sent, current);
        free(current);
    } else {
        line = RecallNewer(&session->Sent);
    }
    if (!line)
        return;
    SetWindowTextA(input, line);
    int end = GetWindowTextLengthA(input);
    SendMessageA(input, EM_SETSEL, end, end);
    // Text set by program raises no EN_CHANGE: the button follows the recalled line here.
    OnInputChanged(session);
}

LRESULT OnInputKeyDown(HWND input, ImSession *session, UINT message, WPARAM key, LPARAM lParam)
{
    NotifyHostOfKey();
    // A match comes back at once to this procedure as an accelerator command.
    MSG translated = {input, message, key, lParam, static_cast<DWORD>(GetMessageTime()), {0, 0}};
    TranslateAcceleratorA(input, Accelerators, &translated);
    if (OnFindKey(session, key))
        return 0;
    if ((key == VK_UP || key == VK_DOWN) && KeyIsDown(VK_CONTROL)) {
        RecallLine(session, key == VK_UP);
        return 0;
    }
    if (key == VK_RETURN)
        return 0;
    if (key == VK_ESCAPE) {
        // Text set by program raises no EN_CHANGE: the Send button stays as it was.
        SetWindowTextA(input, "");
        return 0;
    }
    return CallWindowProcA(PreviousInputProc, input, message, key, lParam);
}

LRESULT OnInputKeyUp(HWND input, ImSession *session, UINT message, WPARAM key, LPARAM lParam)
{
    NotifyHostOfKey();
    if (key == VK_RETURN) {
        if (GetWindowTextLengthA(input) > 0)
            PostMessageA(session->Window, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED),
                         reinterpret_cast<LPARAM>(session->SendButton));
        return 0;
    }
    if (key == VK_F8 && OpenLastLink(session))
        return 0;
    return CallWindowProcA(PreviousInputProc, input, message, key, lParam);
}

LRESULT OnHistoryKeyDown(HWND history, ImSession *session, UINT message, WPARAM key, LPARAM lParam)
{
    NotifyHostOfKey();
    if (key == VK_RETURN)
        return 0;
    if (OnFindKey(session, key))
        return 0;
    if (key == 'C' && KeyIsDown(VK_CONTROL) && LOWORD(lParam) == 1)
        SendMessageA(history, WM_COPY, 0, 0);
    return CallWindowProcA(PreviousHistoryProc, history, message, key, lParam);
}

LRESULT OnHistoryKeyUp(HWND history, ImSession *session, UINT message, WPARAM key, LPARAM lParam)
{
    NotifyHostOfKey();
    if (key == VK_RETURN)
        return 0;
    if (key == VK_F8 && OpenLastLink(session))
        return 0;
    return CallWindowProcA(PreviousHistoryProc, history, message, key, lParam);
}

// The spot for a new window, among the windows open now, within the work area of the screen.
ScreenSpot ChooseWindowSpot()
{
    std::vector<ScreenSpot> taken;
    for (uint32_t i = 0; i < ImSessions.Count; ++i) {
        RECT rect;
        HWND window = ImSessions.ItemAt(i)->Window;
        if (window && GetWindowRect(window, &rect))
            taken.push_back({rect.left, rect.top});
    }
    const RECT work = WorkArea();
    ScreenSpot spot = NextWindowSpot(HOME_SPOT, LastImSpot, HasLastImSpot, taken.data(), taken.size(),
                                     {work.left, work.top, work.right, work.bottom}, MIN_WIDTH, MIN_HEIGHT,
                                     SPOT_STEP);
    LastImSpot = spot;
    HasLastImSpot = true;
    return spot;
}

} // namespace

bool CreateImWindow(ImSession *session, const char *title, bool topmost)
{
    // Topmost from the start: once the window owns its tooltip window, some systems place a window made topmost
    // later just below that tooltip window, which is not topmost.
    // Files dropped anywhere on the window are offered to the player.
    const DWORD exStyle = WS_EX_ACCEPTFILES | (topmost ? WS_EX_TOPMOST : 0);
    const ScreenSpot spot = ChooseWindowSpot();
    // The session is the window's record from its first message on.
    HWND window = CreateWindowExA(exStyle, IM_CLASS, title, WS_OVERLAPPEDWINDOW, spot.X, spot.Y, MIN_WIDTH,
                                  MIN_HEIGHT, nullptr, nullptr, ModuleInstance, session);
    if (!window)
        return false;
    RECT client;
    GetClientRect(window, &client);
    const int w = client.right;
    const int h = client.bottom;

    const DWORD editStyle = WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL;
    // The selection stays in sight while the Find dialog has the focus.
    session->History =
        CreateChild(window, "EDIT", "", editStyle | ES_READONLY | ES_NOHIDESEL, HistoryPlacement(w, h));
    // New lines are added to the box as they come; it must take the whole history, beyond an edit box's default.
    SendMessageA(session->History, EM_SETLIMITTEXT, HISTORY_SIZE, 0);
    session->Input = CreateChild(window, "EDIT", "", editStyle, InputPlacement(w, h));
    // The edit boxes are of the system's class: they are tied to the session as soon as they stand.
    TieRecord(session->History, session);
    TieRecord(session->Input, session);
    session->SendButton =
        CreateChild(window, "BUTTON", "Send", WS_DISABLED | WS_BORDER | BS_CENTER | BS_VCENTER, SendPlacement(w, h));
    session->AddBuddyButton = CreateImageButton(window, "Add Buddy", 5);
    session->SendFileButton = CreateImageButton(window, "Send File", 40);
    session->ViewLogButton = CreateImageButton(window, "View Log", 75);
    session->JoinSummonButton = CreateImageButton(window, "Join/Summon", 110);
    session->LastSentLabel = CreateChild(window, "STATIC", "Last Sent: ", SS_SIMPLE, {147, 5, 200, 15});
    session->LastReceivedLabel = CreateChild(window, "STATIC", "Last Received: ", SS_SIMPLE, {147, 20, 200, 15});

    session->ToolTips = CreateToolTips(window);
    AddToolTip(session->ToolTips, window, session->AddBuddyButton, "Add buddy");
    AddToolTip(session->ToolTips, window, session->SendFileButton, "Send file");
    AddToolTip(session->ToolTips, window, session->ViewLogButton, "View history");
    AddToolTip(session->ToolTips, window, session->JoinSummonButton, "Join/Summon");

    PreviousInputProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(session->Input, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ImInputProc)));
    PreviousHistoryProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(session->History, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ImHistoryProc)));

    // The View Log and Join/Summon buttons show only their bitmaps and get no font.
    SetControlFont(session->History);
    SetControlFont(session->Input);
    SetControlFont(session->SendButton);
    SetControlFont(session->SendFileButton);
    SetControlFont(session->AddBuddyButton);
    SetControlFont(session->LastReceivedLabel);
    SetControlFont(session->LastSentLabel);
    SetButtonBitmap(session->AddBuddyButton, BITMAP_ADD_BUDDY);
    SetButtonBitmap(session->SendFileButton, BITMAP_SEND_FILE);
    SetButtonBitmap(session->ViewLogButton, BITMAP_VIEW_LOG);
    SetButtonBitmap(session->JoinSummonButton, BITMAP_JOIN_SUMMON);
    return true;
}

LRESULT CALLBACK ImWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The only message that comes before WM_NCCREATE, and the record's tie, needs none.
    if (message == WM_GETMINMAXINFO) {
        reinterpret_cast<MINMAXINFO *>(lParam)->ptMinTrackSize = {MIN_WIDTH, MIN_HEIGHT};
        return 0;
    }
    ImSession *session = TiedRecord<ImSession>(window, message, lParam);
    // The window may outlive its session by a few messages (its own destruction): they find none.
    if (!session) {
        if (message == WM_DROPFILES) {
            DragFinish(reinterpret_cast<HDROP>(wParam));
            return 0;
        }
        return DefWindowProcA(window, message, wParam, lParam);
    }
    switch (message) {
    case WM_NCCREATE:
        session->Window = window;
        break;
    case WM_SIZE:
        // Also while the window is being made, before its controls stand.
        OnSize(session, LOWORD(lParam), HIWORD(lParam));
        break;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE)
            MarkWhispersRead(session->Name);
        if (session->Input && LOWORD(wParam) == WA_ACTIVE)
            SetFocus(session->Input);
        break;
    case WM_SETFOCUS:
        if (session->Input)
            SetFocus(session->Input);
        break;
    case WM_KEYUP:
        if (wParam == VK_F8 && OpenLastLink(session))
            return 0;
        break;
    case WM_COMMAND:
        if (OnCommand(session, wParam, lParam))
            return 0;
        break;
    case WM_DROPFILES:
        OnDropFiles(session, reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            DestroyWindow(window);
            return 0;
        }
        break;
    case WM_DESTROY:
        OnDestroy(window, session);
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK ImInputProc(HWND input, UINT message, WPARAM wParam, LPARAM lParam)
{
    ImSession *session = SessionOf(input);
    if (session) {
        if (TakeEditKey(input, message, wParam))
            return 0;
        switch (message) {
        case WM_KEYDOWN:
            return OnInputKeyDown(input, session, message, wParam, lParam);
        case WM_KEYUP:
            return OnInputKeyUp(input, session, message, wParam, lParam);
        case WM_CHAR:
            if (wParam == VK_RETURN)
                return 0;
            break;
        }
    }
    return CallWindowProcA(PreviousInputProc, input, message, wParam, lParam);
}

LRESULT CALLBACK ImHistoryProc(HWND history, UINT message, WPARAM wParam, LPARAM lParam)
{
    ImSession *session = SessionOf(history);
    if (session) {
        switch (message) {
        case WM_KEYDOWN:
            return OnHistoryKeyDown(history, session, message, wParam, lParam);
        case WM_KEYUP:
            return OnHistoryKeyUp(history, session, message, wParam, lParam);
        case WM_CHAR:
            if (wParam == VK_RETURN)
                return 0;
            break;
        }
    }
    return CallWindowProcA(PreviousHistoryProc, history, message, wParam, lParam);
}
