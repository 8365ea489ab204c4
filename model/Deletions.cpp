// Undoing deletes: what a deleted group or buddy held, kept in memory until it is put back or the module unloads.
#include "model/Deletions.h"

#include <string>
#include <vector>

#include "model/Model.h"

namespace {

// Deletes beyond this many are forgotten, the oldest first.
const size_t KEPT_LIMIT = 50;

struct KeptBuddy {
    std::string Name;
    bool HasNote;
    std::string Note;
    uint32_t Place;
};

// A group's deletion, or a buddy's, which keeps its group's name, flags and place too.
struct Deletion {
    bool IsGroup;
    std::string GroupName;
    uint8_t Enabled;
    uint8_t Expanded;
    uint32_t GroupPlace;
    std::vector<KeptBuddy> Buddies;
};

std::vector<Deletion> Kept;

template <typename T> uint32_t PlaceOf(const LinkedList<T> &list, const T *item)
{
    uint32_t place = 0;
    for (ListNode<T> *node = list.Head; node && node->Item != item; node = node->Next)
        ++place;
    return place;
}

Deletion GroupPart(const Group *group, bool isGroup)
{
    return {isGroup, group->Name, group->Enabled, group->Expanded, PlaceOf(Groups, group), {}};
}

KeptBuddy BuddyPart(const Buddy *buddy)
{
    return {buddy->Name, buddy->Note != nullptr, buddy->Note ? buddy->Note : "", PlaceOf(buddy->Group->Buddies, buddy)};
}

void Keep(Deletion &&deletion)
{
    if (Kept.size() >= KEPT_LIMIT)
        Kept.erase(Kept.begin());
    Kept.push_back(std::move(deletion));
}

bool PutBack(const KeptBuddy &buddy, Group *group)
{
    return InsertBuddy(buddy.Name.c_str(), buddy.HasNote ? buddy.Note.c_str() : nullptr, group, buddy.Place) != nullptr;
}

} // namespace

void KeepDeletedBuddy(const Buddy *buddy)
{
    Deletion deletion = GroupPart(buddy->Group, false);
    deletion.Buddies.push_back(BuddyPart(buddy));
    Keep(std::move(deletion));
}

void KeepDeletedGroup(const Group *group)
{
    Deletion deletion = GroupPart(group, true);
    for (ListNode<Buddy> *node = group->Buddies.Head; node; node = node->Next)
        deletion.Buddies.push_back(BuddyPart(node->Item));
    Keep(std::move(deletion));
}

bool CanUndoDelete()
{
    return !Kept.empty();
}

UndoOutcome UndoLastDelete(Group **restored)
{
    *restored = nullptr;
    if (Kept.empty())
        return UNDO_NOTHING;
    Deletion deletion = std::move(Kept.back());
    Kept.pop_back();
    if (!deletion.IsGroup && FindBuddy(deletion.Buddies[0].Name.c_str()))
        return UNDO_NAME_TAKEN;
    const char *name = deletion.GroupName.c_str();
    Group *group = FindGroup(name);
    if (!group)
        group = InsertGroup(name, deletion.Enabled, deletion.Expanded, deletion.GroupPlace);
    if (!group)
        return UNDO_OUT_OF_MEMORY;
    // In their old order, so that each place is counted among the buddies put back before it.
    for (const KeptBuddy &buddy : deletion.Buddies)
        if (!PutBack(buddy, group) && !FindBuddy(buddy.Name.c_str()))
            return UNDO_OUT_OF_MEMORY;
    *restored = group;
    return UNDO_DONE;
}

void ForgetDeletions()
{
    Kept.clear();
}
