// A buddy's change of online status as the open buddy tree shows it.
#include "buddylist/BuddyList.h"
#include "model/Model.h"
#include "model/Settings.h"

namespace {

void SortBuddies(Group *group, LPARAM byStatus)
{
    TVSORTCB sort = {};
    sort.hParent = group->TreeItem;
    sort.lpfnCompare = CompareBuddyItems;
    sort.lParam = byStatus;
    SendMessageA(BuddyTree, TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(&sort));
}

void SetBuddyImage(Buddy *buddy)
{
    TVITEMA item = {};
    item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    item.hItem = buddy->TreeItem;
    item.iImage = item.iSelectedImage = buddy->Online ? IMAGE_ONLINE : IMAGE_OFFLINE;
    SendMessageA(BuddyTree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

} // namespace

void ShowBuddyStatus(Buddy *buddy)
{
    Group *group = buddy->Group;
    if (!BuddyTree || !group->TreeItem)
        return;
    if (Settings.HideOfflineBuddies) {
        if (!buddy->Online) {
            if (buddy->TreeItem)
                SendMessageA(BuddyTree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(buddy->TreeItem));
            buddy->TreeItem = nullptr;
        } else if (!buddy->TreeItem) {
            buddy->TreeItem = InsertTreeItem(group->TreeItem, buddy->Name, IMAGE_ONLINE, 0,
                                             reinterpret_cast<LPARAM>(buddy));
            // Only online buddies are shown, so the status has nothing to order.
            SortBuddies(group, 0);
        } else {
            SetBuddyImage(buddy);
        }
    } else if (buddy->TreeItem) {
        SetBuddyImage(buddy);
        SortBuddies(group, Settings.SortByStatus ? 1 : 0);
    }
    RefreshGroupLabel(group);
}
