// Groups of buddies, the name rules and the operations that keep the buddy tree in step.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "model/LinkedList.h"
#include "model/Names.h"

struct Buddy;

struct Group {
    BYTE Expanded = 0;
    HTREEITEM TreeItem = nullptr;
    char *Name = nullptr;
    BYTE Enabled = 1;
    LinkedList<Buddy> Buddies;
    int32_t OnlineCount = 0;
};

struct Buddy {
    Group *Group = nullptr;
    char *Name = nullptr;
    HTREEITEM TreeItem = nullptr;
    uint32_t LastReply = 0;
    BYTE Online = 0;
    char *Note = nullptr;
};

// Release rules: a buddy's record only; a group's destructor (which empties Buddies) and its record. Neither
// frees the strings: the operations below do.
void ReleaseItem(Buddy *buddy);
void ReleaseItem(Group *group);
void ReleaseItemArray(Buddy *buddies);
void ReleaseItemArray(Group *groups);

extern LinkedList<Group> Groups;

bool AddGroup(const char *name);
bool AddBuddy(const char *name, Group *group);
void RemoveBuddy(Buddy *buddy);
void RemoveGroup(Group *group);
void ReleaseAllGroups();
Buddy *FindBuddy(const char *name);
// "Friends (2/7)"; the caller frees the result.
char *GroupLabel(const Group *group);
void RefreshGroupLabel(Group *group);
