// Groups and buddies deleted since the module started, kept so that deletes can be undone, the latest first.
#pragma once

#include <stdint.h>

struct Group;
struct Buddy;

// What deleting the buddy, or the group with its buddies, loses: call it just before the delete.
void KeepDeletedBuddy(const Buddy *buddy);
void KeepDeletedGroup(const Group *group);
bool CanUndoDelete();

enum UndoOutcome { UNDO_NOTHING, UNDO_DONE, UNDO_NAME_TAKEN, UNDO_OUT_OF_MEMORY };
// Puts back the latest deletion kept, and forgets it: a group at its place among the groups with its flags and
// its buddies (any whose name a buddy has taken since stays out), into the group of that name if one has been
// made since; a buddy with its note at its place in its group, which is made again (at its old place, with its
// flags) when it is gone. UNDO_NAME_TAKEN: a buddy of that name is on the list again. *group is the group put
// back or the buddy's, null unless UNDO_DONE.
UndoOutcome UndoLastDelete(Group **group);
// At unload.
void ForgetDeletions();
