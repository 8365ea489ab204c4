// The buddy list window: its record, the shared tree resources and the operations other subsystems call.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "base/Module.h"
#include "buddylist/TreeView.h"

// Names typed into the list's dialogs, and the text an item carries when it is moved, keep at most this many
// characters.
const int NAME_LIMIT = 49;

// The open list's record, in its window's user data from the window's first message to its last; BuddyListWindow
// (base/Module.h) is the only handle the rest of the module keeps.
struct BuddyList {
    HWND Window = nullptr;
    // The screen's DPI when the window was made: its layout's scale.
    int Dpi = 96;
    // Every group and buddy the settings show.
    BuddyTreeView Full;
    // While the filter is on, the full tree stays as it was, hidden, and this one shows the matches: Wine's tree
    // pays for every item it deletes in proportion to the items it holds, so emptying the full tree for a
    // filter and filling it again afterwards would cost a second and more with tens of thousands of buddies.
    // Made at the list's first filter and kept, hidden and empty, while the filter is off: making and destroying
    // a tree costs Wine a window of the X server each time (its tooltip).
    BuddyTreeView Matches;
    // The tree the user sees: Full, or Matches while the filter is on.
    BuddyTreeView *Shown = &Full;

    // The "Find a buddy" box above the tree, and what it holds.
    HWND FilterBox = nullptr;
    std::string FilterText;
    HWND AddBuddyButton = nullptr;
    HWND AddGroupButton = nullptr;
    HWND SettingsButton = nullptr;
    // Each kind of control is of one class: one previous procedure serves its kind.
    WNDPROC PreviousTreeProc = nullptr;
    WNDPROC PreviousButtonProc = nullptr;
    WNDPROC PreviousFilterBoxProc = nullptr;

    // The drag under way: its image list, null when there is none, and the buddy dragged.
    HIMAGELIST DragImages = nullptr;
    Buddy *Dragged = nullptr;
    // Context menus open on the tree.
    int Holds = 0;
    // A drag or a context menu is under way: items must stay where the user sees them.
    bool Held() const { return DragImages || Holds > 0; }

    // The tip for the item under the mouse (TreeTips.cpp): its tooltip, the item the mouse is on (null for
    // none), whether the tip shows, and whether the shown tree reports the mouse's leaving.
    HWND TreeTip = nullptr;
    HTREEITEM TipItem = nullptr;
    bool TipShown = false;
    bool WatchingLeave = false;

    // The tree that is not shown, when it has items to keep true; null otherwise.
    BuddyTreeView *Hidden();
};

// The list window's timer for the tree's tip: the mouse has rested on an item long enough.
const UINT_PTR TREE_TIP_TIMER = 0x7105;

// The tree's tip: a buddy's status in words before its note, a group's counts.
std::string ItemTipText(bool isGroup, LPARAM value);
// Made with the list window, which owns it and destroys it with itself.
void CreateTreeTip(BuddyList *list);
// The mouse moved over the shown tree (x, y in its client area): a tip for another item waits for it to rest.
void FollowMouseForTip(BuddyList *list, HWND tree, int x, int y);
// TREE_TIP_TIMER: the tip for the item still under the mouse.
void ShowTreeTip(BuddyList *list);
// The mouse left the tree, pressed a button, or the tree scrolls or takes a key: no tip until it rests again.
void HideTreeTip(BuddyList *list);

// The open list's record; null while the list is closed.
BuddyList *OpenList();
// The record of the list a control of it (the tree, the box, a button) belongs to.
BuddyList *ListOfControl(HWND control);

// At load: the status images from the module's folder.
void LoadBuddyListResources();
// The player was ignored or no longer is: a buddy of that name shows it in its icon.
void ShowIgnoredPlayer(const char *player);
// At unload: closes the list (ending any drag) and releases what the list made and loaded.
void ReleaseBuddyList();

// The item the shown tree has for the record; null when the list is closed or shows none.
HTREEITEM ShownItemOf(const Group *group);
HTREEITEM ShownItemOf(const Buddy *buddy);

// The record's icon and state bits as GroupImage, BuddyImage, GroupState and BuddyState (buddylist/TreeView.h)
// say now, in every tree of the open list; sorting again is the caller's.
void RefreshItem(const Group *group);
void RefreshItem(const Buddy *buddy);

// A context menu of the tree opens or has closed; the sorts that waited run when the last hold ends.
void HoldTree(bool held);

void CreateBuddyList();
void DestroyBuddyList();
// Empties the open tree and fills it again, so that a changed sort order or hiding shows. Nothing while the list is
// closed.
void RebuildBuddyTree();
int CALLBACK CompareBuddyItems(LPARAM a, LPARAM b, LPARAM byStatus);
int CALLBACK CompareGroupItems(LPARAM a, LPARAM b, LPARAM byStatus);
LRESULT CALLBACK BuddyListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK BuddyTreeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The Add Buddy dialog for a window other than the list (an IM window): owned by owner, with name in its name box.
// When the dialog is open already, wherever from, its name box only gets the focus.
void OpenAddBuddyDialog(HWND owner, const char *name);

// Starts dragging buddy, whose item is item, from at in the shown tree's client area; a drag under way ends first.
void BeginDrag(BuddyList *list, HTREEITEM item, POINT at, Buddy *buddy);
// Ends a drag under way, with or without a move before: the image list freed, the capture released, the cursor
// shown again and the drop highlight cleared. Nothing when no drag is under way.
void EndDrag(BuddyList *list);

// The filter of the open list: true while the box holds text (what the trees show by it: BuddyTreeView::Shows).
bool FilterActive();
// The user opened or closed the group's item in the shown tree: Expanded follows, unless the filter opened it.
void KeepExpansion(BuddyList *list, struct Group *group);
// The filter box's text has changed.
void OnFilterChanged(BuddyList *list);
// The box's keys: Esc empties it, Down goes to the first match, Tab on; made at the list's creation.
LRESULT CALLBACK FilterBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam);
void FocusFilterBox(BuddyList *list);
// A tree for the list window at the tree's place, with its font, images, tips and BuddyTreeProc.
HWND CreateBuddyTreeControl(BuddyList *list);
// Moves the shown tree (and the other controls) to their places for the window's size.
void PlaceBuddyTree(BuddyList *list);
// Makes the box, empty, with its cue and keys.
HWND CreateFilterBox(BuddyList *list, int x, int y, int width, int height);
// Tab (Shift+Tab backwards) from one of the list's controls to the next: the box, the tree, the three buttons.
void MoveListFocus(BuddyList *list, HWND from, bool backwards);
// Puts back the latest group or buddy deleted since the module started (Ctrl+Z, Undo Delete), or says why it
// cannot; nothing when there is none.
void UndoDelete(BuddyList *list);
// Ctrl+F and Tab, the list's own keys, from whichever control has the focus; true when taken.
bool OnListKey(BuddyList *list, HWND control, WPARAM key);

// A player's count of unread whispers has changed: their buddy's item, and its group's, show bold or not.
void ShowUnreadMark(const char *name);
// Installs the list's trees as the model's view, or removes them.
void AttachTreeToModel(bool attached);
