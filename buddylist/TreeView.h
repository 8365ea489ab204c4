// One tree control of the buddy list and the items it shows for groups and buddies: the only code that inserts,
// changes, deletes, sorts and asks about those items.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "buddylist/RecordMap.h"

struct Group;
struct Buddy;

// The first four come from onoff.bmp; IMAGE_IGNORED, an ignored buddy's whatever its status, is made from
// IMAGE_OFFLINE at load (AddIgnoredImage).
enum StatusImage {
    IMAGE_ONLINE = 0,
    IMAGE_OFFLINE = 1,
    IMAGE_GROUP_ENABLED = 2,
    IMAGE_GROUP_DISABLED = 3,
    IMAGE_IGNORED = 4,
};
// The icon an item shows for its record.
int GroupImage(const Group *group);
int BuddyImage(const Buddy *buddy);
// The state bits (TVIS_*, under ITEM_STATE_MASK) an item shows for its record: bold for a buddy with unread
// whispers and for a group while any of its buddies has some.
const UINT ITEM_STATE_MASK = TVIS_BOLD;
UINT GroupState(const Group *group);
UINT BuddyState(const Buddy *buddy);

// Records are the maps' keys: a record's entry goes when the model lets go of the record (Remove), so that a new
// record at a freed one's address never finds the old item.
class BuddyTreeView {
public:
    HWND Tree = nullptr;
    // The list the tree belongs to: its filter's text says what the tree shows, and its holds when it may sort.
    const struct BuddyList *List = nullptr;

    // ---- What the tree shows ----
    // The list's filter is on: it holds text.
    bool Filtering() const;
    // A buddy when offline buddies are not hidden or it is online, and, while the filter is on, its name contains
    // the filter's text in any case; a group while the filter is off or one of its buddies is shown; a group
    // open when its Expanded says so, and whatever it says while the filter is on.
    bool Shows(const Buddy *buddy) const;
    bool Shows(const Group *group) const;
    bool ShowsOpen(const Group *group) const;

    // ---- Asking ----
    // The item that shows the record, null when this tree shows none.
    HTREEITEM ItemOf(const Group *group) const;
    HTREEITEM ItemOf(const Buddy *buddy) const;
    // True when the group's item shows its children.
    bool Expanded(const Group *group) const;
    // What the tree holds for an item: a group item has the children flag, and the value is the item's record.
    // False when the tree has no such item.
    bool Read(HTREEITEM item, bool *isGroup, LPARAM *value) const;
    // The item under a point of the tree's client area, and the item selected; null for none.
    HTREEITEM ItemAt(int x, int y) const;
    HTREEITEM Selected() const;
    HTREEITEM DropTarget() const;

    // ---- Filling ----
    // Drawing off around inserts and sorts, then one repaint of the whole tree: Wine's tree pays for every insert
    // into an expanded group in proportion to what it shows while it draws. Calls nest.
    void BeginChange();
    void EndChange();
    // Empties the tree and fills it with what it shows.
    void Refill();
    // Deletes every item.
    void Clear();
    // Brings the tree up to what it shows and what the records say, inserting, deleting and setting
    // only what differs; a tree marked stale is filled afresh instead.
    void Sync();
    // Emptied and filled again in the model's order while another tree was shown: the next Sync fills it afresh.
    bool Stale = false;

    // ---- Changing ----
    // A new group's item with its bare name, at the sorted place (last while the tree is held).
    void AddGroup(Group *group);
    // The buddy's item, last under its group's item, which must exist; sorting is the caller's.
    void AddBuddy(Buddy *buddy);
    // The record's item goes, a group's with its buddies' items. Nothing when this tree shows none.
    void Remove(const Buddy *buddy);
    void Remove(const Group *group);
    // The buddy's item taken to its new group's item, carrying what it showed (text, image, every state bit);
    // deleted when the new group shows no item.
    void MoveBuddy(const Buddy *buddy);
    // The group's label (GroupLabel), the record's icon, and state bits (TVIS_*) under mask.
    void ShowLabel(const Group *group);
    void ShowImage(const Group *group);
    void ShowImage(const Buddy *buddy);
    void SetState(const Group *group, UINT state, UINT mask);
    void SetState(const Buddy *buddy, UINT state, UINT mask);
    // The icon and state bits as GroupImage, BuddyImage, GroupState and BuddyState say now.
    void Refresh(const Group *group);
    void Refresh(const Buddy *buddy);
    // Opens or closes the group's item, or toggles it.
    void Expand(const Group *group, bool expanded);
    void Toggle(const Group *group);
    // The group's label in the tree's edit box.
    void EditLabel(const Group *group);
    // Lights up the item as a drop target, or none.
    void HighlightDrop(HTREEITEM item);
    void ClearDropHighlight();

    // ---- Sorting ----
    // The group's buddies or the groups, with Settings.SortByStatus (or byStatus) as the sort parameter. While the
    // list is held (a drag, a context menu) the sort waits for the hold to end.
    void SortBuddies(const Group *group);
    void SortBuddies(const Group *group, bool byStatus);
    void SortGroups();
    // Runs the sorts that waited for a hold, once it has ended.
    void RunHeldSorts();

private:
    struct GroupEntry {
        HTREEITEM Item;
        int Image;
        std::string Label;
    };
    struct BuddyEntry {
        HTREEITEM Item;
        int Image;
    };
    std::unordered_map<const Group *, GroupEntry> GroupItems;
    RecordMap<BuddyEntry> BuddyItems;
    int Changes = 0;
    bool GroupSortWaiting = false;
    std::vector<const Group *> BuddySortsWaiting;

    HTREEITEM Insert(HTREEITEM parent, const char *text, int image, UINT state, int children, LPARAM record,
                     HTREEITEM after);
    void Delete(HTREEITEM item);
    void SetItem(HTREEITEM item, UINT mask, const char *text, int image, UINT state, UINT stateMask);
    void Sort(HTREEITEM parent, PFNTVCOMPARE compare, bool byStatus);
    void WaitToSort(const Group *group);
    bool Held() const;
    void Fill();
    bool SyncGroupItem(Group *group);
    void SyncBuddyItems(Group *group);
    void ForgetBuddiesOf(const Group *group);
};
