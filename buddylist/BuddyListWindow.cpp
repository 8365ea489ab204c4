// The buddy list window: creation and closing, layout, menu bar and buttons, filling and sorting the tree,
// and the tree notifications the window answers (group renaming, the start of a drag, expansion).
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/ControlFont.h"
#include "base/Module.h"
#include "buddylist/BuddyList.h"
#include "buddylist/Dialogs.h"
#include "buddylist/SearchHistory.h"
#include "buddylist/SettingsDialog.h"
#include "model/Model.h"
#include "model/Settings.h"
#include "res/resource.h"

HWND BuddyTree;
static HWND AddBuddyButton;
static HWND AddGroupButton;
static HWND SettingsButton;
static HMENU BuddyListMenu;
WNDPROC PreviousTreeProc;
static WNDPROC PreviousButtonProc;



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
// How wide an info tip grows before it wraps a long note.
const int TIP_WIDTH = 300;

void LoadBuddyListResources()
{
    char path[HOST_FOLDER_SIZE + 16];
    GetModuleFolder(path);
    strcat(path, "onoff.bmp");
    StatusImages = ImageList_LoadImageA(nullptr, path, 16, 0, CLR_NONE, IMAGE_BITMAP, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
}

void ReleaseBuddyList()
{
    if (BuddyListWindow)
        DestroyBuddyList();
    // The menu bar goes with its window; only one that is still unattached is ours to free.
    if (BuddyListMenu && IsMenu(BuddyListMenu))
        DestroyMenu(BuddyListMenu);
    BuddyListMenu = nullptr;
    if (StatusImages)
        ImageList_Destroy(StatusImages);
    StatusImages = nullptr;
}

// ---- Holds and redrawing ----

static int Holds;
static bool RootSortWaiting;
static std::vector<Group *> GroupSortsWaiting;
static int TreeChanges;

bool TreeHeld()
{
    return DragUnderWay() || Holds > 0;
}

void HoldTree(bool held)
{
    Holds += held ? 1 : -1;
    if (Holds < 0)
        Holds = 0;
    RunHeldSorts();
}

static void WaitToSort(HTREEITEM parent)
{
    if (parent == TVI_ROOT || !parent) {
        RootSortWaiting = true;
        return;
    }
    bool isGroup;
    LPARAM value;
    if (!ReadItem(BuddyTree, parent, &isGroup, &value) || !isGroup)
        return;
    Group *group = reinterpret_cast<Group *>(value);
    if (std::find(GroupSortsWaiting.begin(), GroupSortsWaiting.end(), group) == GroupSortsWaiting.end())
        GroupSortsWaiting.push_back(group);
}

// The groups waiting are looked for among the live ones: one may have been deleted during the hold.
void RunHeldSorts()
{
    if (TreeHeld() || !BuddyTree || (!RootSortWaiting && GroupSortsWaiting.empty()))
        return;
    std::vector<Group *> waiting;
    waiting.swap(GroupSortsWaiting);
    bool root = RootSortWaiting;
    RootSortWaiting = false;
    BeginTreeChange();
    for (ListNode<Group> *node = Groups.Head; node; node = node->Next)
        if (node->Item->TreeItem && std::find(waiting.begin(), waiting.end(), node->Item) != waiting.end())
            SortTreeChildren(node->Item->TreeItem, CompareBuddyItems);
    if (root)
        SortTreeChildren(TVI_ROOT, CompareGroupItems);
    EndTreeChange();
}

void BeginTreeChange()
{
    if (TreeChanges++ == 0 && BuddyTree)
        SendMessageA(BuddyTree, WM_SETREDRAW, FALSE, 0);
}

void EndTreeChange()
{
    if (TreeChanges == 0 || --TreeChanges > 0 || !BuddyTree)
        return;
    // Wine's tree brings its order and scroll bars up to date here, once for the whole change.
    SendMessageA(BuddyTree, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(BuddyTree, nullptr, TRUE);
}

// ---- Tree items ----

HTREEITEM InsertTreeItem(HTREEITEM parent, char *text, int image, int children, LPARAM record, HTREEITEM after)
{
    if (after == TVI_SORT && TreeHeld()) {
        after = TVI_LAST;
        WaitToSort(parent);
    }
    TVINSERTSTRUCTA insert = {};
    insert.hParent = parent;
    insert.hInsertAfter = after;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE | TVIF_PARAM | TVIF_CHILDREN;
    insert.item.state = TVIS_BOLD;
    insert.item.stateMask = TVIS_BOLD;
    insert.item.pszText = text;
    insert.item.iImage = image;
    insert.item.iSelectedImage = image;
    insert.item.cChildren = children;
    insert.item.lParam = record;
    return reinterpret_cast<HTREEITEM>(SendMessageA(BuddyTree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
}

void DeleteTreeItem(HTREEITEM item)
{
    if (item)
        SendMessageA(BuddyTree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item));
}

bool TreeItemExpanded(HWND tree, HTREEITEM item)
{
    return (SendMessageA(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_EXPANDED) & TVIS_EXPANDED) !=
           0;
}

void SortTreeChildren(HTREEITEM parent, PFNTVCOMPARE compare)
{
    SortTreeChildren(parent, compare, Settings.SortByStatus ? 1 : 0);
}

void SortTreeChildren(HTREEITEM parent, PFNTVCOMPARE compare, LPARAM byStatus)
{
    if (TreeHeld()) {
        WaitToSort(parent);
        return;
    }
    TVSORTCB sort = {};
    sort.hParent = parent;
    sort.lpfnCompare = compare;
    sort.lParam = byStatus;
    SendMessageA(BuddyTree, TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(&sort));
}

// Groups and buddies are told apart by what the tree itself holds.
bool ReadItem(HWND tree, HTREEITEM handle, bool *isGroup, LPARAM *value)
{
    TVITEMA item = {};
    item.mask = TVIF_HANDLE | TVIF_CHILDREN | TVIF_PARAM;
    item.hItem = handle;
    if (!SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)))
        return false;
    *isGroup = item.cChildren == 1;
    *value = item.lParam;
    return true;
}

// The tree's own bookkeeping sets the pace with many buddies: under Wine the control keeps its items in one array
// in the order they were made and searches it from the start for the parent of every insert and for every item
// it frees when it is destroyed. So the groups are made first, and each group's buddies are made in the order the
// sort callback gives them, which is the order the tree frees them in, so that each is found at once; they go in
// at the end rather than at a sorted place, which would compare with every sibling already there. The tree's
// sort then runs as always, over children already in order, and nothing is drawn until the whole tree stands.
// What no order avoids is the control closing the gap in that array after each item it frees.
void FillBuddyTree()
{
    if (!BuddyTree)
        return;
    BeginTreeChange();
    for (ListNode<Group> *groupNode = Groups.Head; groupNode; groupNode = groupNode->Next) {
        Group *group = groupNode->Item;
        for (ListNode<Buddy> *node = group->Buddies.Head; node; node = node->Next) {
            node->Item->TreeItem = nullptr;
            // Names from old data files may still be in game form; the stored name of every buddy shown is
            // mended for good.
            if (!Settings.HideOfflineBuddies || node->Item->Online)
                FromGameForm(node->Item->Name);
        }
        group->TreeItem = nullptr;
        if (!IsGroupShown(group))
            continue;
        char *label = GroupLabel(group);
        group->TreeItem = InsertTreeItem(TVI_ROOT, label, group->Enabled ? IMAGE_GROUP_ENABLED : IMAGE_GROUP_DISABLED, 1,
                                     reinterpret_cast<LPARAM>(group), TVI_LAST);
        free(label);
    }
    const LPARAM byStatus = Settings.SortByStatus ? 1 : 0;
    std::vector<Buddy *> shown;
    for (ListNode<Group> *groupNode = Groups.Head; groupNode; groupNode = groupNode->Next) {
        Group *group = groupNode->Item;
        if (!group->TreeItem)
            continue;
        shown.clear();
        for (ListNode<Buddy> *node = group->Buddies.Head; node; node = node->Next)
            if (IsBuddyShown(node->Item))
                shown.push_back(node->Item);
        std::stable_sort(shown.begin(), shown.end(), [byStatus](const Buddy *a, const Buddy *b) {
            return CompareBuddyItems(reinterpret_cast<LPARAM>(a), reinterpret_cast<LPARAM>(b), byStatus) < 0;
        });
        for (Buddy *buddy : shown)
            buddy->TreeItem = InsertTreeItem(group->TreeItem, buddy->Name, buddy->Online ? IMAGE_ONLINE : IMAGE_OFFLINE,
                                             0, reinterpret_cast<LPARAM>(buddy), TVI_LAST);
        SortTreeChildren(group->TreeItem, CompareBuddyItems);
        // While the filter is on its matches show open; the group's Expanded stays as it is.
        if (group->Expanded || FilterActive())
            SendMessageA(BuddyTree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(group->TreeItem));
    }
    SortTreeChildren(TVI_ROOT, CompareGroupItems);
    EndTreeChange();
}

static int Sign(int value)
{
    return (value > 0) - (value < 0);
}

int CALLBACK CompareBuddyItems(LPARAM a, LPARAM b, LPARAM byStatus)
{
    const Buddy *first = reinterpret_cast<const Buddy *>(a);
    const Buddy *second = reinterpret_cast<const Buddy *>(b);
    if (byStatus && !first->Online != !second->Online)
        return first->Online ? -1 : 1;
    return Sign(CompareNames(first->Name, second->Name));
}

int CALLBACK CompareGroupItems(LPARAM a, LPARAM b, LPARAM byStatus)
{
    const Group *first = reinterpret_cast<const Group *>(a);
    const Group *second = reinterpret_cast<const Group *>(b);
    if (byStatus && !first->Enabled != !second->Enabled)
        return first->Enabled ? -1 : 1;
    return Sign(CompareNames(first->Name, second->Name));
}

void RebuildBuddyTree()
{
    if (!BuddyTree)
        return;
    BeginTreeChange();
    SendMessageA(BuddyTree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    FillBuddyTree();
    EndTreeChange();
    OnTreeRebuilt();
}

// ---- Window ----

struct ControlRect {
    int X, Y, Width, Height;
};

// In the order Tab walks.
enum LayoutSlot { SLOT_FILTER, SLOT_TREE, SLOT_ADD_BUDDY, SLOT_ADD_GROUP, SLOT_SETTINGS, SLOT_COUNT };

static void ComputeLayout(int width, int height, ControlRect layout[SLOT_COUNT])
{
    // Both small buttons take half of what the margins leave; the shift keeps odd widths rounding down.
    int half = (width - 12) >> 1;
    layout[SLOT_FILTER] = {MARGIN, MARGIN, width - 10, FILTER_HEIGHT};
    layout[SLOT_TREE] = {MARGIN, MARGIN + FILTER_ROW, width - 10, height - 56 - FILTER_ROW};
    layout[SLOT_ADD_BUDDY] = {MARGIN, height - 46, half, BUTTON_HEIGHT};
    layout[SLOT_ADD_GROUP] = {half + 6, height - 46, half, BUTTON_HEIGHT};
    layout[SLOT_SETTINGS] = {MARGIN, height - 23, width - 10, BUTTON_HEIGHT};
}

static HWND *SlotControl(LayoutSlot slot)
{
    static HWND *const controls[SLOT_COUNT] = {&FilterBox, &BuddyTree, &AddBuddyButton, &AddGroupButton,
                                               &SettingsButton};
    return controls[slot];
}

void MoveListFocus(HWND from, bool backwards)
{
    int at = 0;
    while (at < SLOT_COUNT && *SlotControl(static_cast<LayoutSlot>(at)) != from)
        ++at;
    // From none of them (the window itself): Tab starts at the box, Shift+Tab at the last button.
    if (at == SLOT_COUNT)
        at = backwards ? 0 : SLOT_COUNT - 1;
    for (int step = 1; step <= SLOT_COUNT; ++step) {
        int next = ((at + (backwards ? -step : step)) % SLOT_COUNT + SLOT_COUNT) % SLOT_COUNT;
        HWND control = *SlotControl(static_cast<LayoutSlot>(next));
        if (control && IsWindowEnabled(control)) {
            if (control == FilterBox)
                FocusFilterBox();
            else
                SetFocus(control);
            return;
        }
    }
}

// The buttons take the list's Tab and Ctrl+F; the host's loop gives the list no dialog keys.
static LRESULT CALLBACK ListButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN && OnListKey(button, wParam))
        return 0;
    if (message == WM_CHAR && (wParam == '\t' || wParam == 0x06))
        return 0;
    return CallWindowProcA(PreviousButtonProc, button, message, wParam, lParam);
}

static void LayOutControls(HWND window)
{
    RECT client;
    GetClientRect(window, &client);
    ControlRect layout[SLOT_COUNT];
    ComputeLayout(client.right, client.bottom, layout);
    for (int slot = 0; slot < SLOT_COUNT; ++slot) {
        HWND control = *SlotControl(static_cast<LayoutSlot>(slot));
        if (control)
            MoveWindow(control, layout[slot].X, layout[slot].Y, layout[slot].Width, layout[slot].Height, TRUE);
    }
}

static HWND CreateChild(HWND parent, const char *className, const char *text, DWORD style, const ControlRect &rect)
{
    return CreateWindowExA(0, className, text, WS_CHILD | WS_VISIBLE | style, rect.X, rect.Y, rect.Width, rect.Height,
                           parent, nullptr, ModuleInstance, nullptr);
}

HWND CreateBuddyTreeControl(HWND window)
{
    RECT client;
    GetClientRect(window, &client);
    ControlRect layout[SLOT_COUNT];
    ComputeLayout(client.right, client.bottom, layout);
    HWND tree = CreateChild(window, WC_TREEVIEWA, "",
                            WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_EDITLABELS |
                                TVS_INFOTIP,
                            layout[SLOT_TREE]);
    if (!tree)
        return nullptr;
    SendMessageA(tree, WM_SETFONT, reinterpret_cast<WPARAM>(ControlFont), TRUE);
    // A long note wraps in its tip instead of running off the screen; line breaks in a tip need a width too.
    HWND tips = reinterpret_cast<HWND>(SendMessageA(tree, TVM_GETTOOLTIPS, 0, 0));
    if (tips)
        SendMessageA(tips, TTM_SETMAXTIPWIDTH, 0, TIP_WIDTH);
    SendMessageA(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(StatusImages));
    SendMessageA(tree, TVM_SETBKCOLOR, 0, RGB(255, 255, 255));
    // Every tree of the list is of one class: one previous procedure serves them all.
    PreviousTreeProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(BuddyTreeProc)));
    // A file dropped on a buddy is offered to that buddy.
    DragAcceptFiles(tree, TRUE);
    return tree;
}

void PlaceBuddyTree()
{
    if (BuddyListWindow)
        LayOutControls(BuddyListWindow);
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
    BuddyListMenu = LoadMenuA(ModuleInstance, MAKEINTRESOURCEA(IDM_BUDDY_LIST));
    const RECT &rect = BuddyListRect;
    // Topmost from the start: under Wine, making the window topmost once the tree (whose tooltip window the list
    // owns) exists leaves it an ordinary window.
    HWND window = CreateWindowExA(Settings.BuddyListOnTop ? WS_EX_TOPMOST : 0, BUDDY_LIST_CLASS, WINDOW_TITLE,
                                  WS_OVERLAPPEDWINDOW, rect.left, rect.top, rect.right - rect.left,
                                  rect.bottom - rect.top, nullptr, BuddyListMenu, ModuleInstance, nullptr);
    if (!window) {
        if (BuddyListMenu)
            DestroyMenu(BuddyListMenu);
        BuddyListMenu = nullptr;
        return;
    }
    BuddyListWindow = window;
    TreeChanges = 0;
    Holds = 0;
    RootSortWaiting = false;
    GroupSortsWaiting.clear();

    RECT client;
    GetClientRect(window, &client);
    ControlRect layout[SLOT_COUNT];
    ComputeLayout(client.right, client.bottom, layout);
    CreateFilterBox(window, layout[SLOT_FILTER].X, layout[SLOT_FILTER].Y, layout[SLOT_FILTER].Width,
                    layout[SLOT_FILTER].Height, ModuleInstance);
    BuddyTree = CreateBuddyTreeControl(window);
    AddBuddyButton = CreateChild(window, "BUTTON", "+Buddy", BS_PUSHBUTTON | WS_TABSTOP, layout[SLOT_ADD_BUDDY]);
    AddGroupButton = CreateChild(window, "BUTTON", "+Group", BS_PUSHBUTTON | WS_TABSTOP, layout[SLOT_ADD_GROUP]);
    SettingsButton = CreateChild(window, "BUTTON", "Settings", BS_PUSHBUTTON | WS_TABSTOP, layout[SLOT_SETTINGS]);
    // All three are buttons of one class: one previous procedure serves them.
    for (HWND button : {AddBuddyButton, AddGroupButton, SettingsButton})
        if (button)
            PreviousButtonProc = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrA(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ListButtonProc)));

    for (int slot = 0; slot < SLOT_COUNT; ++slot) {
        HWND control = *SlotControl(static_cast<LayoutSlot>(slot));
        SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(ControlFont), TRUE);
    }
    AttachTreeToModel(true);

    FillBuddyTree();

    ShowWindow(window, SW_SHOWNORMAL);
}

void DestroyBuddyList()
{
    EndDrag();
    AttachTreeToModel(false);
    // Destruction takes the children, the menu bar and every dialog the window owns with it.
    if (BuddyListWindow && IsWindow(BuddyListWindow))
        DestroyWindow(BuddyListWindow);
    BuddyListWindow = nullptr;
    BuddyTree = nullptr;
    FilterBox = nullptr;
    AddBuddyButton = nullptr;
    AddGroupButton = nullptr;
    SettingsButton = nullptr;
}

static bool RunCommand(int id)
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
    }
    return false;
}

static bool OnCommand(WPARAM wParam, LPARAM lParam)
{
    HWND sender = reinterpret_cast<HWND>(lParam);
    if (sender && sender == FilterBox && HIWORD(wParam) == EN_CHANGE) {
        OnFilterChanged();
        return true;
    }
    if (HIWORD(wParam) != 0)
        return false;
    if (!sender)
        return RunCommand(LOWORD(wParam));
    // The buttons all have child id 0: only the handle tells them apart.
    if (sender == AddBuddyButton)
        return RunCommand(IDM_ADD_BUDDY);
    if (sender == AddGroupButton)
        return RunCommand(IDM_ADD_GROUP);
    if (sender == SettingsButton)
        return RunCommand(IDM_CONFIG);
    return false;
}

// ---- Tree notifications ----

static LRESULT OnBeginLabelEdit(NMTVDISPINFOA *info)
{
    bool isGroup;
    LPARAM value;
    if (!ReadItem(BuddyTree, info->item.hItem, &isGroup, &value) || !isGroup)
        return TRUE;
    // The label carries the counts; only the name itself is edited.
    HWND edit = reinterpret_cast<HWND>(SendMessageA(BuddyTree, TVM_GETEDITCONTROL, 0, 0));
    if (edit)
        SetWindowTextA(edit, reinterpret_cast<Group *>(value)->Name);
    return FALSE;
}

static LRESULT OnEndLabelEdit(NMTVDISPINFOA *info)
{
    const char *text = info->item.pszText;
    bool isGroup;
    LPARAM value;
    if (!text || !ReadItem(BuddyTree, info->item.hItem, &isGroup, &value) || !isGroup)
        return FALSE;
    switch (RenameGroup(reinterpret_cast<Group *>(value), text)) {
    case RENAME_TAKEN:
        MessageBoxA(BuddyListWindow, GROUP_NAME_TAKEN, "Sorry", MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    case RENAME_OUT_OF_MEMORY:
        return FALSE;
    case RENAME_DONE:
        break;
    }
    SortTreeChildren(TVI_ROOT, CompareGroupItems);
    // Accepting would make the tree replace the label just set with the bare edited text, dropping the counts;
    // the rename is complete already, so the tree is told to keep what it now shows.
    return FALSE;
}

static void OnBeginDrag(NMTREEVIEWA *info)
{
    bool isGroup;
    LPARAM value;
    if (!ReadItem(BuddyTree, info->itemNew.hItem, &isGroup, &value) || isGroup)
        return;
    BeginDrag(info->itemNew.hItem, info->ptDrag, reinterpret_cast<Buddy *>(value));
}

static void OnItemExpanded(NMTREEVIEWA *info)
{
    bool isGroup;
    LPARAM value;
    if (!ReadItem(BuddyTree, info->itemNew.hItem, &isGroup, &value) || !isGroup)
        return;
    Group *group = reinterpret_cast<Group *>(value);
    // The filter opens the groups it shows; what the user sees then says nothing about Expanded.
    if (FilterActive())
        return;
    if (info->action & TVE_EXPAND)
        SetGroupExpanded(group, true);
    else if (info->action & TVE_COLLAPSE)
        SetGroupExpanded(group, false);
}

// A buddy's status in words before its note, a group's counts: what the icons and the label only hint at.
static void OnGetInfoTip(NMTVGETINFOTIPA *tip)
{
    bool isGroup;
    LPARAM value;
    if (!tip->pszText || tip->cchTextMax <= 0 || !ReadItem(BuddyTree, tip->hItem, &isGroup, &value))
        return;
    std::string text;
    if (isGroup) {
        const Group *group = reinterpret_cast<const Group *>(value);
        text = std::to_string(group->OnlineCount) + " of " + std::to_string(group->Buddies.Count) + " online";
    } else {
        const Buddy *buddy = reinterpret_cast<const Buddy *>(value);
        text = buddy->Online ? "Online" : "Offline";
        if (buddy->Note && *buddy->Note)
            text += std::string("\r\n") + buddy->Note;
    }
    // The tree's buffer is small (about 1 KB); a long note is cut to it.
    size_t room = static_cast<size_t>(tip->cchTextMax) - 1;
    size_t length = std::min(text.size(), room);
    memcpy(tip->pszText, text.data(), length);
    tip->pszText[length] = 0;
}

static bool OnTreeNotify(NMHDR *header, LRESULT *result)
{
    switch (header->code) {
    case TVN_GETINFOTIPA:
        OnGetInfoTip(reinterpret_cast<NMTVGETINFOTIPA *>(header));
        *result = 0;
        return true;
    case TVN_BEGINLABELEDITA:
        *result = OnBeginLabelEdit(reinterpret_cast<NMTVDISPINFOA *>(header));
        return true;
    case TVN_ENDLABELEDITA:
        *result = OnEndLabelEdit(reinterpret_cast<NMTVDISPINFOA *>(header));
        return true;
    case TVN_BEGINDRAGA:
        OnBeginDrag(reinterpret_cast<NMTREEVIEWA *>(header));
        *result = 0;
        return true;
    case TVN_ITEMEXPANDEDA:
        OnItemExpanded(reinterpret_cast<NMTREEVIEWA *>(header));
        return false; // default processing follows
    }
    return false;
}

// ---- Window procedure ----

static void OnGetMinMaxInfo(MINMAXINFO *info)
{
    info->ptMinTrackSize.x = MIN_TRACK_WIDTH;
    info->ptMinTrackSize.y = MIN_TRACK_HEIGHT;
}

// The tree goes with the window: a drag over it ends, and the model stops telling it of changes.
static void ForgetWindow()
{
    EndDrag();
    AttachTreeToModel(false);
    BuddyListWindow = nullptr;
    BuddyTree = nullptr;
    FilterBox = nullptr;
}

LRESULT CALLBACK BuddyListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_GETMINMAXINFO:
        OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO *>(lParam));
        return 0;
    case WM_MOVE:
        if (IsIconic(window))
            return 0;
        KeepBuddyListRect(window);
        break;
    case WM_SIZE:
        if (wParam == SIZE_MINIMIZED || IsIconic(window))
            return 0;
        if (wParam == SIZE_RESTORED) {
            KeepBuddyListRect(window);
            LayOutControls(window);
        } else if (wParam == SIZE_MAXIMIZED) {
            LayOutControls(window);
        }
        break;
    case WM_COMMAND:
        if (OnCommand(wParam, lParam))
            return 0;
        break;
    case WM_NOTIFY: {
        NMHDR *header = reinterpret_cast<NMHDR *>(lParam);
        LRESULT result = 0;
        if (BuddyTree && header->hwndFrom == BuddyTree && OnTreeNotify(header, &result))
            return result;
        break;
    }
    case WM_KEYDOWN:
        // Keys reach the window itself while none of its controls has the focus (just opened, or clicked on its
        // background). Focusing the tree on WM_SETFOCUS instead would take part in every click's focus change
        // and spoil the tree's own drag detection under Wine.
        if (OnListKey(window, wParam))
            return 0;
        break;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE)
            ForgetWindow();
        break;
    case WM_DESTROY:
        ForgetWindow();
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
