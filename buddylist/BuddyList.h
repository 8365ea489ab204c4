// The buddy list window: its state, the shared tree resources and the operations other subsystems call.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "base/Module.h"

// BuddyListWindow (base/Module.h) and the tree are null while the list is closed; every caller that touches tree
// items tests BuddyTree first.
extern HWND BuddyTree;
extern WNDPROC PreviousTreeProc;
// The "Find a buddy" box above the tree.
extern HWND FilterBox;



// At load: the status images from the module's folder.
void LoadBuddyListResources();
// At unload: closes the list (ending any drag) and releases what the list made and loaded.
void ReleaseBuddyList();

enum StatusImage { IMAGE_ONLINE = 0, IMAGE_OFFLINE = 1, IMAGE_GROUP_ENABLED = 2, IMAGE_GROUP_DISABLED = 3 };

// Inserts an item as every group and buddy item is inserted (bold, at the sorted place unless after says
// otherwise) under parent.
HTREEITEM InsertTreeItem(HTREEITEM parent, char *text, int image, int children, LPARAM record,
                         HTREEITEM after = TVI_SORT);
// Sorts parent's children with compare, SortByStatus (or byStatus) as the sort parameter. While the tree is held
// (a drag, a context menu) the sort waits for the hold to end, and an insert at the sorted place goes last.
void SortTreeChildren(HTREEITEM parent, PFNTVCOMPARE compare);
void SortTreeChildren(HTREEITEM parent, PFNTVCOMPARE compare, LPARAM byStatus);
// Deletes the item, with its children, from BuddyTree; a null item is left alone (the tree would delete them all).
void DeleteTreeItem(HTREEITEM item);
// True when the item of tree shows its children.
bool TreeItemExpanded(HWND tree, HTREEITEM item);
// A drag or a context menu is under way: items must stay where the user sees them.
bool TreeHeld();
// A context menu of the tree opens or has closed; the sorts that waited run when the last hold ends.
void HoldTree(bool held);
// Runs the sorts that waited for a hold, once it has ended.
void RunHeldSorts();
// Drawing off around inserts and sorts, then one repaint of the whole tree: Wine's tree pays for every insert
// into an expanded group in proportion to what it shows while it draws. Calls nest.
void BeginTreeChange();
void EndTreeChange();
// What the tree holds for an item: a group item has the children flag, and the value is the item's record. False
// when the tree has no such item.
bool ReadItem(HWND tree, HTREEITEM handle, bool *isGroup, LPARAM *value);

void CreateBuddyList();
void DestroyBuddyList();
void FillBuddyTree();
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

// Starts dragging buddy, whose item is item, from at in the tree's client area; a drag under way ends first.
void BeginDrag(HTREEITEM item, POINT at, struct Buddy *buddy);
// Ends a drag under way, with or without a move before: the image list freed, the capture released, the cursor
// shown again and the drop highlight cleared. Nothing when no drag is under way.
void EndDrag();
bool DragUnderWay();
// The filter: true while the box holds text. A buddy is shown when offline buddies are not hidden or it is
// online, and, while the filter is on, its name contains the box's text in any case.
bool FilterActive();
bool IsBuddyShown(const struct Buddy *buddy);
// While the filter is on a group is shown only when one of its buddies is, and expanded whatever its Expanded.
bool IsGroupShown(const struct Group *group);
// Makes the open tree show what the filter and the hiding of offline buddies say, inserting and deleting only
// the items that differ.
void ApplyFilter();
// The filter box's text has changed.
void OnFilterChanged();
// The box's keys: Esc empties it, Down goes to the first match, Tab on; made at the list's creation.
LRESULT CALLBACK FilterBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam);
void FocusFilterBox();
// A tree for the list window at the tree's place, with its font, images, tips and BuddyTreeProc.
HWND CreateBuddyTreeControl(HWND window);
// Moves the shown tree (and the other controls) to their places for the window's size.
void PlaceBuddyTree();
// The open tree was emptied and filled again: one kept hidden behind the filter's is no longer true.
void OnTreeRebuilt();
// The model lets go of a record: the hidden full tree must not take its item for another record later.
void ForgetHiddenItem(const struct Buddy *buddy);
void ForgetHiddenItem(const struct Group *group);
// Makes the box, empty, with its cue and keys; its handle is FilterBox.
HWND CreateFilterBox(HWND parent, int x, int y, int width, int height, HINSTANCE instance);
// Tab (Shift+Tab backwards) from one of the list's controls to the next: the box, the tree, the three buttons.
void MoveListFocus(HWND from, bool backwards);
// Ctrl+F and Tab, the list's own keys, from whichever control has the focus; true when taken.
bool OnListKey(HWND control, WPARAM key);

// Installs the tree as the model's view, or removes it.
void AttachTreeToModel(bool attached);
// The tree's status-changed entry of the model's view: a buddy's new online status as its image, its place
// among its group's buddies and the group's counts; with offline buddies hidden, its item appears or goes.
void ShowBuddyStatus(struct Buddy *buddy);
