// Where the online-check cycle stands over the groups and buddies, and how it moves on, as plain functions over
// the records: the polling handlers keep the timers and the lines, this keeps the place.
#pragma once

#include <stdint.h>

#include "model/Model.h"

// A buddy the server never answers about, or answers about spelled otherwise, would be asked about for ever and
// every other status would freeze: after this many checks in a row without a matching answer the cycle moves on.
const unsigned CHECKS_PER_BUDDY = 3;

struct PollCursor {
    uint32_t GroupIndex = 0;
    uint32_t BuddyIndex = 0;
    // The buddy the outstanding checks were about, compared by address only (it may have been removed since),
    // and how many checks in a row went to it without a matching answer.
    const Buddy *UnansweredBuddy = nullptr;
    unsigned UnansweredChecks = 0;
};

// The buddy to ask about now, counted as checked, or null at a group boundary (a finished, empty or disabled
// group, or the wrap-around after the last one), where the cursor has moved on to the next group already.
// groups must not be empty.
Buddy *NextPollCheck(PollCursor &cursor, const LinkedList<Group> &groups);
// The buddy whose answer is awaited, or null when removals have left the cursor past the end.
Buddy *AwaitedBuddy(const PollCursor &cursor, const LinkedList<Group> &groups);
// The awaited buddy's answer came: the next check asks about the buddy after it.
void TakeAnswer(PollCursor &cursor);
// True when gameName, as the game writes it, names the buddy stored as name: equal but for the case of ASCII
// letters, spaces in the stored name standing for '|' in the game's. False without memory for the comparison.
bool IsAwaitedName(const char *gameName, const char *name);
