// The buddy list window: its record, creation and closing, layout, menu bar and buttons, holds and rebuilding,
// and the tree notifications the window answers (group renaming, the start of a drag, expansion, tips).
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "base/ControlFont.h"
#include "base/Controls.h"
#include "base/Dpi.h"
#include "base/Module.h"
#include "base/Strings.h"
#include "base/WindowRecord.h"
#include "buddylist/BuddyList.h"
#include "buddylist/Dialogs.h"
#include "buddylist/IgnoredAndSeen.h"
#include "buddylist/SearchHistory.h"
#include "buddylist/SettingsDialog.h"
#include "im/Im.h"
#include "model/Deletions.h"
#include "model/Model.h"
#include "model/Names.h"
#include "model/Settings.h"
#include "res/resource.h"
#include "transfer/TransferHistory.h"

// The one handle the rest of the module keeps; written here only.
HWND BuddyListWindow;
static HIMAGELIST StatusImages;

static const char WINDOW_TITLE[] = "Tolvaris";
static const char GROUP_NAME_TAKEN[] = "A group with the same name already exists.";

const int MIN_TRACK_WIDTH = 150;
const int MIN_TRACK_HEIGHT = 230;
const int MARGIN = 5;
const int BUTTON_HEIGHT = 18;
const int FILTER_HEIGHT = 20;
// The filter box and the gap below it, taken from the top of the tree.
const int FILTER_ROW = FILTER_HEIGHT + 4;

BuddyList *OpenList()
{
    return RecordOf<BuddyList>(BuddyListWindow);
}

BuddyList *ListOfControl(HWND control)
{
    return RecordOf<BuddyList>(GetParent(control));
}

BuddyTreeView *BuddyList::Hidden()
{
    BuddyTreeView *other = Shown == &Full ? &Matches : &Full;
    return other->Tree ? other : nullptr;
}

void LoadBuddyListResources()
{
    char path[HOST_FOLDER_SIZE + 16];
    GetModuleFolder(path);
    strcat(path, "onoff.bmp");
    StatusImages = ImageList_LoadImageA(nullptr, path, 16, 0, CLR_NONE, IMAGE_BITMAP, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
    AddIgnoredImage(StatusImages);
}

void ShowIgnoredPlayer(const char *player)
{
    char *name = CopyString(player);
    if (!name)
        return;
    FromGameForm(name);
    if (const Buddy *buddy = FindBuddy(name))
        RefreshItem(buddy);
    free(name);
}

void ReleaseBuddyList()
{
    if (BuddyListWindow)
        DestroyBuddyList();
    if (StatusImages)
        ImageList_Destroy(StatusImages);
    StatusImages = nullptr;
}

HTREEITEM ShownItemOf(const Group *group)
{
    BuddyList *list = OpenList();
    return list ? list->Shown->ItemOf(group) : nullptr;
}

HTREEITEM ShownItemOf(const Buddy *buddy)
{
    BuddyList *list = OpenList();
    return list ? list->Shown->ItemOf(buddy) : nullptr;
}

template <typename Record> static void RefreshItems(const Record *record)
{
    BuddyList *list = OpenList();
    if (!list)
        return;
    for (BuddyTreeView *view : {&list->Full, &list->Matches})
        if (view->Tree)
            view->Refresh(record);
}

void RefreshItem(const Group *group)
{
    RefreshItems(group);
}

void RefreshItem(const Buddy *buddy)
{
    RefreshItems(buddy);
}

// ---- Holds ----

void HoldTree(bool held)
{
    BuddyList *list = OpenList();
    if (!list)
        return;
    list->Holds += held ? 1 : -1;
    if (list->Holds < 0)
        list->Holds = 0;
    list->Shown->RunHeldSorts();
}

void RebuildBuddyTree()
{
    BuddyList *list = OpenList();
    if (!list)
        return;
    list->Shown->Refill();
    // The tree kept hidden behind the filter's is no longer true either.
    if (BuddyTreeView *hidden = list->Hidden())
        hidden->Stale = true;
}

// ---- Window ----

struct ControlRect {
    int X, Y, Width, Height;
};

// In the order Tab walks.
enum LayoutSlot { SLOT_FILTER, SLOT_TREE, SLOT_ADD_BUDDY, SLOT_ADD_GROUP, SLOT_SETTINGS, SLOT_COUNT };

// The places for a client area width by height, from the 96-DPI pixels scaled to dpi.
static void ComputeLayout(int dpi, int width, int height, ControlRect layout[SLOT_COUNT])
{
    auto at = [dpi](int value) { return DpiScale(dpi, value); };
    // Both small buttons take half of what the margins leave; the shift keeps odd widths rounding down.
    int half = (width - at(12)) >> 1;
    layout[SLOT_FILTER] = {at(MARGIN), at(MARGIN), width - at(10), at(FILTER_HEIGHT)};
    layout[SLOT_TREE] = {at(MARGIN), at(MARGIN + FILTER_ROW), width - at(10), height - at(56) - at(FILTER_ROW)};
    layout[SLOT_ADD_BUDDY] = {at(MARGIN), height - at(46), half, at(BUTTON_HEIGHT)};
    layout[SLOT_ADD_GROUP] = {half + at(6), height - at(46), half, at(BUTTON_HEIGHT)};
    layout[SLOT_SETTINGS] = {at(MARGIN), height - at(23), width - at(10), at(BUTTON_HEIGHT)};
}

static HWND SlotControl(const BuddyList *list, LayoutSlot slot)
{
    switch (slot) {
    case SLOT_FILTER:
        return list->FilterBox;
    case SLOT_TREE:
        return list->Shown->Tree;
    case SLOT_ADD_BUDDY:
        return list->AddBuddyButton;
    case SLOT_ADD_GROUP:
        return list->AddGroupButton;
    case SLOT_SETTINGS:
        return list->SettingsButton;
    case SLOT_COUNT:
        break;
    }
    return nullptr;
}

void MoveListFocus(BuddyList *list, HWND from, bool backwards)
{
    int at = 0;
    while (at < SLOT_COUNT && SlotControl(list, static_cast<LayoutSlot>(at)) != from)
        ++at;
    // From none of them (the window itself): Tab starts at the box, Shift+Tab at the last button.
    if (at == SLOT_COUNT)
        at = backwards ? 0 : SLOT_COUNT - 1;
    for (int step = 1; step <= SLOT_COUNT; ++step) {
        int next = ((at + (backwards ? -step : step)) % SLOT_COUNT + SLOT_COUNT) % SLOT_COUNT;
        HWND control = SlotControl(list, static_cast<LayoutSlot>(next));
        if (control && IsWindowEnabled(control)) {
            if (control == list->FilterBox)
                FocusFilterBox(list);
            else
                SetFocus(control);
            return;
        }
    }
}

// The buttons take the list's Tab and Ctrl+F; the host's loop gives the list no dialog keys.
static LRESULT CALLBACK ListButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam)
{
    BuddyList *list = ListOfControl(button);
    if (!list)
        return DefWindowProcA(button, message, wParam, lParam);
    if (message == WM_KEYDOWN && OnListKey(list, button, wParam))
        return 0;
    if (message == WM_CHAR && (wParam == '\t' || wParam == CONTROL_F_CHARACTER))
        return 0;
    return CallWindowProcA(list->PreviousButtonProc, button, message, wParam, lParam);
}

static void LayOutControls(BuddyList *list)
{
    RECT client;
    GetClientRect(list->Window, &client);
    ControlRect layout[SLOT_COUNT];
    ComputeLayout(list->Dpi, client.right, client.bottom, layout);
    for (int slot = 0; slot < SLOT_COUNT; ++slot) {
        HWND control = SlotControl(list, static_cast<LayoutSlot>(slot));
        if (control)
            MoveWindow(control, layout[slot].X, layout[slot].Y, layout[slot].Width, layout[slot].Height, TRUE);
    }
}

static HWND CreateChild(HWND parent, const char *className, const char *text, DWORD style, const ControlRect &rect)
{
    return CreateWindowExA(0, className, text, WS_CHILD | WS_VISIBLE | style, rect.X, rect.Y, rect.Width, rect.Height,
                           parent, nullptr, ModuleInstance, nullptr);
}

HWND CreateBuddyTreeControl(BuddyList *list)
{
    HWND window = list->Window;
    RECT client;
    GetClientRect(window, &client);
    ControlRect layout[SLOT_COUNT];
    ComputeLayout(list->Dpi, client.right, client.bottom, layout);
    HWND tree = CreateChild(window, WC_TREEVIEWA, "",
                            WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_EDITLABELS |
                                TVS_INFOTIP,
                            layout[SLOT_TREE]);
    if (!tree)
        return nullptr;
    SendMessageA(tree, WM_SETFONT, reinterpret_cast<WPARAM>(ControlFont), TRUE);
    // The list's own tip tells what the item under the mouse is (TreeTips.cpp); the tree's tooltip would show a
    // second one where the system draws it, and under Wine draws none.
    if (HWND own = reinterpret_cast<HWND>(SendMessageA(tree, TVM_SETTOOLTIPS, 0, 0)))
        DestroyWindow(own);
    SendMessageA(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(StatusImages));
    SendMessageA(tree, TVM_SETBKCOLOR, 0, RGB(255, 255, 255));
    // Every tree of the list is of one class: one previous procedure serves them all.
    list->PreviousTreeProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(BuddyTreeProc)));
    // A file dropped on a buddy is offered to that buddy.
    DragAcceptFiles(tree, TRUE);
    return tree;
}

void PlaceBuddyTree(BuddyList *list)
{
    LayOutControls(list);
}

// The window's place, for the data file to keep.
static void KeepBuddyListRect(HWND window)
{
    RECT rect;
    if (GetWindowRect(window, &rect))
        SetBuddyListRect(rect);
}

void CreateBuddyList()
{
    HMENU menu = LoadMenuA(ModuleInstance, MAKEINTRESOURCEA(IDM_BUDDY_LIST));
    BuddyList *list = new (std::nothrow) BuddyList;
    // The place is kept in screen pixels as it was; at a larger scale the window is never smaller than its
    // minimum there, which also makes the first start's size (the minimum at 96 DPI) grow with the scale.
    const int dpi = DpiGet(nullptr);
    const RECT &rect = BuddyListRect;
    const int width = std::max(static_cast<int>(rect.right - rect.left), DpiScale(dpi, MIN_TRACK_WIDTH));
    const int height = std::max(static_cast<int>(rect.bottom - rect.top), DpiScale(dpi, MIN_TRACK_HEIGHT));
    if (list)
        list->Dpi = dpi;
    // Topmost from the start: under Wine, making the window topmost once the tree (whose tooltip window the list
    // owns) exists leaves it an ordinary window. The record is the window's from its first message on.
    HWND window = list ? CreateWindowExA(Settings.BuddyListOnTop ? WS_EX_TOPMOST : 0, BUDDY_LIST_CLASS, WINDOW_TITLE,
                                         WS_OVERLAPPEDWINDOW, rect.left, rect.top, width, height, nullptr, menu,
                                         ModuleInstance, list)
                       : nullptr;
    if (!window) {
        // The menu bar goes with its window; only one that never got one is ours to free.
        if (menu)
            DestroyMenu(menu);
        delete list;
        return;
    }
    BuddyListWindow = window;
    list->Full.List = list->Matches.List = list;

    RECT client;
    GetClientRect(window, &client);
    ControlRect layout[SLOT_COUNT];
    ComputeLayout(list->Dpi, client.right, client.bottom, layout);
    CreateFilterBox(list, layout[SLOT_FILTER].X, layout[SLOT_FILTER].Y, layout[SLOT_FILTER].Width,
                    layout[SLOT_FILTER].Height);
    list->Full.Tree = CreateBuddyTreeControl(list);
    CreateTreeTip(list);
    list->AddBuddyButton = CreateChild(window, "BUTTON", "+Buddy", BS_PUSHBUTTON | WS_TABSTOP, layout[SLOT_ADD_BUDDY]);
    list->AddGroupButton = CreateChild(window, "BUTTON", "+Group", BS_PUSHBUTTON | WS_TABSTOP, layout[SLOT_ADD_GROUP]);
    list->SettingsButton = CreateChild(window, "BUTTON", "Settings", BS_PUSHBUTTON | WS_TABSTOP, layout[SLOT_SETTINGS]);
    for (HWND button : {list->AddBuddyButton, list->AddGroupButton, list->SettingsButton})
        if (button)
            list->PreviousButtonProc = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrA(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ListButtonProc)));

    for (int slot = 0; slot < SLOT_COUNT; ++slot)
        SendMessageA(SlotControl(list, static_cast<LayoutSlot>(slot)), WM_SETFONT,
                     reinterpret_cast<WPARAM>(ControlFont), TRUE);
    AttachTreeToModel(true);

    if (list->Full.Tree)
        list->Full.Refill();

    ShowWindow(window, SW_SHOWNORMAL);
}

void DestroyBuddyList()
{
    if (BuddyList *list = OpenList())
        EndDrag(list);
    AttachTreeToModel(false);
    // Destruction takes the children, the menu bar, every dialog the window owns and the record with it.
    if (BuddyListWindow && IsWindow(BuddyListWindow))
        DestroyWindow(BuddyListWindow);
    BuddyListWindow = nullptr;
}

static bool RunCommand(BuddyList *list, int id)
{
    switch (id) {
    case IDM_EXIT:
        DestroyBuddyList();
        return true;
    case IDM_ADD_BUDDY:
        ToggleAddBuddyDialog();
        return true;
    case IDM_ADD_GROUP:
        ToggleAddGroupDialog();
        return true;
    case IDM_CONFIG:
        ToggleSettingsDialog();
        return true;
    case IDM_MORE:
        ToggleMoreDialog();
        return true;
    case IDM_SEARCH_HISTORY:
        OpenSearchHistory();
        return true;
    case IDM_UNDO_DELETE:
        UndoDelete(list);
        return true;
    case IDM_TRANSFERS:
        ToggleTransferHistory(list->Window);
        return true;
    }
    return false;
}

static bool OnCommand(BuddyList *list, WPARAM wParam, LPARAM lParam)
{
    HWND sender = reinterpret_cast<HWND>(lParam);
    if (sender && sender == list->FilterBox && HIWORD(wParam) == EN_CHANGE) {
        OnFilterChanged(list);
        return true;
    }
    if (HIWORD(wParam) != 0)
        return false;
    if (!sender)
        return RunCommand(list, LOWORD(wParam));
    // The buttons all have child id 0: only the handle tells them apart.
    if (sender == list->AddBuddyButton)
        return RunCommand(list, IDM_ADD_BUDDY);
    if (sender == list->AddGroupButton)
        return RunCommand(list, IDM_ADD_GROUP);
    if (sender == list->SettingsButton)
        return RunCommand(list, IDM_CONFIG);
    return false;
}

// ---- Tree notifications ----

static LRESULT OnBeginLabelEdit(BuddyList *list, NMTVDISPINFOA *info)
{
    bool isGroup;
    LPARAM value;
    if (!list->Shown->Read(info->item.hItem, &isGroup, &value) || !isGroup)
        return TRUE;
    // The label carries the counts; only the name itself is edited.
    HWND edit = reinterpret_cast<HWND>(SendMessageA(list->Shown->Tree, TVM_GETEDITCONTROL, 0, 0));
    if (edit)
        SetWindowTextA(edit, reinterpret_cast<Group *>(value)->Name);
    return FALSE;
}

static LRESULT OnEndLabelEdit(BuddyList *list, NMTVDISPINFOA *info)
{
    const char *text = info->item.pszText;
    bool isGroup;
    LPARAM value;
    if (!text || !list->Shown->Read(info->item.hItem, &isGroup, &value) || !isGroup)
        return FALSE;
    switch (RenameGroup(reinterpret_cast<Group *>(value), text)) {
    case RENAME_TAKEN:
        MessageBoxA(list->Window, GROUP_NAME_TAKEN, "Sorry", MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    case RENAME_OUT_OF_MEMORY:
        return FALSE;
    case RENAME_DONE:
        break;
    }
    list->Shown->SortGroups();
    // Accepting would make the tree replace the label just set with the bare edited text, dropping the counts;
    // the rename is complete already, so the tree is told to keep what it now shows.
    return FALSE;
}

static void OnBeginDrag(BuddyList *list, NMTREEVIEWA *info)
{
    bool isGroup;
    LPARAM value;
    if (!list->Shown->Read(info->itemNew.hItem, &isGroup, &value) || isGroup)
        return;
    BeginDrag(list, info->itemNew.hItem, info->ptDrag, reinterpret_cast<Buddy *>(value));
}

static void OnItemExpanded(BuddyList *list, NMTREEVIEWA *info)
{
    bool isGroup;
    LPARAM value;
    if (!list->Shown->Read(info->itemNew.hItem, &isGroup, &value) || !isGroup)
        return;
    KeepExpansion(list, reinterpret_cast<Group *>(value));
}

// A buddy's status in words before its note, a group's counts: what the icons and the label only hint at. The
// list's own tip shows the same (TreeTips.cpp); this answers a tree that asks.
static void OnGetInfoTip(BuddyList *list, NMTVGETINFOTIPA *tip)
{
    bool isGroup;
    LPARAM value;
    if (!tip->pszText || tip->cchTextMax <= 0 || !list->Shown->Read(tip->hItem, &isGroup, &value))
        return;
    const std::string text = ItemTipText(isGroup, value);
    // The tree's buffer is small (about 1 KB); a long note is cut to it.
    size_t room = static_cast<size_t>(tip->cchTextMax) - 1;
    size_t length = std::min(text.size(), room);
    memcpy(tip->pszText, text.data(), length);
    tip->pszText[length] = 0;
}

// Only the shown tree's notices are the list's.
static bool OnTreeNotify(BuddyList *list, NMHDR *header, LRESULT *result)
{
    if (!list->Shown->Tree || header->hwndFrom != list->Shown->Tree)
        return false;
    switch (header->code) {
    case TVN_GETINFOTIPA:
        OnGetInfoTip(list, reinterpret_cast<NMTVGETINFOTIPA *>(header));
        *result = 0;
        return true;
    case TVN_BEGINLABELEDITA:
        *result = OnBeginLabelEdit(list, reinterpret_cast<NMTVDISPINFOA *>(header));
        return true;
    case TVN_ENDLABELEDITA:
        *result = OnEndLabelEdit(list, reinterpret_cast<NMTVDISPINFOA *>(header));
        return true;
    case TVN_BEGINDRAGA:
        OnBeginDrag(list, reinterpret_cast<NMTREEVIEWA *>(header));
        *result = 0;
        return true;
    case TVN_ITEMEXPANDEDA:
        OnItemExpanded(list, reinterpret_cast<NMTREEVIEWA *>(header));
        return false; // default processing follows
    }
    return false;
}

// ---- Window procedure ----

// The first of these messages comes while the window is being made, before it is tied to its record.
static void OnGetMinMaxInfo(HWND window, MINMAXINFO *info)
{
    const BuddyList *list = RecordOf<BuddyList>(window);
    const int dpi = list ? list->Dpi : DpiGet(window);
    info->ptMinTrackSize.x = DpiScale(dpi, MIN_TRACK_WIDTH);
    info->ptMinTrackSize.y = DpiScale(dpi, MIN_TRACK_HEIGHT);
}

// The trees go with the window: a drag over one ends, and the model stops telling them of changes.
static void ForgetWindow(BuddyList *list)
{
    EndDrag(list);
    AttachTreeToModel(false);
    if (BuddyListWindow == list->Window)
        BuddyListWindow = nullptr;
}

static void OnSize(BuddyList *list, WPARAM kind)
{
    if (kind == SIZE_RESTORED) {
        KeepBuddyListRect(list->Window);
        LayOutControls(list);
    } else if (kind == SIZE_MAXIMIZED) {
        LayOutControls(list);
    }
}

LRESULT CALLBACK BuddyListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The only message that comes before WM_NCCREATE, and the record's tie, needs none.
    if (message == WM_GETMINMAXINFO) {
        OnGetMinMaxInfo(window, reinterpret_cast<MINMAXINFO *>(lParam));
        return 0;
    }
    BuddyList *list = TiedRecord<BuddyList>(window, message, lParam);
    if (!list)
        return DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
    case WM_NCCREATE:
        list->Window = window;
        break;
    case WM_MOVE:
        if (IsIconic(window))
            return 0;
        KeepBuddyListRect(window);
        break;
    case WM_SIZE:
        if (wParam == SIZE_MINIMIZED || IsIconic(window))
            return 0;
        OnSize(list, wParam);
        break;
    case WM_COMMAND:
        if (OnCommand(list, wParam, lParam))
            return 0;
        break;
    case WM_INITMENUPOPUP:
        // Undo Delete is offered only while there is a delete to undo.
        EnableMenuItem(reinterpret_cast<HMENU>(wParam), IDM_UNDO_DELETE,
                       MF_BYCOMMAND | (CanUndoDelete() ? MF_ENABLED : MF_GRAYED));
        break;
    case WM_NOTIFY: {
        LRESULT result = 0;
        if (OnTreeNotify(list, reinterpret_cast<NMHDR *>(lParam), &result))
            return result;
        break;
    }
    case WM_TIMER:
        if (wParam == TREE_TIP_TIMER) {
            ShowTreeTip(list);
            return 0;
        }
        break;
    case WM_KEYDOWN:
        // Keys reach the window itself while none of its controls has the focus (just opened, or clicked on its
        // background). Focusing the tree on WM_SETFOCUS instead would take part in every click's focus change
        // and spoil the tree's own drag detection under Wine.
        if (OnListKey(list, window, wParam))
            return 0;
        break;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE)
            ForgetWindow(list);
        break;
    case WM_DESTROY:
        ForgetWindow(list);
        break;
    case WM_NCDESTROY:
        UntieRecord(window);
        delete list;
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
