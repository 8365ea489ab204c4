// The transfer history's rows: the newest 200 kept, the line each is kept as and read back from.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>

#include "transfer/TransferRows.h"

namespace {

// The empty initialiser gives a history with no rows. The destructor frees them even when a failed
// ASSERT leaves the test early.
struct History {
    TransferHistory Rows = {};
    ~History() { ClearTransferRows(Rows); }
};

// TransferRowLine hands over a malloc'd string that the caller frees. Null becomes "(null)", since
// building a std::string from a null pointer is undefined, and a failure then shows up as a plain
// mismatch.
std::string Line(const TransferRow &row)
{
    char *line = TransferRowLine(row);
    std::string text = line ? line : "(null)";
    free(line);
    return text;
}

std::string Result(const TransferRow &row)
{
    char *text = TransferResultText(row);
    std::string result = text ? text : "(null)";
    free(text);
    return result;
}

// Path and Why may be null. A word of its own for that keeps null apart from an empty string in
// the comparisons.
std::string OrNone(const char *text)
{
    return text ? text : "(none)";
}

TEST(TransferRowsTest, LineKeepsEveryFieldAndReadsBack)
{
    History written;
    ASSERT_TRUE(AddTransferRow(written.Rows, {1766048707, false, OUTCOME_FINISHED, true, 12000, "Some|Player",
                                              "notes.txt", "C:\\in\\notes.txt", nullptr}));
    // A peer chooses the offered name: tabs, line ends and '%' in it must not break the line.
    ASSERT_TRUE(AddTransferRow(written.Rows, {7, true, OUTCOME_STOPPED, false, 0, "Kestrel", "a\tb\r\nc%41.txt",
                                              nullptr, "Kestrel has stopped the transfer."}));
    // Eight fields are parted by seven tabs. Why is null and is written as an empty last field, so
    // the line ends in a tab.
    EXPECT_EQ(Line(written.Rows.Rows[0]),
              "1766048707\treceived\tfinished\t12000\tSome|Player\tnotes.txt\tC:\\in\\notes.txt\t");
    // An unknown size is written as "-". The '%' itself becomes %25, so "c%41" is kept as "c%2541"
    // and reads back as "c%41"; left alone, it would read back as "cA".
    EXPECT_EQ(Line(written.Rows.Rows[1]),
              "7\tsent\tstopped\t-\tKestrel\ta%09b%0D%0Ac%2541.txt\t\tKestrel has stopped the transfer.");

    History read;
    for (uint32_t i = 0; i < written.Rows.Count; ++i) {
        std::string line = Line(written.Rows.Rows[i]);
        ASSERT_TRUE(AddTransferRowFromLine(read.Rows, line.data(), line.size())) << line;
    }
    // This must stop the test when it fails, because the loop below reads both rows.
    ASSERT_EQ(read.Rows.Count, 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        const TransferRow &a = written.Rows.Rows[i];
        const TransferRow &b = read.Rows.Rows[i];
        EXPECT_EQ(b.Time, a.Time);
        EXPECT_EQ(b.Sent, a.Sent);
        EXPECT_EQ(b.Outcome, a.Outcome);
        EXPECT_EQ(b.SizeKnown, a.SizeKnown);
        EXPECT_EQ(b.Size, a.Size);
        EXPECT_EQ(std::string(b.Player), a.Player);
        EXPECT_EQ(std::string(b.File), a.File);
        // Null is written as an empty field, and an empty field must read back as null rather than
        // as "".
        EXPECT_EQ(OrNone(b.Path), OrNone(a.Path));
        EXPECT_EQ(OrNone(b.Why), OrNone(a.Why));
    }
}

TEST(TransferRowsTest, KeepsTheNewest200)
{
    History history;
    for (uint32_t i = 0; i < 205; ++i)
        ASSERT_TRUE(AddTransferRow(history.Rows, {i, true, OUTCOME_DECLINED, false, 0, "P", "f", nullptr, nullptr}));
    ASSERT_EQ(history.Rows.Count, TRANSFER_HISTORY_LIMIT);
    // Times 0 to 204 went in. The 200 kept are 5 to 204, oldest first, so the five oldest rows
    // made way.
    EXPECT_EQ(history.Rows.Rows[0].Time, 5u);
    EXPECT_EQ(history.Rows.Rows[199].Time, 204u);
}

TEST(TransferRowsTest, LinesThatDoNotReadAddNothing)
{
    // From the fourth line on, the number of fields is right and a single field is spoiled, so
    // each refusal points at one check. 4294967296 is one more than the largest 32-bit value.
    const char *const lines[] = {
        "",
        "1\tsent\tfinished\t5\tP\tf\t",                       // seven fields
        "1\tsent\tfinished\t5\tP\tf\t\t\t",                   // nine
        "x\tsent\tfinished\t5\tP\tf\t\t",                     // time not a number
        "4294967296\tsent\tfinished\t5\tP\tf\t\t",            // past 32 bits
        "1\tgiven\tfinished\t5\tP\tf\t\t",                    // direction
        "1\tsent\tlost\t5\tP\tf\t\t",                         // outcome
        "1\tsent\tfinished\t-5\tP\tf\t\t",                    // size
        "1\tsent\tfinished\t5\tP\tf%4\t\t",                   // cut escape
        "1\tsent\tfinished\t5\tP\tf%GG\t\t",                  // not hex
        "1\tsent\tfinished\t5\tP\tf%00x\t\t",                 // an escaped zero would cut the name
    };
    History history;
    for (const char *line : lines)
        EXPECT_FALSE(AddTransferRowFromLine(history.Rows, line, strlen(line))) << line;
    // A refused line must not leave a half-filled row behind, even when its first fields were
    // good.
    EXPECT_EQ(history.Rows.Count, 0u);
    // The same shape with nothing spoiled is accepted, so the refusals above are not due to the
    // layout. "-" is a valid size here, where "-5" was not.
    const char good[] = "1\tsent\tdeclined\t-\tP\tf\t\t";
    EXPECT_TRUE(AddTransferRowFromLine(history.Rows, good, strlen(good)));
    EXPECT_EQ(history.Rows.Rows[0].Path, nullptr);
    EXPECT_EQ(history.Rows.Rows[0].Why, nullptr);
}

TEST(TransferRowsTest, ResultSaysWhy)
{
    History history;
    AddTransferRow(history.Rows, {1, false, OUTCOME_FINISHED, true, 3, "P", "f", "C:\\f", nullptr});
    AddTransferRow(history.Rows, {1, false, OUTCOME_STOPPED, true, 3, "P", "f", "C:\\f", "P has stopped it."});
    AddTransferRow(history.Rows, {1, false, OUTCOME_DECLINED, false, 0, "P", "f", nullptr, nullptr});
    AddTransferRow(history.Rows, {1, false, OUTCOME_DECLINED, false, 0, "P", "f", nullptr, "Declined for you."});
    // With no Why, the outcome's word stands alone; otherwise a colon, a space and the reason
    // follow it. Stopped and declined rows share that rule.
    EXPECT_EQ(Result(history.Rows.Rows[0]), "Finished");
    EXPECT_EQ(Result(history.Rows.Rows[1]), "Stopped: P has stopped it.");
    EXPECT_EQ(Result(history.Rows.Rows[2]), "Declined");
    EXPECT_EQ(Result(history.Rows.Rows[3]), "Declined: Declined for you.");
}

} // namespace
