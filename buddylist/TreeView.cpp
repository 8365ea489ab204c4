// A tree control of the buddy list and its items: inserting, setting, deleting, sorting, filling from the model
// and bringing what it shows up to date.
#include "buddylist/TreeView.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "buddylist/BuddyList.h"
#include "buddylist/IgnoredAndSeen.h"
#include "im/Im.h"
#include "model/Keeping.h"
#include "model/Model.h"
#include "model/Names.h"
#include "model/Settings.h"

int GroupImage(const Group *group)
{
    return group->Enabled ? IMAGE_GROUP_ENABLED : IMAGE_GROUP_DISABLED;
}

int BuddyImage(const Buddy *buddy)
{
    if (IsIgnored(buddy->Name))
        return IMAGE_IGNORED;
    return buddy->Online ? IMAGE_ONLINE : IMAGE_OFFLINE;
}

// Bold marks unread whispers: a buddy's own, and a group's while any of its buddies has some.
UINT GroupState(const Group *group)
{
    if (!AnyUnreadWhispers())
        return 0;
    for (ListNode<Buddy> *node = group->Buddies.Head; node; node = node->Next)
        if (UnreadWhispers(node->Item->Name) > 0)
            return TVIS_BOLD;
    return 0;
}

UINT BuddyState(const Buddy *buddy)
{
    return UnreadWhispers(buddy->Name) > 0 ? TVIS_BOLD : 0;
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

// ---- What the tree shows ----

bool BuddyTreeView::Filtering() const
{
    return List && !List->FilterText.empty();
}

// A drag or a context menu of the list is under way: items stay where the user sees them.
bool BuddyTreeView::Held() const
{
    return List && List->Held();
}

bool BuddyTreeView::Shows(const Buddy *buddy) const
{
    if (Settings.HideOfflineBuddies && !buddy->Online)
        return false;
    return !Filtering() || NameContains(buddy->Name, List->FilterText.c_str());
}

bool BuddyTreeView::Shows(const Group *group) const
{
    if (!Filtering())
        return true;
    for (ListNode<Buddy> *node = group->Buddies.Head; node; node = node->Next)
        if (Shows(node->Item))
            return true;
    return false;
}

bool BuddyTreeView::ShowsOpen(const Group *group) const
{
    return group->Expanded || Filtering();
}

// ---- Asking ----

HTREEITEM BuddyTreeView::ItemOf(const Group *group) const
{
    auto found = GroupItems.find(group);
    return found != GroupItems.end() ? found->second.Item : nullptr;
}

HTREEITEM BuddyTreeView::ItemOf(const Buddy *buddy) const
{
    const BuddyEntry *found = BuddyItems.Find(buddy);
    return found ? found->Item : nullptr;
}

bool BuddyTreeView::Expanded(const Group *group) const
{
    HTREEITEM item = ItemOf(group);
    return item && (SendMessageA(Tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_EXPANDED) &
                    TVIS_EXPANDED) != 0;
}

// Groups and buddies are told apart by what the tree itself holds.
bool BuddyTreeView::Read(HTREEITEM handle, bool *isGroup, LPARAM *value) const
{
    if (!Tree || !handle)
        return false;
    TVITEMA item = {};
    item.mask = TVIF_HANDLE | TVIF_CHILDREN | TVIF_PARAM;
    item.hItem = handle;
    if (!SendMessageA(Tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)))
        return false;
    *isGroup = item.cChildren == 1;
    *value = item.lParam;
    return true;
}

HTREEITEM BuddyTreeView::ItemAt(int x, int y) const
{
    TVHITTESTINFO hit = {};
    hit.pt = {x, y};
    return reinterpret_cast<HTREEITEM>(SendMessageA(Tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
}

HTREEITEM BuddyTreeView::Selected() const
{
    return reinterpret_cast<HTREEITEM>(SendMessageA(Tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
}

HTREEITEM BuddyTreeView::DropTarget() const
{
    return reinterpret_cast<HTREEITEM>(SendMessageA(Tree, TVM_GETNEXTITEM, TVGN_DROPHILITE, 0));
}

// ---- Items ----

HTREEITEM BuddyTreeView::Insert(HTREEITEM parent, const char *text, int image, UINT state, int children,
                                LPARAM record, HTREEITEM after)
{
    TVINSERTSTRUCTA insert = {};
    insert.hParent = parent;
    insert.hInsertAfter = after;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE | TVIF_PARAM | TVIF_CHILDREN;
    insert.item.state = state;
    insert.item.stateMask = ITEM_STATE_MASK;
    insert.item.pszText = const_cast<char *>(text);
    insert.item.iImage = image;
    insert.item.iSelectedImage = image;
    insert.item.cChildren = children;
    insert.item.lParam = record;
    return reinterpret_cast<HTREEITEM>(SendMessageA(Tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
}

// A null item is left alone: the tree would delete them all.
void BuddyTreeView::Delete(HTREEITEM item)
{
    if (item)
        SendMessageA(Tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item));
}

void BuddyTreeView::SetItem(HTREEITEM handle, UINT mask, const char *text, int image, UINT state, UINT stateMask)
{
    if (!handle)
        return;
    TVITEMA item = {};
    item.mask = mask;
    item.hItem = handle;
    item.pszText = const_cast<char *>(text);
    item.iImage = item.iSelectedImage = image;
    item.state = state;
    item.stateMask = stateMask;
    SendMessageA(Tree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

void BuddyTreeView::Clear()
{
    SendMessageA(Tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    GroupItems.clear();
    BuddyItems.Clear();
    BuddySortsWaiting.clear();
    GroupSortWaiting = false;
}

void BuddyTreeView::AddGroup(Group *group)
{
    HTREEITEM after = TVI_SORT;
    if (Held()) {
        after = TVI_LAST;
        GroupSortWaiting = true;
    }
    HTREEITEM item =
        Insert(TVI_ROOT, group->Name, GroupImage(group), GroupState(group), 1, reinterpret_cast<LPARAM>(group), after);
    if (item)
        GroupItems[group] = {item, GroupImage(group), group->Name};
}

void BuddyTreeView::AddBuddy(Buddy *buddy)
{
    HTREEITEM parent = ItemOf(buddy->Group);
    if (!parent)
        return;
    HTREEITEM item = Insert(parent, buddy->Name, BuddyImage(buddy), BuddyState(buddy), 0,
                            reinterpret_cast<LPARAM>(buddy), TVI_LAST);
    if (item)
        BuddyItems.Put(buddy, {item, BuddyImage(buddy)});
}

void BuddyTreeView::Remove(const Buddy *buddy)
{
    const BuddyEntry *found = BuddyItems.Find(buddy);
    if (!found)
        return;
    Delete(found->Item);
    BuddyItems.Erase(buddy);
}

void BuddyTreeView::ForgetBuddiesOf(const Group *group)
{
    for (ListNode<Buddy> *node = group->Buddies.Head; node; node = node->Next)
        BuddyItems.Erase(node->Item);
}

// The group's item goes with its children; the map forgets them all.
void BuddyTreeView::Remove(const Group *group)
{
    auto found = GroupItems.find(group);
    if (found == GroupItems.end())
        return;
    Delete(found->second.Item);
    GroupItems.erase(found);
    ForgetBuddiesOf(group);
}

// Nothing between the look-up and the last use of found changes the map: the tree's notices of the delete and the
// insert reach the list window, which leaves them to the tree.
void BuddyTreeView::MoveBuddy(const Buddy *buddy)
{
    BuddyEntry *found = BuddyItems.Find(buddy);
    if (!found)
        return;
    HTREEITEM to = ItemOf(buddy->Group);
    if (!to) {
        // Moved into a group this tree does not show: the item must not stay behind under the old group.
        Remove(buddy);
        return;
    }
    char text[NAME_LIMIT + 1] = "";
    TVINSERTSTRUCTA insert = {};
    TVITEMA &item = insert.item;
    item.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE | TVIF_PARAM;
    item.hItem = found->Item;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    item.stateMask = 0xFFFFFFFF;
    SendMessageA(Tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    Delete(found->Item);

    insert.hParent = to;
    // Last: the caller's sort puts it in its place.
    insert.hInsertAfter = TVI_LAST;
    item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE | TVIF_PARAM | TVIF_CHILDREN;
    item.hItem = nullptr;
    item.pszText = text;
    item.stateMask = 0xFFFFFFFF;
    item.cChildren = 0;
    found->Item =
        reinterpret_cast<HTREEITEM>(SendMessageA(Tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
    found->Image = item.iImage;
    if (!found->Item)
        BuddyItems.Erase(buddy);
}

void BuddyTreeView::ShowLabel(const Group *group)
{
    auto found = GroupItems.find(group);
    if (found == GroupItems.end())
        return;
    char *label = GroupLabel(group);
    if (!label)
        return;
    SetItem(found->second.Item, TVIF_TEXT, label, 0, 0, 0);
    found->second.Label = label;
    free(label);
}

void BuddyTreeView::ShowImage(const Group *group)
{
    auto found = GroupItems.find(group);
    if (found == GroupItems.end())
        return;
    found->second.Image = GroupImage(group);
    SetItem(found->second.Item, TVIF_IMAGE | TVIF_SELECTEDIMAGE, nullptr, found->second.Image, 0, 0);
}

void BuddyTreeView::ShowImage(const Buddy *buddy)
{
    BuddyEntry *found = BuddyItems.Find(buddy);
    if (!found)
        return;
    found->Image = BuddyImage(buddy);
    SetItem(found->Item, TVIF_IMAGE | TVIF_SELECTEDIMAGE, nullptr, found->Image, 0, 0);
}

void BuddyTreeView::SetState(const Group *group, UINT state, UINT mask)
{
    SetItem(ItemOf(group), TVIF_HANDLE | TVIF_STATE, nullptr, 0, state, mask);
}

void BuddyTreeView::SetState(const Buddy *buddy, UINT state, UINT mask)
{
    SetItem(ItemOf(buddy), TVIF_HANDLE | TVIF_STATE, nullptr, 0, state, mask);
}

void BuddyTreeView::Refresh(const Group *group)
{
    ShowImage(group);
    SetState(group, GroupState(group), ITEM_STATE_MASK);
}

void BuddyTreeView::Refresh(const Buddy *buddy)
{
    ShowImage(buddy);
    SetState(buddy, BuddyState(buddy), ITEM_STATE_MASK);
}

void BuddyTreeView::Expand(const Group *group, bool expanded)
{
    if (HTREEITEM item = ItemOf(group))
        SendMessageA(Tree, TVM_EXPAND, expanded ? TVE_EXPAND : TVE_COLLAPSE, reinterpret_cast<LPARAM>(item));
}

void BuddyTreeView::Toggle(const Group *group)
{
    if (HTREEITEM item = ItemOf(group))
        SendMessageA(Tree, TVM_EXPAND, TVE_TOGGLE, reinterpret_cast<LPARAM>(item));
}

void BuddyTreeView::EditLabel(const Group *group)
{
    SendMessageA(Tree, TVM_EDITLABELA, 0, reinterpret_cast<LPARAM>(ItemOf(group)));
}

void BuddyTreeView::HighlightDrop(HTREEITEM item)
{
    SendMessageA(Tree, TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(item));
}

// Wine's tree ignores a request to highlight no item while no item is selected, so the highlighted item also
// loses its state bit directly.
void BuddyTreeView::ClearDropHighlight()
{
    HTREEITEM highlighted = DropTarget();
    HighlightDrop(nullptr);
    SetItem(highlighted, TVIF_HANDLE | TVIF_STATE, nullptr, 0, 0, TVIS_DROPHILITED);
}

// ---- Sorting ----

void BuddyTreeView::WaitToSort(const Group *group)
{
    if (!group) {
        GroupSortWaiting = true;
        return;
    }
    if (std::find(BuddySortsWaiting.begin(), BuddySortsWaiting.end(), group) == BuddySortsWaiting.end())
        BuddySortsWaiting.push_back(group);
}

void BuddyTreeView::Sort(HTREEITEM parent, PFNTVCOMPARE compare, bool byStatus)
{
    TVSORTCB sort = {};
    sort.hParent = parent;
    sort.lpfnCompare = compare;
    sort.lParam = byStatus ? 1 : 0;
    SendMessageA(Tree, TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(&sort));
}

void BuddyTreeView::SortBuddies(const Group *group)
{
    SortBuddies(group, Settings.SortByStatus != 0);
}

void BuddyTreeView::SortBuddies(const Group *group, bool byStatus)
{
    HTREEITEM item = ItemOf(group);
    if (!item)
        return;
    if (Held())
        WaitToSort(group);
    else
        Sort(item, CompareBuddyItems, byStatus);
}

void BuddyTreeView::SortGroups()
{
    if (Held())
        WaitToSort(nullptr);
    else
        Sort(TVI_ROOT, CompareGroupItems, Settings.SortByStatus != 0);
}

// The groups waiting are looked for among the live ones: one may have been deleted during the hold.
void BuddyTreeView::RunHeldSorts()
{
    if (Held() || !Tree || (!GroupSortWaiting && BuddySortsWaiting.empty()))
        return;
    std::vector<const Group *> waiting;
    waiting.swap(BuddySortsWaiting);
    bool groups = GroupSortWaiting;
    GroupSortWaiting = false;
    BeginChange();
    for (ListNode<Group> *node = Groups.Head; node; node = node->Next)
        if (std::find(waiting.begin(), waiting.end(), node->Item) != waiting.end())
            SortBuddies(node->Item);
    if (groups)
        SortGroups();
    EndChange();
}

// ---- Filling ----

void BuddyTreeView::BeginChange()
{
    if (Changes++ == 0 && Tree)
        SendMessageA(Tree, WM_SETREDRAW, FALSE, 0);
}

void BuddyTreeView::EndChange()
{
    if (Changes == 0 || --Changes > 0 || !Tree)
        return;
    // Wine's tree brings its order and scroll bars up to date here, once for the whole change.
    SendMessageA(Tree, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(Tree, nullptr, TRUE);
}

void BuddyTreeView::Refill()
{
    Stale = false;
    BeginChange();
    Clear();
    Fill();
    EndChange();
}

// The tree's own bookkeeping sets the pace with many buddies: under Wine the control keeps its items in one array
// in the order they were made and searches it from the start for the parent of every insert and for every item
// it frees when it is destroyed. So the groups are made first, and each group's buddies are made in the order the
// sort callback gives them, which is the order the tree frees them in, so that each is found at once; they go in
// at the end rather than at a sorted place, which would compare with every sibling already there. The tree's
// sort then runs as always, over children already in order, and nothing is drawn until the whole tree stands.
// What no order avoids is the control closing the gap in that array after each item it frees.
void BuddyTreeView::Fill()
{
    BeginChange();
    size_t buddies = 0;
    for (ListNode<Group> *groupNode = Groups.Head; groupNode; groupNode = groupNode->Next) {
        Group *group = groupNode->Item;
        buddies += group->Buddies.Count;
        for (ListNode<Buddy> *node = group->Buddies.Head; node; node = node->Next) {
            // Names from old data files may still be in game form; the stored name of every buddy shown is
            // mended for good.
            if (!Settings.HideOfflineBuddies || node->Item->Online)
                FromGameForm(node->Item->Name);
        }
        if (!Shows(group))
            continue;
        char *label = GroupLabel(group);
        HTREEITEM item = Insert(TVI_ROOT, label, GroupImage(group), GroupState(group), 1,
                                reinterpret_cast<LPARAM>(group), TVI_LAST);
        if (item)
            GroupItems[group] = {item, GroupImage(group), label ? label : ""};
        free(label);
    }
    BuddyItems.Reserve(buddies);
    const LPARAM byStatus = Settings.SortByStatus ? 1 : 0;
    std::vector<Buddy *> shown;
    for (ListNode<Group> *groupNode = Groups.Head; groupNode; groupNode = groupNode->Next) {
        Group *group = groupNode->Item;
        if (!ItemOf(group))
            continue;
        shown.clear();
        for (ListNode<Buddy> *node = group->Buddies.Head; node; node = node->Next)
            if (Shows(node->Item))
                shown.push_back(node->Item);
        std::stable_sort(shown.begin(), shown.end(), [byStatus](const Buddy *a, const Buddy *b) {
            return CompareBuddyItems(reinterpret_cast<LPARAM>(a), reinterpret_cast<LPARAM>(b), byStatus) < 0;
        });
        for (Buddy *buddy : shown)
            AddBuddy(buddy);
        SortBuddies(group);
        if (ShowsOpen(group))
            Expand(group, true);
    }
    SortGroups();
    EndChange();
}

// A shown group's item brought up to what the record says; true when it was added or given another label or
// icon, which can change the groups' order.
bool BuddyTreeView::SyncGroupItem(Group *group)
{
    auto kept = GroupItems.find(group);
    char *label = GroupLabel(group);
    const char *text = label ? label : group->Name;
    bool changed = true;
    if (kept == GroupItems.end()) {
        HTREEITEM item = Insert(TVI_ROOT, text, GroupImage(group), GroupState(group), 1,
                                reinterpret_cast<LPARAM>(group), TVI_LAST);
        if (item)
            GroupItems[group] = {item, GroupImage(group), text};
    } else if (!label || kept->second.Label != label || kept->second.Image != GroupImage(group)) {
        kept->second.Image = GroupImage(group);
        kept->second.Label = text;
        SetItem(kept->second.Item, TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, text, kept->second.Image, 0, 0);
    } else {
        changed = false;
    }
    free(label);
    return changed;
}

// The group's buddies' items: inserted for those now shown, deleted for those no longer, the icon set where it
// differs; the buddies sorted once when anything of their order changed.
void BuddyTreeView::SyncBuddyItems(Group *group)
{
    bool changed = false;
    for (ListNode<Buddy> *node = group->Buddies.Head; node; node = node->Next) {
        Buddy *buddy = node->Item;
        bool shown = Shows(buddy);
        const BuddyEntry *found = BuddyItems.Find(buddy);
        if (shown && !found) {
            FromGameForm(buddy->Name);
            AddBuddy(buddy);
            changed = true;
        } else if (!shown && found) {
            Delete(found->Item);
            BuddyItems.Erase(buddy);
        } else if (shown && found->Image != BuddyImage(buddy)) {
            ShowImage(buddy);
            changed = true;
        }
    }
    if (changed)
        SortBuddies(group);
}

// New items go last and each touched parent is sorted once, which costs the tree far less than an insert at the
// sorted place for each. Only what differs from what an item shows is set: each text Wine's tree is given is
// measured again.
void BuddyTreeView::Sync()
{
    if (Stale) {
        Refill();
        return;
    }
    BeginChange();
    bool groupsChanged = false;
    for (ListNode<Group> *groupNode = Groups.Head; groupNode; groupNode = groupNode->Next) {
        Group *group = groupNode->Item;
        if (!Shows(group)) {
            Remove(group);
            continue;
        }
        if (SyncGroupItem(group))
            groupsChanged = true;
        if (!ItemOf(group))
            continue;
        SyncBuddyItems(group);
        // The filter shows its matches open; the group's own Expanded comes back when the filter goes.
        bool expanded = ShowsOpen(group);
        if (expanded != Expanded(group))
            Expand(group, expanded);
    }
    if (groupsChanged)
        SortGroups();
    EndChange();
}
