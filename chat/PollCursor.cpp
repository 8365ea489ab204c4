// The online-check cycle's place over the groups: the next buddy to ask about, group boundaries, and moving on
// from a buddy that is never answered about.
#include "chat/PollCursor.h"

#include <stdlib.h>
#include <string.h>

#include "base/Strings.h"
#include "model/Names.h"

namespace {

// Skips the awaited buddy once it has gone unanswered CHECKS_PER_BUDDY times, leaving its status as it was.
Buddy *NextToAsk(PollCursor &cursor, Group *group)
{
    if (cursor.BuddyIndex >= group->Buddies.Count)
        return nullptr;
    Buddy *buddy = group->Buddies.ItemAt(cursor.BuddyIndex);
    if (buddy != cursor.UnansweredBuddy || cursor.UnansweredChecks < CHECKS_PER_BUDDY)
        return buddy;
    cursor.UnansweredBuddy = nullptr;
    cursor.UnansweredChecks = 0;
    ++cursor.BuddyIndex;
    return cursor.BuddyIndex < group->Buddies.Count ? group->Buddies.ItemAt(cursor.BuddyIndex) : nullptr;
}

void CountCheck(PollCursor &cursor, const Buddy *buddy)
{
    if (buddy != cursor.UnansweredBuddy) {
        cursor.UnansweredBuddy = buddy;
        cursor.UnansweredChecks = 0;
    }
    ++cursor.UnansweredChecks;
}

} // namespace

Buddy *NextPollCheck(PollCursor &cursor, const LinkedList<Group> &groups)
{
    if (cursor.GroupIndex >= groups.Count) {
        cursor.GroupIndex = 0;
        cursor.BuddyIndex = 0;
        return nullptr;
    }
    Group *group = groups.ItemAt(cursor.GroupIndex);
    Buddy *buddy = group->Enabled ? NextToAsk(cursor, group) : nullptr;
    if (!buddy) {
        ++cursor.GroupIndex;
        cursor.BuddyIndex = 0;
        if (cursor.GroupIndex >= groups.Count)
            cursor.GroupIndex = 0;
        return nullptr;
    }
    CountCheck(cursor, buddy);
    return buddy;
}

Buddy *AwaitedBuddy(const PollCursor &cursor, const LinkedList<Group> &groups)
{
    if (cursor.GroupIndex >= groups.Count)
        return nullptr;
    Group *group = groups.ItemAt(cursor.GroupIndex);
    if (cursor.BuddyIndex >= group->Buddies.Count)
        return nullptr;
    return group->Buddies.ItemAt(cursor.BuddyIndex);
}

void TakeAnswer(PollCursor &cursor)
{
    ++cursor.BuddyIndex;
    cursor.UnansweredBuddy = nullptr;
    cursor.UnansweredChecks = 0;
}

bool IsAwaitedName(const char *gameName, const char *name)
{
    if (strlen(gameName) != strlen(name))
        return false;
    char *asked = CopyString(name);
    // Without memory for the copy the answer cannot be compared; the check is simply asked again.
    if (!asked)
        return false;
    ToGameForm(asked);
    bool same = SameGameName(gameName, asked);
    free(asked);
    return same;
}
