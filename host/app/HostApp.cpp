// ParlaxaHost.exe: the stand-in proxy's window, with a chat display, an input line and buttons for host events.
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "host/app/HostApp.h"
#include "host/core/ModuleWindows.h"
#include "host/server/LineProtocol.h"

// Runs the host program's window and turns button clicks, menu choices and typed lines into calls
// on Host, whose results are written to the chat display. WinMain starts Host, creates the
// controls, installs the send and print callbacks, which need those controls, and only then loads
// the module and enters the message loop. Messages reach HostWindowHook, which lays out the
// controls on a resize and passes clicks to OnButton. The close box, the close event and the
// console handler all end in WM_CLOSE, where modal loops are ended before the module is unloaded.
// The window handles and the close state are file-wide, so the order in WinMain matters.
HostCore Host;

struct ButtonRow {
    int Id;
    const char *Label;
};

// CreateControls and Layout both walk this table, so a new entry is made and placed by itself, but
// it does nothing until OnButton has a case for its id.
static const ButtonRow TOP_BUTTONS[] = {
    {ID_SWITCH_ON, "Switch on"}, {ID_SWITCH_OFF, "Switch off"}, {ID_BECKON, "Beckon"},
    {ID_CONNECT, "Connect"},     {ID_DISCONNECT, "Disconnect"},
};
// The order here is the order in the grid, row by row: with five columns the second row begins at
// "Summon request".
static const ButtonRow EVENT_BUTTONS[] = {
    {ID_WHISPER_RECEIVED, "Whisper received"}, {ID_WHISPER_SENT, "Whisper sent"},
    {ID_WHISPER_FAILED, "Whisper failed"},     {ID_PLAYER_NAME, "Player name"},
    {ID_ONLINE_REPLY, "Online reply"},         {ID_SUMMON_REQUEST, "Summon request"},
    {ID_JOIN_REQUEST, "Join request"},         {ID_OPEN_IM, "Open IM"},
    {ID_ADD_BUDDY, "Add buddy"},               {ID_SEND_FILE, "Send file"},
};
const int EVENT_BUTTONS_PER_ROW = 5;

static HWND ChatDisplay;
static HWND InputLine;
static HWND OwnNameBox;
static HWND NameBox;
static HWND TextBox;
static HWND OnlineBox;
static HWND ServerBox;
static HWND OnlineListBox;
static HMENU WindowsMenu;
// The module's windows listed in the Windows menu when it last opened, by command id.
static std::vector<HWND> MenuWindows;
static WNDPROC PreviousInputProc;
static HFONT UiFont;
// The layout's pixels are given at 96 DPI; Scaled gives them at the screen's scale, read when the controls are made.
static int ScreenDpi = 96;
static int Scaled(int value) { return MulDiv(value, ScreenDpi, 96); }

// Reported as the connection when the server box is empty and no real link is made.
static const uint32_t DEMO_CONNECTION = 0x00C0FFEE;

static std::string BoxText(HWND box);

// The box is read anew on each call, so an edit made while the host runs counts from the next call
// on.
std::string OnlinePlayersText()
{
    return BoxText(OnlineListBox);
}

// The line break goes in front of a new line, not behind it, so the display does not end in an
// empty row. An edit control breaks lines only at "\r\n": a bare '\n' is widened and '\r' dropped,
// which also keeps "a\r\nb" from getting a doubled '\r'.
void ShowLine(const std::string &line)
{
    std::string text;
    if (GetWindowTextLengthA(ChatDisplay) > 0)
        text = "\r\n";
    for (char c : line) {
        if (c == '\n')
            text += "\r\n";
        else if (c != '\r')
            text += c;
    }
    // An empty selection at the very end makes EM_REPLACESEL append; with text selected by the
    // user it would overwrite that instead.
    int end = GetWindowTextLengthA(ChatDisplay);
    SendMessageA(ChatDisplay, EM_SETSEL, end, end);
    SendMessageA(ChatDisplay, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageA(ChatDisplay, EM_SCROLLCARET, 0, 0);
}

// The game client's view of what the module prints: one display line per text line, the leading line feed
// being only the start of a new line.
static void ShowPrinted(const std::string &text)
{
    // For "\nHello\nWorld" the first piece is empty and skipped, then "Hello" and "World" are
    // shown. A text ending in '\n' brings start to text.size(), where substr still gives an empty
    // piece and the search finds nothing, which ends the loop.
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty())
            ShowLine(line);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

// Longer text is cut to HOST_FIELD_SIZE - 1 characters. The zeroed buffer makes the result an
// empty string when nothing can be read.
static std::string BoxText(HWND box)
{
    char text[HOST_FIELD_SIZE] = {};
    GetWindowTextA(box, text, sizeof text);
    return text;
}

static const char *HiddenOrShown(uint8_t hide)
{
    return hide ? " (hidden from the game client)" : "";
}

// A server in the box means a real link: ConnectToServer takes over, and neither Host.Connect nor
// the message below is reached here. With an empty box the connection is only reported to the
// module.
void DoConnect()
{
    const std::string server = BoxText(ServerBox);
    if (!server.empty()) {
        ConnectToServer(server, BoxText(OwnNameBox));
        return;
    }
    Host.Connect(DEMO_CONNECTION);
    char line[64];
    snprintf(line, sizeof line, "* Connected to the game server (connection 0x%08X)", DEMO_CONNECTION);
    ShowLine(line);
}

// The choice rests on whether a link is active, not on the server box, because the box may have
// been edited since the connection was made.
void DoDisconnect()
{
    if (ServerLinkActive()) {
        DisconnectFromServer();
        return;
    }
    Host.Disconnect();
    ShowLine("* Disconnected from the game server");
}

void DoOwnName(const std::string &name)
{
    // The game reports names as it writes them, with '|' for a space.
    EventResult result = Host.RaiseEvent(HM_OWN_NAME, lines::ToGameForm(name));
    ShowLine("* Own player name: " + result.Name() + HiddenOrShown(result.Hide));
}

// Covers the events that OnButton raises through DoEvent; an online reply has its own line in
// DoOnlineReply.
static const char *EventName(uint32_t event)
{
    switch (event) {
    case HM_WHISPER_RECEIVED:
        return "Whisper received from";
    case HM_WHISPER_SENT:
        return "Whisper sent to";
    case HM_WHISPER_FAILED:
        return "Whisper failed to";
    case HM_PLAYER_NAME:
        return "Player name";
    case HM_SUMMON_REQUEST:
        return "Summon request from";
    case HM_JOIN_REQUEST:
        return "Join request from";
    }
    return "Event";
}

// The name goes to the module as typed, without the conversion to the game's form that DoOwnName
// makes.
void DoEvent(uint32_t event, const std::string &name, const std::string &text)
{
    EventResult result = Host.RaiseEvent(event, name, text);
    std::string line = std::string("* ") + EventName(event) + " " + name;
    if (!text.empty())
        line += ": " + text;
    // The module may shorten the name in the record during HM_PLAYER_NAME, so the name read back
    // is compared with the one sent and a change is shown.
    if (result.Name() != name)
        line += " [name now " + result.Name() + "]";
    ShowLine(line + HiddenOrShown(result.Hide));
}

// Kept apart from DoEvent because this event carries a status in place of a text.
void DoOnlineReply(const std::string &name, bool online)
{
    EventResult result = Host.RaiseOnlineReply(name, online);
    ShowLine("* Online reply: " + name + (online ? " is online" : " is offline") + HiddenOrShown(result.Hide));
}

void DoCommand(uint32_t code, const std::string &name)
{
    const char *what = code == CMD_OPEN_IM ? "Open IM" : code == CMD_ADD_BUDDY ? "Add buddy" : "Send file";
    // Shown before the command runs, since the command may open a dialog of the module and return
    // only when that is closed.
    ShowLine(std::string("* Module command ") + what + " for " + name);
    Host.Command(code, name);
}

// The module sees the line before the server does. If it hides the line, nothing is sent;
// otherwise result.Line goes out rather than the typed text, because the module gets the line in a
// writable buffer and may change it.
void DoChatInput(const std::string &line)
{
    ChatInputResult result = Host.ChatInput(line);
    if (result.Hide)
        ShowLine("* Typed: " + line + " (kept from the server)");
    else
        SendToGame(result.Line + "\n", false);
}

static LRESULT CALLBACK InputLineProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN && wParam == VK_RETURN) {
        // Imitates a click on Send. The input line's own handle goes along because HostWindowHook
        // takes a WM_COMMAND as a click only when lParam is a child of the host window.
        SendMessageA(GetParent(window), WM_COMMAND, MAKEWPARAM(ID_SEND, BN_CLICKED), reinterpret_cast<LPARAM>(window));
        return 0;
    }
    // The Enter key's character would only beep in a single-line edit.
    if (message == WM_CHAR && wParam == '\r')
        return 0;
    return CallWindowProcA(PreviousInputProc, window, message, wParam, lParam);
}

// Name of the window property that holds a box's former procedure. Stored per window, it lets one
// SelectAllEditProc serve all the edit boxes.
static const char PREVIOUS_EDIT_PROC[] = "ParlaxaHostEditProc";

// Ctrl+A selects the whole text, which Wine's edit control leaves to the program.
static LRESULT CALLBACK SelectAllEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto previous = reinterpret_cast<WNDPROC>(GetPropA(window, PREVIOUS_EDIT_PROC));
    // Ctrl with a letter arrives in WM_CHAR as the letter's place in the alphabet, so Ctrl+A is 1.
    const WPARAM CTRL_A = 1;
    if (message == WM_CHAR && wParam == CTRL_A) {
        SendMessageA(window, EM_SETSEL, 0, -1);
        return 0;
    }
    // The last message a window gets: the property has to be removed before the window is gone.
    // The former procedure was read at the top, so the call below still reaches it.
    if (message == WM_NCDESTROY) {
        RemovePropA(window, PREVIOUS_EDIT_PROC);
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    }
    return CallWindowProcA(previous, window, message, wParam, lParam);
}

// Position and size are placeholders until Layout runs. UiFont must be set first, as
// CreateControls does.
static HWND MakeControl(HWND parent, const char *className, const char *text, DWORD style, int id,
                        DWORD exStyle = 0)
{
    HWND control = CreateWindowExA(exStyle, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr),
                                   nullptr);
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(UiFont), FALSE);
    // The exchange returns the former procedure, and it is stored at once because
    // SelectAllEditProc looks it up on each message. The comparison is case-sensitive: a class
    // written "Edit" would be created but not subclassed.
    if (strcmp(className, "EDIT") == 0)
        SetPropA(control, PREVIOUS_EDIT_PROC,
                 reinterpret_cast<HANDLE>(SetWindowLongPtrA(control, GWLP_WNDPROC,
                                                            reinterpret_cast<LONG_PTR>(SelectAllEditProc))));
    return control;
}

static void CreateControls(HWND window)
{
    UiFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    HDC screen = GetDC(nullptr);
    ScreenDpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    for (const ButtonRow &button : TOP_BUTTONS)
        MakeControl(window, "BUTTON", button.Label, WS_TABSTOP | BS_PUSHBUTTON, button.Id);
    MakeControl(window, "STATIC", "Own name:", SS_LEFTNOWORDWRAP, ID_OWN_NAME_LABEL);
    OwnNameBox = MakeControl(window, "EDIT", "Demo Player", WS_TABSTOP | ES_AUTOHSCROLL, ID_OWN_NAME_BOX,
                             WS_EX_CLIENTEDGE);
    MakeControl(window, "BUTTON", "Own name", WS_TABSTOP | BS_PUSHBUTTON, ID_OWN_NAME);
    ChatDisplay = MakeControl(window, "EDIT", "",
                              WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, ID_CHAT, WS_EX_CLIENTEDGE);
    SendMessageA(ChatDisplay, EM_SETLIMITTEXT, 0, 0);
    MakeControl(window, "STATIC", "Chat:", SS_RIGHT, ID_CHAT_LABEL);
    InputLine = MakeControl(window, "EDIT", "", WS_TABSTOP | ES_AUTOHSCROLL, ID_INPUT, WS_EX_CLIENTEDGE);
    PreviousInputProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(InputLine, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(InputLineProc)));
    MakeControl(window, "BUTTON", "Send", WS_TABSTOP | BS_PUSHBUTTON, ID_SEND);
    MakeControl(window, "STATIC", "Name:", SS_RIGHT, ID_NAME_LABEL);
    NameBox = MakeControl(window, "EDIT", "", WS_TABSTOP | ES_AUTOHSCROLL, ID_NAME_BOX, WS_EX_CLIENTEDGE);
    MakeControl(window, "STATIC", "Text:", SS_RIGHT, ID_TEXT_LABEL);
    TextBox = MakeControl(window, "EDIT", "", WS_TABSTOP | ES_AUTOHSCROLL, ID_TEXT_BOX, WS_EX_CLIENTEDGE);
    OnlineBox = MakeControl(window, "BUTTON", "Online", WS_TABSTOP | BS_AUTOCHECKBOX, ID_ONLINE_BOX);
    SendMessageA(OnlineBox, BM_SETCHECK, BST_CHECKED, 0);
    for (const ButtonRow &button : EVENT_BUTTONS)
        MakeControl(window, "BUTTON", button.Label, WS_TABSTOP | BS_PUSHBUTTON, button.Id);
    MakeControl(window, "STATIC", "Game server:", SS_LEFTNOWORDWRAP, ID_SERVER_LABEL);
    ServerBox = MakeControl(window, "EDIT", "", WS_TABSTOP | ES_AUTOHSCROLL, ID_SERVER_BOX, WS_EX_CLIENTEDGE);
    MakeControl(window, "STATIC", "Online without server:", SS_LEFTNOWORDWRAP, ID_ONLINE_LIST_LABEL);
    OnlineListBox = MakeControl(window, "EDIT", "Marrowen", WS_TABSTOP | ES_AUTOHSCROLL, ID_ONLINE_LIST_BOX,
                                WS_EX_CLIENTEDGE);

    HMENU bar = CreateMenu();
    WindowsMenu = CreatePopupMenu();
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(WindowsMenu), "&Windows");
    SetMenu(window, bar);
}

// The Windows menu lists the module's open windows, hidden ones too, so that none is ever out of reach.
static void FillWindowsMenu()
{
    while (GetMenuItemCount(WindowsMenu) > 0)
        DeleteMenu(WindowsMenu, 0, MF_BYPOSITION);
    AppendMenuA(WindowsMenu, MF_STRING, ID_MENU_BECKON, "&Buddy list (Beckon)");
    MenuWindows = modulewindows::ThreadWindows(Host.Window());
    // Item ids must stay within the range kept for windows, so windows beyond it are not listed.
    // Cutting the vector also keeps the range check in HostWindowHook right.
    if (MenuWindows.size() > ID_MENU_WINDOW_LAST - ID_MENU_WINDOW_FIRST + 1)
        MenuWindows.resize(ID_MENU_WINDOW_LAST - ID_MENU_WINDOW_FIRST + 1);
    if (!MenuWindows.empty())
        AppendMenuA(WindowsMenu, MF_SEPARATOR, 0, nullptr);
    for (size_t i = 0; i < MenuWindows.size(); ++i) {
        char title[128] = {};
        GetWindowTextA(MenuWindows[i], title, sizeof title);
        std::string label = title;
        if (!IsWindowVisible(MenuWindows[i]))
            label += " (hidden)";
        // The id is the first window id plus the index, which HostWindowHook subtracts again to
        // find the window in MenuWindows.
        AppendMenuA(WindowsMenu, MF_STRING, ID_MENU_WINDOW_FIRST + i, label.c_str());
    }
}

// GetDlgItem gives null for a control that does not exist yet and MoveWindow then simply fails, so
// a WM_SIZE that comes before CreateControls does no harm.
static void Place(HWND window, int id, int x, int y, int width, int height)
{
    MoveWindow(GetDlgItem(window, id), x, y, width, height, TRUE);
}

// One control of a flowing row: its width, or the least it may have when it takes a share of the room left.
struct Cell {
    int Id;
    int Width;
    bool Stretches;
    int YOffset; // labels and boxes sit a little lower than buttons
    // Taken off ROW to get the control's height.
    int HeightLess;
};
// Cells that stay side by side, a label with its box for instance.
struct Group {
    std::vector<Cell> Cells;
    // The least width of the group, with 4 pixels between cells. Chat label, input and Send need
    // 36 + 80 + 64 + 2 * 4 = 188. A group must hold at least one cell, or the count of gaps goes
    // below zero.
    int Width() const
    {
        int width = 0;
        for (const Cell &cell : Cells)
            width += cell.Width;
        return width + static_cast<int>(Cells.size() - 1) * 4;
    }
};

static const int MARGIN = 8;
static const int ROW = 24;
static const int GAP = 6;
// Beside its text, what a button draws around it and what a label keeps free after it.
static const int BUTTON_PADDING = 16;
static const int LABEL_PADDING = 4;

// The width of a control's text in the window's font.
static int TextWidth(HWND window, int id)
{
    HWND control = GetDlgItem(window, id);
    char text[128] = {};
    int length = GetWindowTextA(control, text, sizeof text);
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, UiFont);
    SIZE size = {};
    GetTextExtentPoint32A(dc, text, length, &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size.cx;
}

// Each cell is as wide as its text needs, and at least as wide as the width given at 96 DPI, scaled.
static Cell Button(HWND window, int id, int width)
{
    return {id, std::max(Scaled(width), TextWidth(window, id) + Scaled(BUTTON_PADDING)), false, 0, 0};
}
static Cell Box(int id, int width, bool stretches = false)
{
    return {id, Scaled(width), stretches, Scaled(1), Scaled(2)};
}
static Cell Label(HWND window, int id, int width)
{
    return {id, std::max(Scaled(width), TextWidth(window, id) + Scaled(LABEL_PADDING)), false, Scaled(5), Scaled(8)};
}

// The height of a row: room for a line of the font with the buttons' edges around it.
static int RowHeight()
{
    TEXTMETRICA metrics = {};
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, UiFont);
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return std::max(Scaled(ROW), static_cast<int>(metrics.tmHeight) + Scaled(10));
}

// Lays groups out from left to right, beginning a new row where the next group would not fit; in each row the
// stretching cells share what is left. Returns the height used. With place false it only measures.
static int Flow(HWND window, const std::vector<Group> &groups, int top, int width, bool place)
{
    const int margin = Scaled(MARGIN), gap = Scaled(GAP), row = RowHeight();
    const int room = width - 2 * margin;
    int y = top;
    size_t first = 0;
    while (first < groups.size()) {
        size_t end = first;
        int used = 0;
        while (end < groups.size()) {
            int more = (end > first ? gap : 0) + groups[end].Width();
            if (end > first && used + more > room)
                break;
            used += more;
            ++end;
        }
        int stretching = 0;
        for (size_t g = first; g < end; ++g)
            for (const Cell &cell : groups[g].Cells)
                stretching += cell.Stretches ? 1 : 0;
        const int spare = std::max(0, room - used);
        int x = margin;
        for (size_t g = first; g < end; ++g) {
            for (const Cell &cell : groups[g].Cells) {
                int cellWidth = cell.Width + (cell.Stretches ? spare / stretching : 0);
                if (place)
                    Place(window, cell.Id, x, y + cell.YOffset, cellWidth, row - cell.HeightLess);
                x += cellWidth + 4;
            }
            x += gap - 4;
        }
        y += row + gap;
        first = end;
    }
    return y - top;
}

// The controls flow into as many rows as the window's width needs, so that none is ever covered or cut off: a
// narrow host (a small screen's playground) has more rows and a smaller chat display. Widths follow the texts
// as the font measures them, so a larger screen scale takes more room rather than cutting words.
static void Layout(HWND window)
{
    RECT client;
    GetClientRect(window, &client);
    const int width = client.right;
    const int height = client.bottom;
    const int margin = Scaled(MARGIN), gap = Scaled(GAP), row = RowHeight();

    std::vector<Group> top;
    for (const ButtonRow &button : TOP_BUTTONS)
        top.push_back({{Button(window, button.Id, 64)}});
    top.push_back({{Label(window, ID_OWN_NAME_LABEL, 62), Box(ID_OWN_NAME_BOX, 60, true),
                    Button(window, ID_OWN_NAME, 76)}});
    top.push_back({{Label(window, ID_SERVER_LABEL, 72), Box(ID_SERVER_BOX, 140, true)}});
    top.push_back({{Label(window, ID_ONLINE_LIST_LABEL, 122), Box(ID_ONLINE_LIST_BOX, 80, true)}});

    std::vector<Group> bottom;
    bottom.push_back({{Label(window, ID_CHAT_LABEL, 36), Box(ID_INPUT, 80, true), Button(window, ID_SEND, 64)}});
    bottom.push_back({{Label(window, ID_NAME_LABEL, 36), Box(ID_NAME_BOX, 120)}});
    bottom.push_back({{Label(window, ID_TEXT_LABEL, 36), Box(ID_TEXT_BOX, 80, true),
                       Button(window, ID_ONLINE_BOX, 64)}});
    // The event buttons in a grid of as many columns as fit, five at most, each as wide as the widest text needs.
    const int eventCount = static_cast<int>(sizeof EVENT_BUTTONS / sizeof EVENT_BUTTONS[0]);
    int widest = Scaled(100);
    for (const ButtonRow &button : EVENT_BUTTONS)
        widest = std::max(widest, Button(window, button.Id, 100).Width);
    const int room = width - 2 * margin;
    const int columns = std::max(1, std::min(EVENT_BUTTONS_PER_ROW, (room + gap) / (widest + gap)));
    const int eventWidth = std::max(widest, (room - (columns - 1) * gap) / columns);
    const int eventRows = (eventCount + columns - 1) / columns;

    const int topHeight = Flow(window, top, margin, width, true);
    const int bottomHeight = Flow(window, bottom, 0, width, false) + eventRows * (row + gap);
    const int chatTop = margin + topHeight;
    const int bottomTop = std::max(chatTop + Scaled(40) + gap, height - margin - bottomHeight + gap);
    Place(window, ID_CHAT, margin, chatTop, width - 2 * margin, bottomTop - gap - chatTop);
    const int eventsTop = bottomTop + Flow(window, bottom, bottomTop, width, true);
    for (int i = 0; i < eventCount; ++i)
        Place(window, EVENT_BUTTONS[i].Id, margin + (i % columns) * (eventWidth + gap),
              eventsTop + (i / columns) * (row + gap), eventWidth, row);
}

static void OnButton(int id)
{
    const std::string name = BoxText(NameBox);
    const std::string text = BoxText(TextBox);
    switch (id) {
    case ID_SWITCH_ON:
        Host.Activate(true);
        ShowLine("* Module switched on");
        break;
    case ID_SWITCH_OFF:
        Host.Activate(false);
        ShowLine("* Module switched off");
        break;
    case ID_BECKON:
        Host.Beckon();
        break;
    case ID_CONNECT:
        DoConnect();
        break;
    case ID_DISCONNECT:
        DoDisconnect();
        break;
    case ID_OWN_NAME:
        DoOwnName(BoxText(OwnNameBox));
        break;
    case ID_SEND: {
        std::string line = BoxText(InputLine);
        // Emptied before the line is handled: the module may open a dialog during DoChatInput, and
        // a second Enter meanwhile must not send the same line again.
        SetWindowTextA(InputLine, "");
        if (!line.empty())
            DoChatInput(line);
        break;
    }
    case ID_WHISPER_RECEIVED:
    case ID_WHISPER_SENT:
    case ID_WHISPER_FAILED:
    case ID_PLAYER_NAME:
    case ID_SUMMON_REQUEST:
    case ID_JOIN_REQUEST: {
        // The two arrays are paired by index, so an event and its button id must stand at the same
        // place in both.
        static const uint32_t events[] = {HM_WHISPER_RECEIVED, HM_WHISPER_SENT,  HM_WHISPER_FAILED,
                                          HM_PLAYER_NAME,      HM_SUMMON_REQUEST, HM_JOIN_REQUEST};
        static const int ids[] = {ID_WHISPER_RECEIVED, ID_WHISPER_SENT,   ID_WHISPER_FAILED,
                                  ID_PLAYER_NAME,      ID_SUMMON_REQUEST, ID_JOIN_REQUEST};
        for (size_t i = 0; i < sizeof ids / sizeof ids[0]; ++i)
            if (ids[i] == id)
                DoEvent(events[i], name, text);
        break;
    }
    case ID_ONLINE_REPLY:
        DoOnlineReply(name, SendMessageA(OnlineBox, BM_GETCHECK, 0, 0) == BST_CHECKED);
        break;
    case ID_OPEN_IM:
        DoCommand(CMD_OPEN_IM, name);
        break;
    case ID_ADD_BUDDY:
        DoCommand(CMD_ADD_BUDDY, name);
        break;
    case ID_SEND_FILE:
        DoCommand(CMD_SEND_FILE, name);
        break;
    }
}

// Set by run.sh's ParlaxaHost.exe --close through the prefix's Wine server: every host of the prefix closes as
// if its close box had been pressed, so that its module's Shutdown saves what the player changed.
static const char CLOSE_EVENT[] = "ParlaxaHostClose";

// Stays open as long as the process runs, so that --close can find the event by its name.
static HANDLE CloseEvent;

// Waits on a thread of its own and only posts the message: the close must run on the window's
// thread, because EndModalLoops searches the windows of the thread it runs on.
static DWORD WINAPI WaitForCloseRequest(LPVOID window)
{
    if (WaitForSingleObject(CloseEvent, INFINITE) == WAIT_OBJECT_0)
        PostMessageA(static_cast<HWND>(window), WM_CLOSE, 0, 0);
    return 0;
}

static void ListenForCloseRequests(HWND window)
{
    // Manual reset, so that one SetEvent releases all hosts waiting on this name; an automatic one
    // would release a single host. A host started later opens the existing event instead of making
    // another.
    CloseEvent = CreateEventA(nullptr, TRUE, FALSE, CLOSE_EVENT);
    // Closing the handle does not end the thread. Without the event the host still works, but
    // --close cannot reach it.
    if (CloseEvent)
        CloseHandle(CreateThread(nullptr, 0, WaitForCloseRequest, window, 0, nullptr));
}

// ParlaxaHost.exe --close: asks every host of this Wine prefix to close; 1 when none listens.
static int RequestClose()
{
    // Opening fails when no host has created the event, and that is how the absence of hosts is
    // noticed. The result becomes the exit code.
    HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, CLOSE_EVENT);
    if (!event)
        return 1;
    SetEvent(event);
    CloseHandle(event);
    return 0;
}

// Ctrl+C in the terminal that started the playground reaches the hosts too: they close as by their close box
// instead of ending on the spot.
static HWND WindowToClose;
static BOOL WINAPI OnConsoleControl(DWORD type)
{
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && type != CTRL_CLOSE_EVENT)
        return FALSE;
    // The system calls this handler on a separate thread, so the close is posted to the window's
    // thread and not carried out here.
    PostMessageA(WindowToClose, WM_CLOSE, 0, 0);
    return TRUE;
}

struct ModalSearch {
    // True once a visible window is found disabled, even if no dialog is found to cancel;
    // EndModalLoops then still waits and tries again.
    bool Running = false;
    std::vector<HWND> Dialogs;
};

static BOOL CALLBACK FindModalWindows(HWND window, LPARAM found)
{
    auto search = reinterpret_cast<ModalSearch *>(found);
    // A hidden window that happens to be disabled must not count as a sign of a running loop.
    if (!IsWindowVisible(window))
        return TRUE;
    // A modal loop disables its owner; the dialog that runs it is the enabled one whose owner is disabled.
    if (!IsWindowEnabled(window)) {
        search->Running = true;
        return TRUE;
    }
    HWND owner = GetWindow(window, GW_OWNER);
    char className[16] = {};
    GetClassNameA(window, className, sizeof className);
    if (owner && !IsWindowEnabled(owner) && strcmp(className, "#32770") == 0)
        search->Dialogs.push_back(window);
    return TRUE;
}

// The host's close while the module runs a modal loop (a message box, a file dialog) would unload the module
// under its own feet: the loops are ended first, with Cancel, and the close is tried again a moment later.
// After a few seconds of that the module is unloaded whatever runs.
static const DWORD MODAL_PATIENCE_MS = 3000;
// Within MODAL_PATIENCE_MS this allows about fifteen tries.
static const UINT CLOSE_RETRY_MS = 200;
static DWORD CloseAskedAt;
// Set by the first request and not cleared, so the patience runs from that request and is not
// renewed by each retry. It is kept apart from CloseAskedAt because zero is a valid tick count.
static bool CloseAsked;

static void CALLBACK RetryClose(HWND, UINT, UINT_PTR timer, DWORD)
{
    // A timer repeats until it is killed; one WM_CLOSE per try is enough, as EndModalLoops sets a
    // new timer if it needs one.
    KillTimer(nullptr, timer);
    PostMessageA(Host.Window(), WM_CLOSE, 0, 0);
}

// True means the caller may unload now; false means a retry is on its way and the caller must
// leave everything as it is.
static bool EndModalLoops()
{
    if (!CloseAsked) {
        CloseAsked = true;
        CloseAskedAt = GetTickCount();
    }
    ModalSearch search;
    EnumThreadWindows(GetCurrentThreadId(), FindModalWindows, reinterpret_cast<LPARAM>(&search));
    // The unsigned difference stays right when the tick count wraps around.
    if (!search.Running || GetTickCount() - CloseAskedAt > MODAL_PATIENCE_MS)
        return true;
    // An open menu runs a loop of its own, which the Cancel commands below do not end.
    EndMenu();
    // Posted, not sent: this code may itself be running inside those loops, and they can only
    // unwind after it has returned.
    for (HWND dialog : search.Dialogs)
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    SetTimer(nullptr, 0, CLOSE_RETRY_MS, RetryClose);
    return false;
}

// Returning true means the message is dealt with and *result is its answer; false leaves it to the
// host window's usual handling, which a resize still needs after Layout.
static bool HostWindowHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result)
{
    if (OnPlaygroundMessage(message)) {
        *result = 0;
        return true;
    }
    switch (message) {
    case WM_SIZE:
        Layout(window);
        return false;
    case WM_COMMAND:
        // Takes clicks from the window's own controls, and the Enter key that InputLineProc passes
        // on as one. Menu commands come with a zero lParam and are told apart by that below.
        if (lParam && IsChild(window, reinterpret_cast<HWND>(lParam)) && HIWORD(wParam) == BN_CLICKED) {
            OnButton(LOWORD(wParam));
            *result = 0;
            return true;
        }
        if (lParam == 0 && HIWORD(wParam) == 0 && LOWORD(wParam) == ID_MENU_BECKON) {
            Host.Beckon();
            return true;
        }
        // The upper bound is the number of windows listed, not the end of the id range, so the
        // index into MenuWindows is valid.
        if (lParam == 0 && HIWORD(wParam) == 0 && LOWORD(wParam) >= ID_MENU_WINDOW_FIRST &&
            LOWORD(wParam) < ID_MENU_WINDOW_FIRST + MenuWindows.size()) {
            modulewindows::BringBack(MenuWindows[LOWORD(wParam) - ID_MENU_WINDOW_FIRST]);
            return true;
        }
        return false;
    case WM_INITMENUPOPUP:
        if (reinterpret_cast<HMENU>(wParam) == WindowsMenu)
            FillWindowsMenu();
        return false;
    case WM_CLOSE:
        *result = 0;
        // While a loop still runs, the message counts as handled, so the default handling cannot
        // destroy the window under the module.
        if (!EndModalLoops())
            return true;
        // The module goes before the window it relies on.
        Host.UnloadModule();
        StopPlayground();
        PostQuitMessage(0);
        *result = 0;
        return true;
    }
    return false;
}

// The module's file dialogs open in the process's current folder until the player picks another: for each player
// that is a folder of the player's own, never the folder of the file another player offers.
static bool StartInReceivedFolder(const std::string &folder)
{
    // The folder must not be empty, since back() needs a character; WinMain checks that first.
    std::string received = folder;
    if (received.back() != '\\' && received.back() != '/')
        received += '\\';
    received += "received";
    // The result is ignored because creating a folder that already exists fails too. Whether the
    // folder can be used shows when it is made the current one.
    CreateDirectoryA(received.c_str(), nullptr);
    return SetCurrentDirectoryA(received.c_str()) != FALSE;
}

struct Options {
    std::string ModulePath;  // empty: Tolvaris.dll beside the program, loaded by its wide path
    std::string Folder;      // a folder of the module's own, its copy refreshed from beside the program
    std::string Server;      // address:port; connects at start when given
    std::string Name = "Demo Player";
    std::string Online = "Marrowen";
    std::string Demo;        // the scripted session's role: "one" or "two"
    bool OpenList = false;   // the buddy list opens once the module is loaded
    RECT Placement = {0, 0, 0, 0};
    bool Placed = false;
};

static const char USAGE[] =
    "ParlaxaHost.exe [--folder DIR] [--server ADDRESS:PORT] [--name NAME] [--online NAME,NAME] "
    "[--at X,Y,WIDTH,HEIGHT] [--demo one|two] [--open-list] [MODULE.dll]\n"
    "ParlaxaHost.exe --close (closes the hosts of this Wine prefix)";

static bool ReadOptions(Options &options)
{
    for (int i = 1; i < __argc; ++i) {
        std::string option = __argv[i];
        // An option that lacks its value matches none of the branches that need one and ends in
        // the last else, so the usage text is shown.
        bool hasValue = i + 1 < __argc;
        if (option == "--folder" && hasValue) {
            options.Folder = __argv[++i];
        } else if (option == "--server" && hasValue) {
            options.Server = __argv[++i];
        } else if (option == "--name" && hasValue) {
            options.Name = __argv[++i];
        } else if (option == "--online" && hasValue) {
            options.Online = __argv[++i];
        } else if (option == "--demo" && hasValue) {
            options.Demo = __argv[++i];
        } else if (option == "--open-list") {
            options.OpenList = true;
        } else if (option == "--at" && hasValue) {
            RECT &r = options.Placement;
            long width = 0, height = 0;
            if (sscanf(__argv[++i], "%ld,%ld,%ld,%ld", &r.left, &r.top, &width, &height) != 4)
                return false;
            // The option gives a size but the rectangle holds edges: 10,20,680,600 becomes right
            // 690 and bottom 620.
            r.right = r.left + width;
            r.bottom = r.top + height;
            options.Placed = true;
        } else if (option.compare(0, 2, "--") != 0) {
            // Anything without the leading "--" is taken as the module's path; if there are
            // several, the last one counts.
            options.ModulePath = option;
        } else {
            return false;
        }
    }
    return true;
}

// A host that says it draws at the screen's scale gets the player's DPI from the system and hands it to the
// module's windows; one that does not is drawn at 96 DPI and stretched by the system (Vista and later), blurred.
// Windows XP has no such call: every program there sees the screen's DPI.
static void DeclareDpiAware()
{
    using SetAwareFunction = BOOL(WINAPI *)();
    auto setAware = reinterpret_cast<SetAwareFunction>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("user32.dll"), "SetProcessDPIAware")));
    if (setAware)
        setAware();
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int show)
{
    if (__argc == 2 && strcmp(__argv[1], "--close") == 0)
        return RequestClose();
    Options options;
    if (!ReadOptions(options)) {
        MessageBoxA(nullptr, USAGE, "Parlaxa", MB_OK | MB_ICONINFORMATION);
        return 2;
    }

    DeclareDpiAware();
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);

    Host.WindowHook = HostWindowHook;
    if (!Host.Start(false)) {
        MessageBoxA(nullptr, Host.LastError().c_str(), "Parlaxa", MB_OK | MB_ICONERROR);
        return 1;
    }
    HWND window = Host.Window();
    WindowToClose = window;
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    ListenForCloseRequests(window);
    CreateControls(window);
    SetWindowTextA(OwnNameBox, options.Name.c_str());
    SetWindowTextA(ServerBox, options.Server.c_str());
    SetWindowTextA(OnlineListBox, options.Online.c_str());
    SetWindowTextA(window, ("Parlaxa - " + options.Name).c_str());
    StartPlayground(window);
    Host.OnSend = [](const SentBytes &sent) { SendToGame(sent.Bytes, true); };
    Host.OnPrint = [](const std::string &text) { ShowPrinted(text); };
    if (options.Placed) {
        const RECT &r = options.Placement;
        SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
        ShowWindow(window, SW_SHOWNORMAL);
    } else {
        SetWindowPos(window, nullptr, 0, 0, Scaled(680), Scaled(600), SWP_NOZORDER | SWP_NOMOVE);
        ShowWindow(window, show);
    }
    Layout(window);
    UpdateWindow(window);

    bool ready = true;
    if (!options.Folder.empty() && !PrepareModuleFolder(options.Folder, options.ModulePath)) {
        ShowLine("* Cannot prepare the module folder " + options.Folder);
        ready = false;
    } else if (!options.Folder.empty() && !StartInReceivedFolder(options.Folder)) {
        ShowLine("* Cannot make the folder for received files in " + options.Folder);
        ready = false;
    } else if (options.ModulePath.empty() ? !Host.LoadModule(ProgramFolderW() + L"Tolvaris.dll")
                                          : !Host.LoadModule(options.ModulePath)) {
        ShowLine("* " + Host.LastError());
        ready = false;
    } else {
        ShowLine("* Loaded " + (options.ModulePath.empty() ? ProgramFolder() + "Tolvaris.dll" : options.ModulePath));
    }
    if (ready && options.OpenList)
        Host.Beckon();
    if (ready && !options.Demo.empty())
        StartDemo(options.Demo, options.Folder);
    else if (ready && !options.Server.empty())
        DoConnect();
    int exitCode = HostCore::RunMessageLoop();
    Host.UnloadModule();
    StopPlayground();
    return exitCode;
}
