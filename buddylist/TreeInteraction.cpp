// The buddy tree's mouse: dragging buddies between groups, double-clicking a buddy, the buddy and group context
// menus with their commands, and files dropped on a buddy.
#include <windows.h>
#include <windowsx.h>
#include <commctrl.h>
#include <shellapi.h>
#include <stdlib.h>
#include <string.h>

#include "base/Controls.h"
#include "base/Module.h"
#include "base/Strings.h"
#include "buddylist/BuddyList.h"
#include "buddylist/Dialogs.h"
#include "chat/Chat.h"
#include "im/Im.h"
#include "model/GameLines.h"
#include "model/Model.h"
#include "res/resource.h"
#include "transfer/Transfer.h"

// The drag under way: its image list, null when there is none, and the buddy dragged.
static HIMAGELIST DragImages;
static Buddy *DraggedBuddy;

static const char DELETE_BUDDY_QUESTION[] = "Are you sure you want to delete user \"";
static const char DELETE_GROUP_QUESTION[] = "Delete group \"";
static const char DELETE_GROUP_WARNING[] = "?\"  All users in group will also be deleted.";

// ---- Items ----

static bool ItemAt(HWND tree, int x, int y, HTREEITEM *handle)
{
    TVHITTESTINFO hit = {};
    hit.pt = {x, y};
    *handle = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    return *handle != nullptr;
}

// After a modal loop (a menu, a message box, a file dialog) the record may be gone: the user can act in other
// windows meanwhile.
static bool IsLiveGroup(const Group *group)
{
    for (ListNode<Group> *node = Groups.Head; node; node = node->Next)
        if (node->Item == group)
            return true;
    return false;
}

static bool IsLiveBuddy(const Buddy *buddy)
{
    for (ListNode<Group> *groupNode = Groups.Head; groupNode; groupNode = groupNode->Next)
        for (ListNode<Buddy> *node = groupNode->Item->Buddies.Head; node; node = node->Next)
            if (node->Item == buddy)
                return true;
    return false;
}

// ---- Dragging ----

bool DragUnderWay()
{
    return DragImages != nullptr;
}

static void OnDragMove(HWND tree, int x, int y)
{
    ImageList_DragMove(x, y);
    HTREEITEM handle;
    bool isGroup;
    LPARAM value;
    if (!ItemAt(tree, x, y, &handle) || !ReadItem(tree, handle, &isGroup, &value))
        return;
    // Only groups are drop targets: over a buddy, its group lights up.
    HTREEITEM target = isGroup ? handle : reinterpret_cast<Buddy *>(value)->Group->TreeItem;
    ImageList_DragShowNolock(FALSE);
    SendMessageA(tree, TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(target));
    ImageList_DragShowNolock(TRUE);
}

// Wine's tree ignores a request to highlight no item while no item is selected, so the highlighted item also
// loses its state bit directly.
static void ClearDropHighlight(HWND tree)
{
    HTREEITEM highlighted = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_DROPHILITE, 0));
    SendMessageA(tree, TVM_SELECTITEM, TVGN_DROPHILITE, 0);
    if (!highlighted)
        return;
    TVITEMA item = {};
    item.mask = TVIF_HANDLE | TVIF_STATE;
    item.hItem = highlighted;
    item.stateMask = TVIS_DROPHILITED;
    item.state = 0;
    SendMessageA(tree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

void BeginDrag(HTREEITEM item, POINT at, Buddy *buddy)
{
    EndDrag();
    DragImages = reinterpret_cast<HIMAGELIST>(
        SendMessageA(BuddyTree, TVM_CREATEDRAGIMAGE, 0, reinterpret_cast<LPARAM>(item)));
    ImageList_BeginDrag(DragImages, 0, 0, 0);
    ImageList_DragEnter(BuddyTree, at.x, at.y);
    DraggedBuddy = buddy;
    ShowCursor(FALSE);
    SetCapture(BuddyTree);
}

void EndDrag()
{
    HIMAGELIST images = DragImages;
    if (!images)
        return;
    // Cleared first: releasing the capture sends WM_CAPTURECHANGED, which ends a drag too.
    DragImages = nullptr;
    DraggedBuddy = nullptr;
    ImageList_DragLeave(BuddyTree);
    ImageList_EndDrag();
    if (BuddyTree && GetCapture() == BuddyTree)
        ReleaseCapture();
    ShowCursor(TRUE);
    ImageList_Destroy(images);
    if (BuddyTree)
        ClearDropHighlight(BuddyTree);
    // The sorts held back while the buddy was dragged.
    RunHeldSorts();
}

static void OnDrop(HWND tree)
{
    Buddy *buddy = DraggedBuddy;
    HTREEITEM target = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_DROPHILITE, 0));
    bool isGroup;
    LPARAM value;
    // Polling removes the item of a buddy that goes offline while offline buddies are hidden; such a buddy stays.
    if (target && buddy && IsLiveBuddy(buddy) && buddy->TreeItem && ReadItem(tree, target, &isGroup, &value) &&
        isGroup)
        MoveBuddy(buddy, reinterpret_cast<Group *>(value));
    EndDrag();
}

// ---- Buddy commands ----

static void OpenConversation(const char *name)
{
    ShowImSession(FindOrOpenImSession(name));
}

static void DeleteBuddy(HWND tree, Buddy *buddy)
{
    char *question = JoinStrings({DELETE_BUDDY_QUESTION, buddy->Name, "?\""});
    if (!question)
        return;
    int answer = MessageBoxA(tree, question, "Confirm", MB_OKCANCEL | MB_ICONEXCLAMATION);
    free(question);
    if (answer != IDOK || !IsLiveBuddy(buddy))
        return;
    RemoveBuddy(buddy);
    PollStep();
}

static void RunBuddyCommand(HWND tree, UINT command, Buddy *buddy)
{
    switch (command) {
    case IDM_MESSAGE:
        if (Activated)
            OpenConversation(buddy->Name);
        break;
    case IDM_SEND_FILE: {
        // The file dialog is modal to the host window only; the buddy may be deleted while it is up.
        char *name = CopyString(buddy->Name);
        if (name)
            OfferFile(name);
        free(name);
        break;
    }
    case IDM_SUMMON_BUDDY:
        SendGameLine(SummonLine(buddy->Name));
        break;
    case IDM_JOIN_BUDDY:
        SendGameLine(JoinLine(buddy->Name));
        break;
    case IDM_EDIT_NOTE:
        OpenNoteDialog(buddy);
        break;
    case IDM_VIEW_HISTORY:
        ViewLog(BuddyListWindow, BuddyListWindow, buddy->Name);
        break;
    case IDM_DELETE_BUDDY:
        DeleteBuddy(tree, buddy);
        break;
    }
}

// ---- Group commands ----

static void ToggleGroup(HWND tree, Group *group)
{
    SetGroupEnabled(group, !group->Enabled);
    TVITEMA item = {};
    item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    item.hItem = group->TreeItem;
    item.iImage = item.iSelectedImage = group->Enabled ? IMAGE_GROUP_ENABLED : IMAGE_GROUP_DISABLED;
    SendMessageA(tree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    SortTreeChildren(TVI_ROOT, CompareGroupItems);
}

static void DeleteGroup(HWND tree, Group *group)
{
    char *question = JoinStrings({DELETE_GROUP_QUESTION, group->Name, DELETE_GROUP_WARNING});
    if (!question)
        return;
    int answer = MessageBoxA(tree, question, "Confirm", MB_YESNO | MB_ICONEXCLAMATION);
    free(question);
    if (answer == IDYES && IsLiveGroup(group))
        RemoveGroup(group);
}

static void RunGroupCommand(HWND tree, UINT command, Group *group)
{
    switch (command) {
    case IDM_ENABLE_GROUP:
        ToggleGroup(tree, group);
        break;
    case IDM_EDIT_GROUP:
        SendMessageA(tree, TVM_EDITLABELA, 0, reinterpret_cast<LPARAM>(group->TreeItem));
        break;
    case IDM_DELETE_GROUP:
        DeleteGroup(tree, group);
        break;
    }
}

// ---- Dropped files ----

// Only a buddy takes a file; a drop on a group or on empty space offers nothing.
static void OnDropFiles(HWND tree, HDROP drop)
{
    POINT at;
    DragQueryPoint(drop, &at);
    HTREEITEM handle;
    bool isGroup;
    LPARAM value;
    if (!ItemAt(tree, at.x, at.y, &handle) || !ReadItem(tree, handle, &isGroup, &value) || isGroup) {
        DragFinish(drop);
        return;
    }
    OfferDroppedFiles(BuddyListWindow, reinterpret_cast<Buddy *>(value)->Name, drop);
}

// ---- Mouse ----

static void OnDoubleClick(HWND tree, int x, int y)
{
    HTREEITEM handle;
    bool isGroup;
    LPARAM value;
    if (!Connected || !ItemAt(tree, x, y, &handle) || !ReadItem(tree, handle, &isGroup, &value) || isGroup)
        return;
    OpenConversation(reinterpret_cast<Buddy *>(value)->Name);
}

// The item's context menu at a screen point; its command runs on the record if that is still there. The tree
// holds still while the menu is up. False when the item has no menu.
static bool ShowItemMenu(HWND tree, HTREEITEM handle, POINT at)
{
    bool isGroup;
    LPARAM value;
    if (!ReadItem(tree, handle, &isGroup, &value))
        return false;
    HMENU menu = GetSubMenu(ContextMenu, isGroup ? POPUP_GROUP : POPUP_BUDDY);
    if (!menu)
        return false;
    if (isGroup)
        CheckMenuItem(menu, IDM_ENABLE_GROUP,
                      MF_BYCOMMAND | (reinterpret_cast<Group *>(value)->Enabled ? MF_CHECKED : MF_UNCHECKED));
    HoldTree(true);
    UINT command = TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD, at.x, at.y, 0, BuddyListWindow,
                                  nullptr);
    HoldTree(false);
    // The menu ran a modal loop: the list may have closed, or the record gone, meanwhile.
    if (!command || !BuddyTree || tree != BuddyTree)
        return true;
    if (isGroup) {
        Group *group = reinterpret_cast<Group *>(value);
        if (IsLiveGroup(group) && group->TreeItem)
            RunGroupCommand(tree, command, group);
    } else {
        Buddy *buddy = reinterpret_cast<Buddy *>(value);
        if (IsLiveBuddy(buddy))
            RunBuddyCommand(tree, command, buddy);
    }
    return true;
}

// True when a menu was shown.
static bool OnRightButtonDown(HWND tree, int x, int y)
{
    HTREEITEM handle;
    if (!ItemAt(tree, x, y, &handle))
        return false;
    SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(handle));
    POINT at = {x, y};
    ClientToScreen(tree, &at);
    return ShowItemMenu(tree, handle, at);
}

// ---- Keys ----

static HTREEITEM SelectedItem(HWND tree)
{
    return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
}

// Shift+F10 and the context-menu key: the selected item's menu, just below its label.
static void ShowSelectionMenu(HWND tree)
{
    HTREEITEM handle = SelectedItem(tree);
    if (!handle)
        return;
    SendMessageA(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(handle));
    // TVM_GETITEMRECT takes the item in the rectangle's first bytes.
    RECT label = {};
    memcpy(&label, &handle, sizeof handle);
    if (!SendMessageA(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&label)))
        return;
    POINT at = {label.left, label.bottom};
    ClientToScreen(tree, &at);
    ShowItemMenu(tree, handle, at);
}

// Enter toggles a group as a double-click does; TVM_EXPAND tells the list nothing, so Expanded is kept here.
static void ToggleExpansion(HWND tree, Group *group)
{
    SendMessageA(tree, TVM_EXPAND, TVE_TOGGLE, reinterpret_cast<LPARAM>(group->TreeItem));
    if (FilterActive())
        return;
    SetGroupExpanded(group, TreeItemExpanded(tree, group->TreeItem));
}

// The keys of the selected item, as the mouse and the menus offer them. True when the key was taken.
static bool OnItemKey(HWND tree, WPARAM key)
{
    if (key == VK_APPS || (key == VK_F10 && KeyIsDown(VK_SHIFT))) {
        ShowSelectionMenu(tree);
        return true;
    }
    if (key != VK_RETURN && key != VK_DELETE && key != VK_F2)
        return false;
    HTREEITEM handle = SelectedItem(tree);
    bool isGroup;
    LPARAM value;
    if (!handle || !ReadItem(tree, handle, &isGroup, &value))
        return true;
    if (isGroup) {
        Group *group = reinterpret_cast<Group *>(value);
        if (key == VK_RETURN)
            ToggleExpansion(tree, group);
        else if (key == VK_DELETE)
            DeleteGroup(tree, group);
        else
            SendMessageA(tree, TVM_EDITLABELA, 0, reinterpret_cast<LPARAM>(handle));
        return true;
    }
    Buddy *buddy = reinterpret_cast<Buddy *>(value);
    if (key == VK_RETURN && Connected)
        OpenConversation(buddy->Name);
    else if (key == VK_DELETE)
        DeleteBuddy(tree, buddy);
    return true;
}

// Keys are the tree's own while no drag is under way; during one, Esc ends it as before.
static bool OnTreeKeyDown(HWND tree, WPARAM key)
{
    if (DragImages)
        return false;
    return OnListKey(tree, key) || OnItemKey(tree, key);
}

LRESULT CALLBACK BuddyTreeProc(HWND tree, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Taken before the control sees them: it would beep at Tab and Enter, and search its items for the
    // characters.
    switch (message) {
    case WM_KEYDOWN:
        if (OnTreeKeyDown(tree, wParam))
            return 0;
        break;
    case WM_SYSKEYDOWN:
        // F10 is a system key: Shift+F10 comes this way. Alt with the other keys stays the system's.
        if (wParam == VK_F10 && OnTreeKeyDown(tree, wParam))
            return 0;
        break;
    case WM_KEYUP:
        // Windows opens the menu a second time on the context-menu key's release otherwise.
        if (wParam == VK_APPS)
            return 0;
        break;
    case WM_CHAR:
        if (wParam == '\t' || wParam == '\r' || wParam == 0x06)
            return 0;
        break;
    case WM_CONTEXTMENU:
        // From the keyboard (no point): at the selected item; the mouse's menu comes with the button itself.
        if (lParam == -1) {
            ShowSelectionMenu(tree);
            return 0;
        }
        break;
    }
    LRESULT result = CallWindowProcA(PreviousTreeProc, tree, message, wParam, lParam);
    int x = GET_X_LPARAM(lParam);
    int y = GET_Y_LPARAM(lParam);
    switch (message) {
    case WM_MOUSEMOVE:
        if (DragImages)
            OnDragMove(tree, x, y);
        return 0;
    case WM_LBUTTONUP:
        if (DragImages)
            OnDrop(tree);
        return 0;
    case WM_LBUTTONDBLCLK:
        OnDoubleClick(tree, x, y);
        return Connected ? result : 0;
    case WM_RBUTTONDOWN:
        return OnRightButtonDown(tree, x, y) ? 0 : result;
    // A drag that loses the mouse, or is called off, ends without moving anything.
    case WM_CAPTURECHANGED:
        if (DragImages && reinterpret_cast<HWND>(lParam) != tree)
            EndDrag();
        return result;
    case WM_KEYDOWN:
        if (DragImages && wParam == VK_ESCAPE)
            EndDrag();
        return result;
    case WM_DROPFILES:
        OnDropFiles(tree, reinterpret_cast<HDROP>(wParam));
        return 0;
    }
    return result;
}
