// The buddy trees' window procedure: dragging buddies between groups, double-clicking a buddy, the buddy and group
// context menus with their commands, the keys of the selected item, and files dropped on a buddy.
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
#include "model/Deletions.h"
#include "model/Keeping.h"
#include "model/Model.h"
#include "res/resource.h"
#include "transfer/Transfer.h"

static const char DELETE_BUDDY_QUESTION[] = "Are you sure you want to delete user \"";
static const char DELETE_GROUP_QUESTION[] = "Delete group \"";
static const char BUDDY_BACK_ALREADY[] = "User already on list.";
static const char DELETE_GROUP_WARNING[] = "?\"  All users in group will also be deleted.";

// ---- Records ----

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

static void OnDragMove(BuddyList *list, int x, int y)
{
    ImageList_DragMove(x, y);
    BuddyTreeView &view = *list->Shown;
    HTREEITEM handle = view.ItemAt(x, y);
    bool isGroup;
    LPARAM value;
    if (!handle || !view.Read(handle, &isGroup, &value))
        return;
    // Only groups are drop targets: over a buddy, its group lights up.
    HTREEITEM target = isGroup ? handle : view.ItemOf(reinterpret_cast<Buddy *>(value)->Group);
    ImageList_DragShowNolock(FALSE);
    view.HighlightDrop(target);
    ImageList_DragShowNolock(TRUE);
}

void BeginDrag(BuddyList *list, HTREEITEM item, POINT at, Buddy *buddy)
{
    EndDrag(list);
    HWND tree = list->Shown->Tree;
    list->DragImages =
        reinterpret_cast<HIMAGELIST>(SendMessageA(tree, TVM_CREATEDRAGIMAGE, 0, reinterpret_cast<LPARAM>(item)));
    ImageList_BeginDrag(list->DragImages, 0, 0, 0);
    ImageList_DragEnter(tree, at.x, at.y);
    list->Dragged = buddy;
    ShowCursor(FALSE);
    SetCapture(tree);
}

void EndDrag(BuddyList *list)
{
    HIMAGELIST images = list->DragImages;
    if (!images)
        return;
    // Cleared first: releasing the capture sends WM_CAPTURECHANGED, which ends a drag too.
    list->DragImages = nullptr;
    list->Dragged = nullptr;
    HWND tree = list->Shown->Tree;
    ImageList_DragLeave(tree);
    ImageList_EndDrag();
    if (tree && GetCapture() == tree)
        ReleaseCapture();
    ShowCursor(TRUE);
    ImageList_Destroy(images);
    if (tree)
        list->Shown->ClearDropHighlight();
    // The sorts held back while the buddy was dragged.
    list->Shown->RunHeldSorts();
}

static void OnDrop(BuddyList *list)
{
    Buddy *buddy = list->Dragged;
    BuddyTreeView &view = *list->Shown;
    HTREEITEM target = view.DropTarget();
    bool isGroup;
    LPARAM value;
    // Polling removes the item of a buddy that goes offline while offline buddies are hidden; such a buddy stays.
    if (target && buddy && IsLiveBuddy(buddy) && view.ItemOf(buddy) && view.Read(target, &isGroup, &value) &&
        isGroup)
        MoveBuddy(buddy, reinterpret_cast<Group *>(value));
    EndDrag(list);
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
    KeepDeletedBuddy(buddy);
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
    case IDM_IGNORE_BUDDY:
        SetIgnored(buddy->Name, !IsIgnored(buddy->Name));
        RefreshItem(buddy);
        break;
    case IDM_ALERT_WHEN_ONLINE:
        SetAlertWhenOnline(buddy->Name, !AlertWhenOnline(buddy->Name));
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

static void ToggleGroup(BuddyTreeView &view, Group *group)
{
    SetGroupEnabled(group, !group->Enabled);
    view.ShowImage(group);
    view.SortGroups();
}

static void DeleteGroup(HWND tree, Group *group)
{
    char *question = JoinStrings({DELETE_GROUP_QUESTION, group->Name, DELETE_GROUP_WARNING});
    if (!question)
        return;
    int answer = MessageBoxA(tree, question, "Confirm", MB_YESNO | MB_ICONEXCLAMATION);
    free(question);
    if (answer != IDYES || !IsLiveGroup(group))
        return;
    KeepDeletedGroup(group);
    RemoveGroup(group);
}

void UndoDelete(BuddyList *list)
{
    Group *group;
    switch (UndoLastDelete(&group)) {
    case UNDO_NOTHING:
    case UNDO_OUT_OF_MEMORY:
        return;
    case UNDO_NAME_TAKEN:
        MessageBoxA(list->Window, BUDDY_BACK_ALREADY, "Sorry", MB_OK | MB_ICONEXCLAMATION);
        return;
    case UNDO_DONE:
        break;
    }
    // A group put back shows open or closed as it did; the online checks come to its buddies in their turn.
    list->Shown->Expand(group, list->Shown->ShowsOpen(group));
}

static void RunGroupCommand(BuddyTreeView &view, UINT command, Group *group)
{
    switch (command) {
    case IDM_ENABLE_GROUP:
        ToggleGroup(view, group);
        break;
    case IDM_EDIT_GROUP:
        view.EditLabel(group);
        break;
    case IDM_DELETE_GROUP:
        DeleteGroup(view.Tree, group);
        break;
    }
}

// ---- Dropped files ----

// Only a buddy takes a file; a drop on a group or on empty space offers nothing.
static void OnDropFiles(BuddyList *list, HDROP drop)
{
    POINT at;
    DragQueryPoint(drop, &at);
    bool isGroup;
    LPARAM value;
    if (!list->Shown->Read(list->Shown->ItemAt(at.x, at.y), &isGroup, &value) || isGroup) {
        DragFinish(drop);
        return;
    }
    OfferDroppedFiles(list->Window, reinterpret_cast<Buddy *>(value)->Name, drop);
}

// ---- Mouse ----

static void OnDoubleClick(BuddyList *list, int x, int y)
{
    bool isGroup;
    LPARAM value;
    if (!Connected || !list->Shown->Read(list->Shown->ItemAt(x, y), &isGroup, &value) || isGroup)
        return;
    OpenConversation(reinterpret_cast<Buddy *>(value)->Name);
}

// The item's context menu at a screen point; its command runs on the record if that is still there. The tree
// holds still while the menu is up. False when the item has no menu.
static bool ShowItemMenu(BuddyList *list, HTREEITEM handle, POINT at)
{
    HWND tree = list->Shown->Tree;
    bool isGroup;
    LPARAM value;
    if (!list->Shown->Read(handle, &isGroup, &value))
        return false;
    HMENU menu = GetSubMenu(ContextMenu, isGroup ? POPUP_GROUP : POPUP_BUDDY);
    if (!menu)
        return false;
    if (isGroup) {
        CheckMenuItem(menu, IDM_ENABLE_GROUP,
                      MF_BYCOMMAND | (reinterpret_cast<Group *>(value)->Enabled ? MF_CHECKED : MF_UNCHECKED));
    } else {
        CheckMenuItem(menu, IDM_IGNORE_BUDDY,
                      MF_BYCOMMAND | (IsIgnored(reinterpret_cast<Buddy *>(value)->Name) ? MF_CHECKED : MF_UNCHECKED));
        CheckMenuItem(menu, IDM_ALERT_WHEN_ONLINE,
                      MF_BYCOMMAND |
                          (AlertWhenOnline(reinterpret_cast<Buddy *>(value)->Name) ? MF_CHECKED : MF_UNCHECKED));
    }
    HoldTree(true);
    UINT command = TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD, at.x, at.y, 0, list->Window,
                                  nullptr);
    HoldTree(false);
    // The menu ran a modal loop: the list may have closed, or the record gone, meanwhile.
    if (!command || OpenList() != list || tree != list->Shown->Tree)
        return true;
    if (isGroup) {
        Group *group = reinterpret_cast<Group *>(value);
        if (IsLiveGroup(group) && list->Shown->ItemOf(group))
            RunGroupCommand(*list->Shown, command, group);
    } else {
        Buddy *buddy = reinterpret_cast<Buddy *>(value);
        if (IsLiveBuddy(buddy))
            RunBuddyCommand(tree, command, buddy);
    }
    return true;
}

// True when a menu was shown.
static bool OnRightButtonDown(BuddyList *list, int x, int y)
{
    HWND tree = list->Shown->Tree;
    HTREEITEM handle = list->Shown->ItemAt(x, y);
    if (!handle)
        return false;
    SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(handle));
    POINT at = {x, y};
    ClientToScreen(tree, &at);
    return ShowItemMenu(list, handle, at);
}

// ---- Keys ----

// Shift+F10 and the context-menu key: the selected item's menu, just below its label.
static void ShowSelectionMenu(BuddyList *list)
{
    HWND tree = list->Shown->Tree;
    HTREEITEM handle = list->Shown->Selected();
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
    ShowItemMenu(list, handle, at);
}

// The keys of the selected item, as the mouse and the menus offer them. True when the key was taken.
static bool OnItemKey(BuddyList *list, WPARAM key)
{
    if (key == VK_APPS || (key == VK_F10 && KeyIsDown(VK_SHIFT))) {
        ShowSelectionMenu(list);
        return true;
    }
    if (key != VK_RETURN && key != VK_DELETE && key != VK_F2)
        return false;
    BuddyTreeView &view = *list->Shown;
    HTREEITEM handle = view.Selected();
    bool isGroup;
    LPARAM value;
    if (!handle || !view.Read(handle, &isGroup, &value))
        return true;
    if (isGroup) {
        Group *group = reinterpret_cast<Group *>(value);
        // Enter toggles a group as a double-click does; TVM_EXPAND tells the list nothing, so Expanded is kept
        // here.
        if (key == VK_RETURN) {
            view.Toggle(group);
            KeepExpansion(list, group);
        } else if (key == VK_DELETE) {
            DeleteGroup(view.Tree, group);
        } else {
            view.EditLabel(group);
        }
        return true;
    }
    Buddy *buddy = reinterpret_cast<Buddy *>(value);
    if (key == VK_RETURN && Connected)
        OpenConversation(buddy->Name);
    else if (key == VK_DELETE)
        DeleteBuddy(view.Tree, buddy);
    return true;
}

// Keys are the tree's own while no drag is under way; during one, Esc ends it as before.
static bool OnTreeKeyDown(BuddyList *list, HWND tree, WPARAM key)
{
    if (list->DragImages)
        return false;
    return OnListKey(list, tree, key) || OnItemKey(list, key);
}

// What the tree's tip follows: the mouse over the items, and what puts the tip away (leaving, a click, a key, the
// wheel or the scroll bar, whatever the tree does with it).
static void FollowTipMouse(BuddyList *list, HWND tree, UINT message, LPARAM lParam)
{
    switch (message) {
    case WM_MOUSEMOVE:
        FollowMouseForTip(list, tree, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        break;
    case WM_MOUSELEAVE:
        list->WatchingLeave = false;
        HideTreeTip(list);
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_KEYDOWN:
    case WM_MOUSEWHEEL:
    case WM_VSCROLL:
    case WM_HSCROLL:
        HideTreeTip(list);
        break;
    }
}

// Taken before the control sees them: it would beep at Tab and Enter, and search its items for the characters.
// True when taken.
static bool TakeTreeKey(BuddyList *list, HWND tree, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KEYDOWN:
        return OnTreeKeyDown(list, tree, wParam);
    case WM_SYSKEYDOWN:
        // F10 is a system key: Shift+F10 comes this way. Alt with the other keys stays the system's.
        return wParam == VK_F10 && OnTreeKeyDown(list, tree, wParam);
    case WM_KEYUP:
        // Windows opens the menu a second time on the context-menu key's release otherwise.
        return wParam == VK_APPS;
    case WM_CHAR:
        return wParam == '\t' || wParam == '\r' || wParam == CONTROL_F_CHARACTER;
    case WM_CONTEXTMENU:
        // From the keyboard (no point): at the selected item; the mouse's menu comes with the button itself.
        if (lParam != -1)
            return false;
        ShowSelectionMenu(list);
        return true;
    }
    return false;
}

// The list's part once the control has handled a message of the mouse, the capture or the drag's keys; the
// control's result otherwise.
static LRESULT AfterTreeMessage(BuddyList *list, HWND tree, UINT message, WPARAM wParam, LPARAM lParam,
                                LRESULT result)
{
    int x = GET_X_LPARAM(lParam);
    int y = GET_Y_LPARAM(lParam);
    switch (message) {
    case WM_MOUSEMOVE:
        if (list->DragImages)
            OnDragMove(list, x, y);
        return 0;
    case WM_LBUTTONUP:
        if (list->DragImages)
            OnDrop(list);
        return 0;
    case WM_LBUTTONDBLCLK:
        OnDoubleClick(list, x, y);
        return Connected ? result : 0;
    case WM_RBUTTONDOWN:
        return OnRightButtonDown(list, x, y) ? 0 : result;
    // A drag that loses the mouse, or is called off, ends without moving anything.
    case WM_CAPTURECHANGED:
        if (list->DragImages && reinterpret_cast<HWND>(lParam) != tree)
            EndDrag(list);
        return result;
    case WM_KEYDOWN:
        if (list->DragImages && wParam == VK_ESCAPE)
            EndDrag(list);
        return result;
    case WM_DROPFILES:
        OnDropFiles(list, reinterpret_cast<HDROP>(wParam));
        return 0;
    }
    return result;
}

LRESULT CALLBACK BuddyTreeProc(HWND tree, UINT message, WPARAM wParam, LPARAM lParam)
{
    BuddyList *list = ListOfControl(tree);
    if (!list)
        return DefWindowProcA(tree, message, wParam, lParam);
    // The tree not shown (the full one behind the filter's, or the filter's while the filter is off) takes no
    // part in the list's keys and mouse.
    if (tree != list->Shown->Tree)
        return CallWindowProcA(list->PreviousTreeProc, tree, message, wParam, lParam);
    if (TakeTreeKey(list, tree, message, wParam, lParam))
        return 0;
    FollowTipMouse(list, tree, message, lParam);
    LRESULT result = CallWindowProcA(list->PreviousTreeProc, tree, message, wParam, lParam);
    return AfterTreeMessage(list, tree, message, wParam, lParam, result);
}
