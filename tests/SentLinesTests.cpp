// The lines sent from an IM window as Ctrl+Up and Ctrl+Down walk them: newest first, the last 50 only, and back
// to what was typed.
#include <gtest/gtest.h>

#include <string>

#include "im/SentLines.h"

namespace {

class Recall : public testing::Test {
protected:
    void TearDown() override { ReleaseSentLines(&lines); }
    std::string Older(const char *current = "")
    {
        const char *line = RecallOlder(&lines, current);
        return line ? line : "(none)";
    }
    std::string Newer()
    {
        const char *line = RecallNewer(&lines);
        return line ? line : "(none)";
    }
    SentLines lines = {};
};

TEST_F(Recall, WalksBackAndForthAndReturnsToTheDraft)
{
    EXPECT_EQ(Older("typed"), "(none)");
    EXPECT_EQ(Newer(), "(none)");
    for (const char *line : {"first", "second", "second", "`raw"})
        RememberSentLine(&lines, line);
    EXPECT_EQ(Older("draft"), "`raw");
    EXPECT_EQ(Older("`raw"), "second"); // the repeated line is kept once
    EXPECT_EQ(Older("second"), "first");
    EXPECT_EQ(Older("first"), "(none)");
    EXPECT_EQ(Newer(), "second");
    EXPECT_EQ(Newer(), "`raw");
    EXPECT_EQ(Newer(), "draft");
    EXPECT_EQ(Newer(), "(none)");
    // A new walk starts from the newest again, with the new draft.
    EXPECT_EQ(Older("again"), "`raw");
    EXPECT_EQ(Newer(), "again");
}

TEST_F(Recall, SendingEndsTheWalkAndKeepsTheLastFifty)
{
    for (int i = 0; i < 60; ++i)
        RememberSentLine(&lines, ("line " + std::to_string(i)).c_str());
    EXPECT_EQ(Older(), "line 59");
    EXPECT_EQ(Older(), "line 58");
    RememberSentLine(&lines, "line 60");
    EXPECT_EQ(Older(), "line 60");
    std::string oldest;
    for (std::string line = Older(); line != "(none)"; line = Older())
        oldest = line;
    EXPECT_EQ(oldest, "line 11");
    EXPECT_EQ(lines.Count, SENT_LINES_KEPT);
}

} // namespace
