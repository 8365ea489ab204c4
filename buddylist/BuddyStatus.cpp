// A buddy's change of online status as the open buddy tree shows it.
#include "buddylist/BuddyList.h"
#include "model/Model.h"
#include "model/Settings.h"

namespace {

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
    // Hidden buddies (offline ones while they are hidden, those the filter leaves out) come and go with their
    // status; the others only change their image and place.
    if (Settings.HideOfflineBuddies || FilterActive()) {
        if (!IsBuddyShown(buddy)) {
            DeleteTreeItem(buddy->TreeItem);
            buddy->TreeItem = nullptr;
        } else if (!buddy->TreeItem) {
            buddy->TreeItem = InsertTreeItem(group->TreeItem, buddy->Name, buddy->Online ? IMAGE_ONLINE : IMAGE_OFFLINE,
                                             0, reinterpret_cast<LPARAM>(buddy), TVI_LAST);
            // With offline buddies hidden only online ones are shown, so the status has nothing to order.
            SortTreeChildren(group->TreeItem, CompareBuddyItems, !Settings.HideOfflineBuddies && Settings.SortByStatus);
        } else {
            SetBuddyImage(buddy);
            if (!Settings.HideOfflineBuddies)
                SortTreeChildren(group->TreeItem, CompareBuddyItems);
        }
    } else if (buddy->TreeItem) {
        SetBuddyImage(buddy);
        SortTreeChildren(group->TreeItem, CompareBuddyItems);
    }
    RefreshGroupLabel(group);
}
