// Groups of buddies and their operations, which tell the view the windows install (ModelView) of each change.
#pragma once

#include <stdint.h>

#include "model/LinkedList.h"
#include "model/Names.h"

struct Buddy;

struct Group {
    uint8_t Expanded = 0;
    char *Name = nullptr;
    uint8_t Enabled = 1;
    LinkedList<Buddy> Buddies;
    int32_t OnlineCount = 0;
};

struct Buddy {
    Group *Group = nullptr;
    char *Name = nullptr;
    uint32_t LastReply = 0;
    uint8_t Online = 0;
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
// Adds the buddy to group (the first group for null); the caller saves the data file after an add. True also
// for an empty name, which adds nothing.
bool AddBuddy(const char *name, Group *group);
void RemoveBuddy(Buddy *buddy);
void RemoveGroup(Group *group);
void ReleaseAllGroups();
// At unload: every group and buddy, and the options' strings.
void ReleaseModel();
Buddy *FindBuddy(const char *name);
// "Friends (2/7)"; the caller frees the result.
char *GroupLabel(const Group *group);
// Has the view show the group's label again, with its counts.
void RefreshGroupLabel(Group *group);
// Takes the buddy out of its group's list and appends it to to's (its own group too), carrying its online count.
void MoveBuddy(Buddy *buddy, Group *to);
// Records an answered check's new status (0 or 1), keeping the group's online count true.
void SetBuddyOnline(Buddy *buddy, uint8_t online);

// Put back what was deleted earlier: a group at place among Groups, a buddy (offline, with a copy of note, which
// may be null) at place among group's buddies; at the end when place is past it. Null when the name is taken
// now or memory runs out. The view is told and the change noted as for any other.
Group *InsertGroup(const char *name, uint8_t enabled, uint8_t expanded, uint32_t place);
Buddy *InsertBuddy(const char *name, const char *note, Group *group, uint32_t place);
// The group of that name under the name rules, or null.
Group *FindGroup(const char *name);

enum RenameOutcome { RENAME_DONE, RENAME_TAKEN, RENAME_OUT_OF_MEMORY };
// Gives group the name text, cut to what the data file reads back, and has the view show its label again;
// refused when another group has that name under the name rules, and without memory for the copy.
RenameOutcome RenameGroup(Group *group, const char *text);
// Whether the group's buddies are polled and counted in @who.
void SetGroupEnabled(Group *group, bool enabled);
// Whether the group's item is open when the tree is filled again.
void SetGroupExpanded(Group *group, bool expanded);
// Makes note (a heap string, or null for none) the buddy's own, freeing the note it had.
void SetBuddyNote(Buddy *buddy, char *note);
// When the server last answered an online check about the buddy.
void SetBuddyLastReply(Buddy *buddy, uint32_t when);

// What the model tells its view about changes, so that the model never reaches into a window. The buddy list
// installs it while its tree exists (null otherwise). Each entry runs after the records have changed; a removed
// record is still whole during its call and freed right after.
struct ModelView {
    void (*GroupAdded)(Group *group);
    void (*BuddyAdded)(Buddy *buddy);
    void (*BuddyRemoved)(Buddy *buddy, Group *from);
    void (*GroupRemoved)(Group *group);
    void (*BuddyMoved)(Buddy *buddy, Group *from);
    void (*LabelChanged)(Group *group);
    void (*StatusChanged)(Buddy *buddy);
};
void SetModelView(const ModelView *view);

// Called after every change that the data file stores and no save follows of itself (groups added, renamed,
// enabled, opened or removed, buddies moved or removed, notes), so that the change reaches the disk soon; the
// module installs its save scheduling here once the data file is loaded. Adding a buddy is saved by its callers.
void SetModelChanged(void (*changed)());
