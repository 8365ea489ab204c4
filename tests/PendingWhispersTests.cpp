// The whispers an IM window has sent and the host has not reported yet: which report matches which whisper, and
// which one a failure is about.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "im/PendingWhispers.h"

TEST(PendingWhispers, AReportMatchesTheTextAsTheGameWritesItAndAFailureTakesTheOldest)
{
    EXPECT_TRUE(SameWhisperText("two\nlines and spaces", "two lines|and|spaces"));
    EXPECT_FALSE(SameWhisperText("Hello", "hello"));
    EXPECT_FALSE(SameWhisperText("hello", "hello there"));

    PendingWhispers pending = {};
    AddPendingWhisper(&pending, "one");
    AddPendingWhisper(&pending, "two");
    AddPendingWhisper(&pending, "three");
    // A report of a line typed in the game client matches none of them.
    EXPECT_FALSE(ConfirmPendingWhisper(&pending, "elsewhere"));
    EXPECT_TRUE(ConfirmPendingWhisper(&pending, "two"));
    char *oldest = TakeOldestPendingWhisper(&pending);
    ASSERT_NE(oldest, nullptr);
    EXPECT_STREQ(oldest, "one");
    free(oldest);
    oldest = TakeOldestPendingWhisper(&pending);
    EXPECT_STREQ(oldest, "three");
    free(oldest);
    EXPECT_EQ(TakeOldestPendingWhisper(&pending), nullptr);

    for (size_t i = 0; i <= PENDING_WHISPERS_KEPT; ++i)
        AddPendingWhisper(&pending, std::to_string(i).c_str());
    EXPECT_EQ(pending.Count, PENDING_WHISPERS_KEPT);
    oldest = TakeOldestPendingWhisper(&pending);
    EXPECT_STREQ(oldest, "1");
    free(oldest);
    ReleasePendingWhispers(&pending);
    EXPECT_EQ(pending.Count, 0u);
}
