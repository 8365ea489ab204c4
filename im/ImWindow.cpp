// The IM window: its controls and layout, the procedures of the window and its two edit boxes, and the buttons.
#include <windows.h>
#include <shellapi.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "base/ControlFont.h"
#include "base/Controls.h"
#include "base/Dpi.h"
#include "base/TopWindows.h"
#include "base/Module.h"
#include "base/Strings.h"
#include "base/WindowRecord.h"
#include "im/HistoryText.h"
#include "im/Im.h"
#include "im/ImWindow.h"
#include "im/WindowSpots.h"
#include "model/GameLines.h"
#include "model/Keeping.h"
#include "model/Settings.h"
#include "res/resource.h"
#include "transfer/Transfer.h"

// All input lines and all history boxes are standard edit controls: one previous procedure for each kind.
static WNDPROC PreviousInputProc;
static WNDPROC PreviousHistoryProc;
// Where the last new IM window opened; the next steps on from there while the first spot is taken.
static ScreenSpot LastImSpot;
static bool HasLastImSpot;

AddBuddyOpener OpenAddBuddy;
IgnoredChangedFn PlayerIgnoredChanged;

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

// A place given at 96 DPI, at dpi. Its edges are scaled, not its size, so that controls that meet at 96 DPI
// still meet and never overlap.
Placement Scaled(int dpi, const Placement &at)
{
    const int x = DpiScale(dpi, at.X), y = DpiScale(dpi, at.Y);
    return {x, y, DpiScale(dpi, at.X + at.Width) - x, DpiScale(dpi, at.Y + at.Height) - y};
}

// The three controls that follow the window's size (w by h at dpi); everything else keeps its place.
Placement HistoryPlacement(int dpi, int w, int h)
{
    return {DpiScale(dpi, 5), DpiScale(dpi, 39), w - DpiScale(dpi, 10), h - DpiScale(dpi, 84)};
}
Placement InputPlacement(int dpi, int w, int h)
{
    return {DpiScale(dpi, 5), h - DpiScale(dpi, 40), w - DpiScale(dpi, 65), DpiScale(dpi, 35)};
}
Placement SendPlacement(int dpi, int w, int h)
{
    return {w - DpiScale(dpi, 55), h - DpiScale(dpi, 40), DpiScale(dpi, 50), DpiScale(dpi, 35)};
}

ImSession *SessionOf(HWND window)
{
    return RecordOf<ImSession>(window);
}

HWND CreateChild(HWND parent, const char *className, const char *text, DWORD style, const Placement &at)
{
    return CreateWindowExA(0, className, text, WS_CHILD | WS_VISIBLE | style, at.X, at.Y, at.Width, at.Height,
                           parent, nullptr, ModuleInstance, nullptr);
}

HWND CreateImageButton(HWND parent, int dpi, const char *text, int x)
{
    return CreateChild(parent, "BUTTON", text, BS_FLAT | BS_BITMAP | BS_LEFT | BS_TOP, Scaled(dpi, {x, 5, 29, 29}));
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
        if (static_cast<unsigned char>(text[0]) == BACKTICK) {
            SendGameLine(RawLine(text + 1));
        } else {
            AddPendingWhisper(&session->Pending, text);
            SendGameLine(WhisperLine(session->Name, text));
        }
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
    POINT at = {DpiScale(session->Dpi, 25), DpiScale(session->Dpi, 25)};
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
    const int dpi = session->Dpi;
    Place(session->History, HistoryPlacement(dpi, w, h));
    Place(session->Input, InputPlacement(dpi, w, h));
    Place(session->SendButton, SendPlacement(dpi, w, h));
}

// The first of these messages comes while the window is being made, before it is tied to its session.
void OnGetMinMaxInfo(HWND window, const ImSession *session, MINMAXINFO *limits)
{
    const int dpi = session ? session->Dpi : DpiGet(window);
    limits->ptMinTrackSize = {DpiScale(dpi, MIN_WIDTH), DpiScale(dpi, MIN_HEIGHT)};
}

const char DROP_WAITING_ITEM[] = "Drop Waiting Whispers\tCtrl+Shift+D";
const char IGNORE_ITEM[] = "Ignore\tCtrl+Shift+I";

void AddSystemMenuItems(HWND window)
{
    HMENU menu = GetSystemMenu(window, FALSE);
    if (!menu)
        return;
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, IDM_DROP_WAITING, DROP_WAITING_ITEM);
    AppendMenuA(menu, MF_STRING, IDM_IGNORE_PLAYER, IGNORE_ITEM);
}

// The items as the player's state is when the menu opens.
void OnInitSystemMenu(ImSession *session, HMENU menu)
{
    if (!session)
        return;
    EnableMenuItem(menu, IDM_DROP_WAITING,
                   MF_BYCOMMAND | (KeptWhispers(session->Name).empty() ? MF_GRAYED : MF_ENABLED));
    CheckMenuItem(menu, IDM_IGNORE_PLAYER, MF_BYCOMMAND | (IsIgnored(session->Name) ? MF_CHECKED : MF_UNCHECKED));
}

// True when the command was one of the window's own system menu items.
bool OnSystemMenuCommand(ImSession *session, WPARAM command)
{
    if (command == IDM_DROP_WAITING) {
        if (session)
            DropWaitingWhispers(session);
        return true;
    }
    if (command == IDM_IGNORE_PLAYER) {
        if (session)
            ToggleIgnore(session);
        return true;
    }
    return false;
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

// Ctrl+F and F3 in either edit box, and the system menu's keys; true when the key was one of them.
bool OnFindKey(ImSession *session, WPARAM key)
{
    if (KeyIsDown(VK_CONTROL) && KeyIsDown(VK_SHIFT) && (key == 'D' || key == 'I')) {
        PostMessageA(session->Window, WM_SYSCOMMAND, key == 'D' ? IDM_DROP_WAITING : IDM_IGNORE_PLAYER, 0);
        return true;
    }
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

// The buddy list when it stands above a new IM window (it is topmost and the IM window is not): the new window
// opens clear of it, or the list would cover its buttons, and the mouse resting on one would rest on the list.
bool CoveringList(bool imOnTop, RECT &cover)
{
    HWND list = BuddyListWindow;
    return !imOnTop && list && IsWindowVisible(list) && (GetWindowLongA(list, GWL_EXSTYLE) & WS_EX_TOPMOST) &&
           GetWindowRect(list, &cover);
}

// The place of the buddy list: its window's while it is open, else where it was last.
RECT BuddyListPlace()
{
    RECT place;
    if (BuddyListWindow && IsWindow(BuddyListWindow) && GetWindowRect(BuddyListWindow, &place))
        return place;
    return BuddyListRect;
}

// The spot for a new window at dpi, among the windows open now, within the work area of the monitor the buddy
// list stands on; the first spot lies as far from that monitor's corner as it does from the primary one's.
ScreenSpot ChooseWindowSpot(int dpi, bool topmost)
{
    std::vector<ScreenSpot> taken;
    for (uint32_t i = 0; i < ImSessions.Count; ++i) {
        RECT rect;
        HWND window = ImSessions.ItemAt(i)->Window;
        if (window && GetWindowRect(window, &rect))
            taken.push_back({rect.left, rect.top});
    }
    const MonitorAreas monitor = MonitorAreasOf(BuddyListPlace());
    const RECT &work = monitor.Work;
    const ScreenSpot home = {monitor.Whole.left + DpiScale(dpi, HOME_SPOT.X),
                             monitor.Whole.top + DpiScale(dpi, HOME_SPOT.Y)};
    const ScreenArea area = {work.left, work.top, work.right, work.bottom};
    const int width = DpiScale(dpi, MIN_WIDTH), height = DpiScale(dpi, MIN_HEIGHT), step = DpiScale(dpi, SPOT_STEP);
    RECT cover;
    ScreenSpot spot =
        CoveringList(topmost, cover)
            ? NextClearSpot(home, LastImSpot, HasLastImSpot, taken.data(), taken.size(), area, width, height, step,
                            {cover.left, cover.top, cover.right, cover.bottom})
            : NextWindowSpot(home, LastImSpot, HasLastImSpot, taken.data(), taken.size(), area, width, height, step);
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
    // The window is made on the screen whose scale it takes.
    const int dpi = DpiGet(nullptr);
    session->Dpi = dpi;
    const ScreenSpot spot = ChooseWindowSpot(dpi, topmost);
    // The session is the window's record from its first message on.
    HWND window = CreateWindowExA(exStyle, IM_CLASS, title, WS_OVERLAPPEDWINDOW, spot.X, spot.Y,
                                  DpiScale(dpi, MIN_WIDTH), DpiScale(dpi, MIN_HEIGHT), nullptr, nullptr,
                                  ModuleInstance, session);
    if (!window)
        return false;
    RECT client;
    GetClientRect(window, &client);
    const int w = client.right;
    const int h = client.bottom;

    const DWORD editStyle = WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL;
    // The selection stays in sight while the Find dialog has the focus.
    session->History =
        CreateChild(window, "EDIT", "", editStyle | ES_READONLY | ES_NOHIDESEL, HistoryPlacement(dpi, w, h));
    // New lines are added to the box as they come; it must take the whole history, beyond an edit box's default.
    SendMessageA(session->History, EM_SETLIMITTEXT, HISTORY_SIZE, 0);
    session->Input = CreateChild(window, "EDIT", "", editStyle, InputPlacement(dpi, w, h));
    // The edit boxes are of the system's class: they are tied to the session as soon as they stand.
    TieRecord(session->History, session);
    TieRecord(session->Input, session);
    session->SendButton = CreateChild(window, "BUTTON", "Send", WS_DISABLED | WS_BORDER | BS_CENTER | BS_VCENTER,
                                      SendPlacement(dpi, w, h));
    session->AddBuddyButton = CreateImageButton(window, dpi, "Add Buddy", 5);
    session->SendFileButton = CreateImageButton(window, dpi, "Send File", 40);
    session->ViewLogButton = CreateImageButton(window, dpi, "View Log", 75);
    session->JoinSummonButton = CreateImageButton(window, dpi, "Join/Summon", 110);
    session->LastSentLabel =
        CreateChild(window, "STATIC", "Last Sent: ", SS_SIMPLE, Scaled(dpi, {147, 5, 200, 15}));
    session->LastReceivedLabel =
        CreateChild(window, "STATIC", "Last Received: ", SS_SIMPLE, Scaled(dpi, {147, 20, 200, 15}));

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
    AddSystemMenuItems(window);
    return true;
}

LRESULT CALLBACK ImWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The only message that comes before WM_NCCREATE, and the record's tie, needs none.
    if (message == WM_GETMINMAXINFO) {
        OnGetMinMaxInfo(window, SessionOf(window), reinterpret_cast<MINMAXINFO *>(lParam));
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
    case WM_INITMENUPOPUP:
        if (HIWORD(lParam))
            OnInitSystemMenu(session, reinterpret_cast<HMENU>(wParam));
        break;
    case WM_SYSCOMMAND:
        if (OnSystemMenuCommand(session, wParam & 0xFFF0))
            return 0;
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
