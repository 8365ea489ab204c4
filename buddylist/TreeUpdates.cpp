// The buddy tree's side of the model's changes: items inserted, deleted and moved, and group labels kept true.
#include <windows.h>
#include <commctrl.h>
#include <stdlib.h>

#include "buddylist/BuddyList.h"
#include "model/Model.h"
#include "model/Settings.h"

// Dropped items keep at most this many characters of their text.
const int MOVED_TEXT_LIMIT = 49;

static void OnLabelChanged(Group *group)
{
    if (!group->TreeItem)
        return;
    char *label = GroupLabel(group);
    if (!label)
        return;
    TVITEMA item = {};
    item.mask = TVIF_TEXT;
    item.hItem = group->TreeItem;
    item.pszText = label;
    SendMessageA(BuddyTree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    free(label);
}

// A new item shows the true counts at once: a new group would otherwise read its bare name, and a group that
// gained a buddy its old count, until something else refreshed them.
static void OnGroupAdded(Group *group)
{
    group->TreeItem = InsertTreeItem(TVI_ROOT, group->Name, IMAGE_GROUP_ENABLED, 1, reinterpret_cast<LPARAM>(group));
    SortTreeChildren(TVI_ROOT, CompareGroupItems);
    RefreshGroupLabel(group);
}

static void OnBuddyAdded(Buddy *buddy)
{
    Group *group = buddy->Group;
    if (!group->TreeItem)
        return;
    if (IsBuddyShown(buddy)) {
        // Last, then sorted: an insert at the sorted place compares with every sibling in Wine's tree, and the
        // sort that follows puts the item in the same place.
        buddy->TreeItem = InsertTreeItem(group->TreeItem, buddy->Name, IMAGE_OFFLINE, 0, reinterpret_cast<LPARAM>(buddy),
                                         TVI_LAST);
        SortTreeChildren(group->TreeItem, CompareBuddyItems);
    }
    RefreshGroupLabel(group);
}

static void OnBuddyRemoved(Buddy *buddy, Group *from)
{
    if (from->TreeItem)
        RefreshGroupLabel(from);
    DeleteTreeItem(buddy->TreeItem);
    buddy->TreeItem = nullptr;
}

static void OnGroupRemoved(Group *group)
{
    for (ListNode<Buddy> *node = group->Buddies.Head; node; node = node->Next) {
        DeleteTreeItem(node->Item->TreeItem);
        node->Item->TreeItem = nullptr;
    }
    DeleteTreeItem(group->TreeItem);
    group->TreeItem = nullptr;
}

// The new item carries what the old one showed (text, images, every state bit), not what the record says.
static void OnBuddyMoved(Buddy *buddy, Group *from)
{
    Group *to = buddy->Group;
    if (buddy->TreeItem && to->TreeItem) {
        char text[MOVED_TEXT_LIMIT + 1] = "";
        TVINSERTSTRUCTA insert = {};
        TVITEMA &item = insert.item;
        item.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE | TVIF_PARAM;
        item.hItem = buddy->TreeItem;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        item.stateMask = 0xFFFFFFFF;
        SendMessageA(BuddyTree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        DeleteTreeItem(buddy->TreeItem);

        insert.hParent = to->TreeItem;
        // Last: the sort below puts it in its place.
        insert.hInsertAfter = TVI_LAST;
        item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE | TVIF_PARAM | TVIF_CHILDREN;
        item.hItem = nullptr;
        item.pszText = text;
        item.stateMask = 0xFFFFFFFF;
        item.cChildren = 0;
        buddy->TreeItem =
            reinterpret_cast<HTREEITEM>(SendMessageA(BuddyTree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
    } else if (buddy->TreeItem) {
        // Moved into a group the filter hides: the item must not stay behind under the old group.
        DeleteTreeItem(buddy->TreeItem);
        buddy->TreeItem = nullptr;
    }
    RefreshGroupLabel(from);
    RefreshGroupLabel(to);
    if (to->TreeItem)
        SortTreeChildren(to->TreeItem, CompareBuddyItems);
}

// Wine's tree pays for an insert into an expanded group in proportion to the items it shows, unless drawing is
// off; with drawing off, though, the whole tree is drawn again afterwards, which costs more than the control's own
// drawing of an image or label that changed. So drawing goes off only around inserts into an open group, and for
// everything while the filter is on, whose tree is brought back to what the filter says at the end of each change
// (a buddy coming online who does not match stays hidden, a group that gains a match shows).
class TreeChange {
public:
    explicit TreeChange(bool drawingOff) : DrawingOff(drawingOff || FilterActive())
    {
        if (DrawingOff)
            BeginTreeChange();
    }
    ~TreeChange()
    {
        if (FilterActive())
            ApplyFilter();
        if (DrawingOff)
            EndTreeChange();
    }

private:
    bool DrawingOff;
};

static bool ShowsChildren(const Group *group)
{
    return group->TreeItem && TreeItemExpanded(BuddyTree, group->TreeItem);
}

static void OnGroupAddedView(Group *group)
{
    TreeChange change(false);
    OnGroupAdded(group);
}

static void OnBuddyAddedView(Buddy *buddy)
{
    TreeChange change(ShowsChildren(buddy->Group));
    OnBuddyAdded(buddy);
}

static void OnBuddyRemovedView(Buddy *buddy, Group *from)
{
    ForgetHiddenItem(buddy);
    TreeChange change(false);
    OnBuddyRemoved(buddy, from);
}

// The group is still in Groups during this call, so the filter is not applied to the tree here: nothing else
// changes with it.
static void OnGroupRemovedView(Group *group)
{
    ForgetHiddenItem(group);
    OnGroupRemoved(group);
}

static void OnBuddyMovedView(Buddy *buddy, Group *from)
{
    TreeChange change(ShowsChildren(buddy->Group));
    OnBuddyMoved(buddy, from);
}

// With offline buddies hidden a buddy coming online is an insert; otherwise only its image and place change.
static void OnStatusChangedView(Buddy *buddy)
{
    TreeChange change(Settings.HideOfflineBuddies && ShowsChildren(buddy->Group));
    ShowBuddyStatus(buddy);
}

static const ModelView TREE_VIEW = {OnGroupAddedView, OnBuddyAddedView,   OnBuddyRemovedView, OnGroupRemovedView,
                                    OnBuddyMovedView, OnLabelChanged, OnStatusChangedView};

void AttachTreeToModel(bool attached)
{
    SetModelView(attached ? &TREE_VIEW : nullptr);
}
