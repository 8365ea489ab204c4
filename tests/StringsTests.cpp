// Heap copies and the joiner: exact lengths, the limit of the cut copy, and pieces in order.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <memory>
#include <string>

#include "base/Strings.h"

namespace {

using HeapText = std::unique_ptr<char, decltype(&free)>;

HeapText Owned(char *text)
{
    return HeapText(text, free);
}

TEST(Strings, CopyStringIsAnExactCopyThatTheLimitCuts)
{
    EXPECT_STREQ(Owned(CopyString("Big Bear")).get(), "Big Bear");
    EXPECT_STREQ(Owned(CopyString("")).get(), "");
    EXPECT_STREQ(Owned(CopyString("Big Bear", 3)).get(), "Big");
    EXPECT_STREQ(Owned(CopyString("Big", 10)).get(), "Big");
    EXPECT_STREQ(Owned(CopyString("Big", 0)).get(), "");
    // The limited copy reads no further than its limit: these bytes have no terminating zero.
    const char unterminated[4] = {'a', 'b', 'c', 'd'};
    EXPECT_STREQ(Owned(CopyString(unterminated, sizeof unterminated)).get(), "abcd");
}

TEST(Strings, JoinStringsPutsThePiecesInOrder)
{
    EXPECT_STREQ(Owned(JoinStrings({"Set note for ", "Big Bear", "."})).get(), "Set note for Big Bear.");
    EXPECT_STREQ(Owned(JoinStrings({"", "a", "", "b", ""})).get(), "ab");
    EXPECT_STREQ(Owned(JoinStrings({""})).get(), "");
    EXPECT_STREQ(Owned(JoinStrings({})).get(), "");
    std::string longPiece(5000, 'x');
    HeapText joined = Owned(JoinStrings({longPiece.c_str(), "!", longPiece.c_str()}));
    EXPECT_EQ(std::string(joined.get()), longPiece + "!" + longPiece);
}

} // namespace
