// Groups and buddies: creating and discarding them, finding a buddy by name, and keeping the buddy tree in step.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "buddylist/BuddyList.h"
#include "frame/Module.h"
#include "model/DataCodec.h"
#include "model/Model.h"
#include "model/Settings.h"

void ReleaseItem(Buddy *buddy)
{
    delete buddy;
}

// The destructor empties Buddies without releasing a buddy.
void ReleaseItem(Group *group)
{
    delete group;
}

void ReleaseItemArray(Buddy *buddies)
{
    delete[] buddies;
}

void ReleaseItemArray(Group *groups)
{
    delete[] groups;
}

// The strings are the record's own; the release rule leaves them, so discarding a buddy frees them here.
static void FreeBuddy(Buddy *buddy)
{
    free(buddy->Name);
    free(buddy->Note);
    ReleaseItem(buddy);
}

static void FreeGroup(Group *group)
{
    free(group->Name);
    ReleaseItem(group);
}

// Item handles outlive the tree in the records, so a handle counts only while the tree exists.
static void DeleteTreeItem(HTREEITEM item)
{
    if (BuddyTree && item)
        SendMessageA(BuddyTree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item));
}

bool AddGroup(const char *text)
{
    if (!text || !*text)
        return false;
    // Cut to what the data file reads back, so that what is saved can be loaded again.
    char *name = CopyString(text, DATA_STRING_LIMIT);
    if (!name)
        return false;
    for (ListNode<Group> *node = Groups.Head; node; node = node->Next) {
        if (CompareNames(node->Item->Name, name) == 0) {
            free(name);
            return false;
        }
    }

    Group *group = new Group;
    group->Name = name;
    Groups.Append(group);
    if (BuddyTree) {
        // The bare name: the counts appear when the label is next refreshed.
        group->TreeItem = InsertTreeItem(TVI_ROOT, group->Name, IMAGE_GROUP_ENABLED, 1, reinterpret_cast<LPARAM>(group));
        SortTreeChildren(TVI_ROOT, CompareGroupItems);
    }
    return true;
}

bool AddBuddy(const char *name, Group *group)
{
    // An empty name is not an error the caller reports: nothing to add.
    if (!name || !*name)
        return true;
    // Cut to what the data file reads back, so that what is saved can be loaded again.
    char *converted = CopyString(name, DATA_STRING_LIMIT);
    if (!converted)
        return false;
    FromGameForm(converted);
    if (FindBuddy(converted)) {
        free(converted);
        return false;
    }
    if (!group) {
        if (!Groups.Head) {
            free(converted);
            return false;
        }
        group = Groups.Head->Item;
    }

    Buddy *buddy = new Buddy;
    buddy->Group = group;
    buddy->Name = converted;
    group->Buddies.Append(buddy);
    if (BuddyTree && group->TreeItem && !Settings.HideOfflineBuddies) {
        buddy->TreeItem = InsertTreeItem(group->TreeItem, buddy->Name, IMAGE_OFFLINE, 0, reinterpret_cast<LPARAM>(buddy));
        SortTreeChildren(group->TreeItem, CompareBuddyItems);
    }
    SaveDataFile();
    return true;
}

void RemoveBuddy(Buddy *buddy)
{
    Group *group = buddy->Group;
    if (buddy->Online)
        --group->OnlineCount;
    group->Buddies.Remove(buddy);
    if (group->TreeItem)
        RefreshGroupLabel(group);
    DeleteTreeItem(buddy->TreeItem);
    FreeBuddy(buddy);
}

void RemoveGroup(Group *group)
{
    for (ListNode<Buddy> *node = group->Buddies.Head; node; node = node->Next) {
        DeleteTreeItem(node->Item->TreeItem);
        FreeBuddy(node->Item);
    }
    DeleteTreeItem(group->TreeItem);
    Groups.Remove(group);
    FreeGroup(group);
}

void ReleaseAllGroups()
{
    while (Groups.Head) {
        Group *group = Groups.Head->Item;
        while (group->Buddies.Head) {
            Buddy *buddy = group->Buddies.Head->Item;
            group->Buddies.Remove(buddy);
            FreeBuddy(buddy);
        }
        Groups.Remove(group);
        FreeGroup(group);
    }
}

Buddy *FindBuddy(const char *name)
{
    for (ListNode<Group> *groupNode = Groups.Head; groupNode; groupNode = groupNode->Next)
        for (ListNode<Buddy> *node = groupNode->Item->Buddies.Head; node; node = node->Next)
            if (CompareNames(node->Item->Name, name) == 0)
                return node->Item;
    return nullptr;
}

char *GroupLabel(const Group *group)
{
    size_t size = strlen(group->Name) + 32;
    char *label = static_cast<char *>(malloc(size));
    if (!label)
        return nullptr;
    snprintf(label, size, "%s (%ld/%lu)", group->Name, static_cast<long>(group->OnlineCount),
             static_cast<unsigned long>(group->Buddies.Count));
    return label;
}

void RefreshGroupLabel(Group *group)
{
    if (!BuddyTree || !group->TreeItem)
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
