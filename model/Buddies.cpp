// Groups and buddies: creating, moving and discarding them, finding a buddy by name, and telling the view.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/Strings.h"
#include "model/DataCodec.h"
#include "model/Model.h"

// Edits the global list of groups, where each group lists its buddies and each buddy points back
// to its group. The functions that add a record check the name and copy the strings first, so a
// refused call leaves the lists as they were. View hears of additions, moves and status changes
// once the lists, the Group pointers and OnlineCount agree. View and Changed may each be null, and
// then that call is skipped.
static const ModelView *View;
static void (*Changed)();

void SetModelView(const ModelView *view)
{
    View = view;
}

void SetModelChanged(void (*changed)())
{
    Changed = changed;
}

static void NoteChange()
{
    if (Changed)
        Changed();
}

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

bool AddGroup(const char *text)
{
    if (!text || !*text)
        return false;
    // Cut to what the data file reads back, so that what is saved can be loaded again.
    char *name = CopyString(text, DATA_STRING_LIMIT);
    if (!name)
        return false;
    // The cut copy is compared, not text, so a long name that differs from an existing one only
    // beyond the limit is refused as a duplicate.
    for (ListNode<Group> *node = Groups.Head; node; node = node->Next) {
        if (CompareNames(node->Item->Name, name) == 0) {
            free(name);
            return false;
        }
    }

    Group *group = new Group;
    group->Name = name;
    Groups.Append(group);
    if (View)
        View->GroupAdded(group);
    NoteChange();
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
    // Converted before the lookup, so FindBuddy compares the form that will be stored. No list
    // owns the copy yet, so each refusal below has to free it.
    FromGameForm(converted);
    if (FindBuddy(converted)) {
        free(converted);
        return false;
    }
    // Without a group the buddy goes into the first one; with no groups at all the call fails.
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
    if (View)
        View->BuddyAdded(buddy);
    return true;
}

Group *FindGroup(const char *name)
{
    for (ListNode<Group> *node = Groups.Head; node; node = node->Next)
        if (CompareNames(node->Item->Name, name) == 0)
            return node->Item;
    return nullptr;
}

Group *InsertGroup(const char *text, uint8_t enabled, uint8_t expanded, uint32_t place)
{
    if (!text || !*text || FindGroup(text))
        return nullptr;
    char *name = CopyString(text, DATA_STRING_LIMIT);
    if (!name)
        return nullptr;
    Group *group = new Group;
    group->Name = name;
    // Any nonzero value is stored as 1, the form SetGroupEnabled and SetGroupExpanded compare
    // against to detect a change.
    group->Enabled = enabled ? 1 : 0;
    group->Expanded = expanded ? 1 : 0;
    Groups.InsertAt(place, group);
    if (View)
        View->GroupAdded(group);
    NoteChange();
    return group;
}

Buddy *InsertBuddy(const char *text, const char *note, Group *group, uint32_t place)
{
    if (!text || !*text || !group || FindBuddy(text))
        return nullptr;
    char *name = CopyString(text, DATA_STRING_LIMIT);
    char *noteCopy = note ? CopyString(note) : nullptr;
    // A null note is allowed and stays null; only a note that was given but not copied is a
    // failure. Either copy may be null here, which free accepts.
    if (!name || (note && !noteCopy)) {
        free(name);
        free(noteCopy);
        return nullptr;
    }
    Buddy *buddy = new Buddy;
    buddy->Group = group;
    buddy->Name = name;
    buddy->Note = noteCopy;
    group->Buddies.InsertAt(place, buddy);
    if (View)
        View->BuddyAdded(buddy);
    NoteChange();
    return buddy;
}

void RemoveBuddy(Buddy *buddy)
{
    Group *group = buddy->Group;
    if (buddy->Online)
        --group->OnlineCount;
    group->Buddies.Remove(buddy);
    // The buddy is out of the list but not yet freed, so View can still read the record during
    // this call.
    if (View)
        View->BuddyRemoved(buddy, group);
    FreeBuddy(buddy);
    NoteChange();
}

void RemoveGroup(Group *group)
{
    // View is told while the group and its buddies are still whole, because the loop below frees
    // the records.
    if (View)
        View->GroupRemoved(group);
    // Only the records are freed; the nodes still point to them until FreeGroup, whose destructor
    // empties the list without touching the items.
    for (ListNode<Buddy> *node = group->Buddies.Head; node; node = node->Next)
        FreeBuddy(node->Item);
    Groups.Remove(group);
    FreeGroup(group);
    NoteChange();
}

void MoveBuddy(Buddy *buddy, Group *to)
{
    Group *from = buddy->Group;
    // Removing before appending also suits a move within one group: the buddy ends up last, and
    // OnlineCount goes up and down by one.
    from->Buddies.Remove(buddy);
    to->Buddies.Append(buddy);
    if (buddy->Online) {
        ++to->OnlineCount;
        --from->OnlineCount;
    }
    buddy->Group = to;
    // View gets the old group as an argument, since buddy->Group already names the new one.
    if (View)
        View->BuddyMoved(buddy, from);
    NoteChange();
}

void SetBuddyOnline(Buddy *buddy, uint8_t online)
{
    // A repeated report of the same status must stop here, or OnlineCount would count the buddy
    // twice.
    if (online == buddy->Online)
        return;
    buddy->Group->OnlineCount += online ? 1 : -1;
    buddy->Online = online;
    if (View)
        View->StatusChanged(buddy);
}

RenameOutcome RenameGroup(Group *group, const char *text)
{
    // The group itself is skipped, so it may take a name that compares equal to its own, such as
    // the same name again.
    for (ListNode<Group> *node = Groups.Head; node; node = node->Next)
        if (node->Item != group && CompareNames(node->Item->Name, text) == 0)
            return RENAME_TAKEN;
    // Cut to what the data file reads back, so that what is saved can be loaded again.
    char *name = CopyString(text, DATA_STRING_LIMIT);
    if (!name)
        return RENAME_OUT_OF_MEMORY;
    // The old name goes only after the new copy exists, so running out of memory leaves the group
    // with its name.
    free(group->Name);
    group->Name = name;
    RefreshGroupLabel(group);
    NoteChange();
    return RENAME_DONE;
}

void SetGroupEnabled(Group *group, bool enabled)
{
    uint8_t value = enabled ? 1 : 0;
    if (value == group->Enabled)
        return;
    group->Enabled = value;
    NoteChange();
}

// The tree reports the expansions it makes itself when it is filled; only a real change is one to save.
void SetGroupExpanded(Group *group, bool expanded)
{
    uint8_t value = expanded ? 1 : 0;
    if (value == group->Expanded)
        return;
    group->Expanded = value;
    NoteChange();
}

// Takes over note, which must come from malloc or be null, and frees the one before it. Passing
// the buddy's current Note would leave it pointing to freed memory.
void SetBuddyNote(Buddy *buddy, char *note)
{
    free(buddy->Note);
    buddy->Note = note;
    NoteChange();
}

void SetBuddyLastReply(Buddy *buddy, uint32_t when)
{
    buddy->LastReply = when;
}

void ReleaseAllGroups()
{
    // The head is read afresh each turn because Remove takes its node out of the list. Neither
    // View nor Changed is called, so emptying the model does not count as an edit.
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

// Searches every group, which is how the adding functions keep a name to one buddy in the whole
// list, not one per group.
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
    // The extra 32 bytes hold " (", "/", ")", two 32-bit numbers and the terminator, at most 26.
    // With 2 of 5 online, "Friends" gives "Friends (2/5)". The caller frees the label.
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
    if (View)
        View->LabelChanged(group);
}
