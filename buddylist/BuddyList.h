// The buddy list window: its state, the shared tree resources and the operations other subsystems call.
#pragma once

#include <windows.h>
#include <commctrl.h>

// Null while the list is closed; every caller that touches tree items tests BuddyTree first.
extern HWND BuddyListWindow;
extern HWND BuddyTree;
extern WNDPROC PreviousTreeProc;



// At load: the status images from the module's folder.
void LoadBuddyListResources();
// At unload: closes the list (ending any drag) and releases what the list made and loaded.
void ReleaseBuddyList();

enum StatusImage { IMAGE_ONLINE = 0, IMAGE_OFFLINE = 1, IMAGE_GROUP_ENABLED = 2, IMAGE_GROUP_DISABLED = 3 };

// Inserts an item as every group and buddy item is inserted (bold, at the sorted place unless after says
// otherwise) under parent.
HTREEITEM InsertTreeItem(HTREEITEM parent, char *text, int image, int children, LPARAM record,
                         HTREEITEM after = TVI_SORT);
// Sorts parent's children with compare, SortByStatus as the sort parameter.
void SortTreeChildren(HTREEITEM parent, PFNTVCOMPARE compare);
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
// Installs the tree as the model's view, or removes it.
void AttachTreeToModel(bool attached);
// The tree's status-changed entry of the model's view: a buddy's new online status as its image, its place
// among its group's buddies and the group's counts; with offline buddies hidden, its item appears or goes.
void ShowBuddyStatus(struct Buddy *buddy);
