// The buddy trees' side of the model's changes: items inserted, deleted, moved and given their status, and group
// labels kept true. The shown tree follows every change; the hidden full tree lets go of removed records and moved
// buddies at once and catches up with the rest when it is shown again.
#include <windows.h>
#include <commctrl.h>

#include <stdlib.h>

#include "base/Strings.h"
#include "buddylist/BuddyList.h"
#include "model/Model.h"
#include "model/Settings.h"

// A new item shows the true counts at once: a new group would otherwise read its bare name, and a group that
// gained a buddy its old count, until something else refreshed them.
static void OnGroupAdded(BuddyTreeView &view, Group *group)
{
    view.AddGroup(group);
    view.SortGroups();
    RefreshGroupLabel(group);
}

static void OnBuddyAdded(BuddyTreeView &view, Buddy *buddy)
{
    Group *group = buddy->Group;
    if (!view.ItemOf(group))
        return;
    if (view.Shows(buddy)) {
        // Last, then sorted: an insert at the sorted place compares with every sibling in Wine's tree, and the
        // sort that follows puts the item in the same place.
        view.AddBuddy(buddy);
        view.SortBuddies(group);
    }
    RefreshGroupLabel(group);
}

static void OnBuddyRemoved(BuddyTreeView &view, Buddy *buddy, Group *from)
{
    if (view.ItemOf(from))
        RefreshGroupLabel(from);
    view.Remove(buddy);
}

static void OnBuddyMoved(BuddyTreeView &view, Buddy *buddy, Group *from)
{
    Group *to = buddy->Group;
    view.MoveBuddy(buddy);
    RefreshGroupLabel(from);
    RefreshGroupLabel(to);
    view.SortBuddies(to);
}

// Hidden buddies (offline ones while they are hidden, those the filter leaves out) come and go with their status;
// the others only change their image and place. The group's counts follow.
static void OnStatusChanged(BuddyTreeView &view, Buddy *buddy)
{
    Group *group = buddy->Group;
    if (!view.ItemOf(group))
        return;
    if (Settings.HideOfflineBuddies || view.Filtering()) {
        if (!view.Shows(buddy)) {
            view.Remove(buddy);
        } else if (!view.ItemOf(buddy)) {
            view.AddBuddy(buddy);
            // With offline buddies hidden only online ones are shown, so the status has nothing to order.
            view.SortBuddies(group, !Settings.HideOfflineBuddies && Settings.SortByStatus);
        } else {
            view.ShowImage(buddy);
            if (!Settings.HideOfflineBuddies)
                view.SortBuddies(group);
        }
    } else if (view.ItemOf(buddy)) {
        view.ShowImage(buddy);
        view.SortBuddies(group);
    }
    RefreshGroupLabel(group);
}

// Wine's tree pays for an insert into an expanded group in proportion to the items it shows, unless drawing is
// off; with drawing off, though, the whole tree is drawn again afterwards, which costs more than the control's own
// drawing of an image or label that changed. So drawing goes off only around inserts into an open group, and for
// everything while the filter is on, whose tree is brought back to what the filter says at the end of each change
// (a buddy coming online who does not match stays hidden, a group that gains a match shows).
class TreeChange {
public:
    TreeChange(BuddyTreeView &view, bool drawingOff) : View(view), DrawingOff(drawingOff || FilterActive())
    {
        if (DrawingOff)
            View.BeginChange();
    }
    ~TreeChange()
    {
        if (FilterActive())
            View.Sync();
        if (DrawingOff)
            View.EndChange();
    }

private:
    BuddyTreeView &View;
    bool DrawingOff;
};

static BuddyTreeView *ShownView()
{
    BuddyList *list = OpenList();
    return list && list->Shown->Tree ? list->Shown : nullptr;
}

static BuddyTreeView *HiddenView()
{
    BuddyList *list = OpenList();
    return list ? list->Hidden() : nullptr;
}

static void OnGroupAddedView(Group *group)
{
    if (BuddyTreeView *view = ShownView()) {
        TreeChange change(*view, false);
        OnGroupAdded(*view, group);
    }
}

static void OnBuddyAddedView(Buddy *buddy)
{
    if (BuddyTreeView *view = ShownView()) {
        TreeChange change(*view, view->Expanded(buddy->Group));
        OnBuddyAdded(*view, buddy);
    }
}

// The hidden tree lets go at once: a new record may come to have a freed one's address.
static void OnBuddyRemovedView(Buddy *buddy, Group *from)
{
    if (BuddyTreeView *hidden = HiddenView())
        hidden->Remove(buddy);
    if (BuddyTreeView *view = ShownView()) {
        TreeChange change(*view, false);
        OnBuddyRemoved(*view, buddy, from);
    }
}

// The group is still in Groups during this call, so the filter is not applied to the tree here: nothing else
// changes with it.
static void OnGroupRemovedView(Group *group)
{
    if (BuddyTreeView *hidden = HiddenView())
        hidden->Remove(group);
    if (BuddyTreeView *view = ShownView())
        view->Remove(group);
}

// The hidden tree's item is left under the old group no longer: the buddy is put under its new one when that tree
// is shown again.
static void OnBuddyMovedView(Buddy *buddy, Group *from)
{
    if (BuddyTreeView *hidden = HiddenView())
        hidden->Remove(buddy);
    if (BuddyTreeView *view = ShownView()) {
        TreeChange change(*view, view->Expanded(buddy->Group));
        OnBuddyMoved(*view, buddy, from);
    }
}

static void OnLabelChangedView(Group *group)
{
    if (BuddyTreeView *view = ShownView())
        view->ShowLabel(group);
}

// With offline buddies hidden a buddy coming online is an insert; otherwise only its image and place change.
static void OnStatusChangedView(Buddy *buddy)
{
    if (BuddyTreeView *view = ShownView()) {
        TreeChange change(*view, Settings.HideOfflineBuddies && view->Expanded(buddy->Group));
        OnStatusChanged(*view, buddy);
    }
}

static const ModelView TREE_VIEW = {OnGroupAddedView, OnBuddyAddedView,   OnBuddyRemovedView, OnGroupRemovedView,
                                    OnBuddyMovedView, OnLabelChangedView, OnStatusChangedView};

void ShowUnreadMark(const char *name)
{
    char *stored = CopyString(name);
    if (!stored)
        return;
    FromGameForm(stored);
    Buddy *buddy = FindBuddy(stored);
    free(stored);
    if (!buddy)
        return;
    RefreshItem(buddy);
    RefreshItem(buddy->Group);
}

void AttachTreeToModel(bool attached)
{
    SetModelView(attached ? &TREE_VIEW : nullptr);
}
