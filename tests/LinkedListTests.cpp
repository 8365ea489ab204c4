// The collection: positions from the nearer end, unlinking at every place, and the ownership rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "model/LinkedList.h"

namespace {

// Released points to a log owned by the test, which has to outlive the record because releasing
// writes to it.
struct Record {
    int Value;
    std::vector<int> *Released;
};

// Found by argument-dependent lookup, beside the record type.
void ReleaseItem(Record *record)
{
    // The value is logged before the delete, as it can't be read afterwards.
    record->Released->push_back(record->Value);
    delete record;
}

// Arrays in these tests end with a negative value.
void ReleaseItemArray(Record *records)
{
    // The negative record only ends the walk and is not logged. An array without one would be read
    // past its end.
    for (Record *record = records; record->Value >= 0; ++record)
        record->Released->push_back(record->Value);
    delete[] records;
}

// Checks every invariant of the list and returns its values in order.
std::vector<int> Values(const LinkedList<Record> &list)
{
    // Walks forward while checking each Prev against the node just left. After the loop, previous
    // is the last node visited, or null for an empty list, which is exactly what Tail must be.
    std::vector<int> values;
    const ListNode<Record> *previous = nullptr;
    for (const ListNode<Record> *node = list.Head; node; node = node->Next) {
        EXPECT_EQ(node->Prev, previous);
        values.push_back(node->Item->Value);
        previous = node;
    }
    EXPECT_EQ(list.Tail, previous);
    EXPECT_EQ(values.size(), list.Count);
    EXPECT_EQ(list.Head == nullptr, list.Count == 0);
    EXPECT_EQ(list.Tail == nullptr, list.Count == 0);
    return values;
}

// Records for lists that do not own them: the test keeps them alive.
struct Records {
    // Declared before kept, so it is destroyed after the records that point to it. The unique_ptr
    // deletes them without ReleaseItem, so an entry here can only come from a list that released
    // something.
    std::vector<int> released;
    std::vector<std::unique_ptr<Record>> kept;

    // Creates every record up to the value asked for, so index and Value always agree: records[9]
    // on an empty set makes 0 to 9. Growing the vector moves only the unique_ptrs, so record
    // pointers already in a list stay valid.
    Record *operator[](int value)
    {
        while (static_cast<int>(kept.size()) <= value)
            kept.emplace_back(new Record{static_cast<int>(kept.size()), &released});
        return kept[value].get();
    }
    void Fill(LinkedList<Record> &list, int count)
    {
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(list.Append((*this)[i]), static_cast<uint32_t>(i));
    }
};

TEST(LinkedList, AppendReturnsTheNewIndexAndAFirstNodeIsBothEnds)
{
    Records records;
    LinkedList<Record> list;
    EXPECT_EQ(list.Append(records[0]), 0u);
    EXPECT_EQ(list.Head, list.Tail);
    EXPECT_EQ(list.NodeAt(0), list.Head);
    EXPECT_EQ(list.NodeAt(1), nullptr);
    EXPECT_EQ(list.ItemAt(1), nullptr);
    EXPECT_EQ(list.Append(records[1]), 1u);
    EXPECT_EQ(Values(list), (std::vector<int>{0, 1}));
}

TEST(LinkedList, NodeAtFindsEveryPositionAndNothingPastTheEnd)
{
    // One node, an even and an odd count, so the point where the walk changes ends is tried on
    // both kinds of length.
    for (int count : {1, 4, 5}) {
        Records records;
        LinkedList<Record> list;
        records.Fill(list, count);
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(list.ItemAt(i)->Value, i) << count << " nodes, index " << i;
        EXPECT_EQ(list.NodeAt(count), nullptr);
        // The largest 32-bit index would wrap to 0 if one were added to it.
        EXPECT_EQ(list.NodeAt(0xFFFFFFFFu), nullptr);
    }
}

TEST(LinkedList, NodeAtWalksFromTheNearerEnd)
{
    // Of 5 nodes, 0 to 2 are reached from the head and 3 and 4 from the tail. With the link from node 2 to
    // node 3 cut in both directions, only a walk from the nearer end still arrives.
    Records records;
    LinkedList<Record> list;
    records.Fill(list, 5);
    // Both nodes are fetched while the links are whole, since the cut and the repair need them.
    ListNode<Record> *two = list.NodeAt(2);
    ListNode<Record> *three = list.NodeAt(3);
    two->Next = nullptr;
    three->Prev = nullptr;
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(list.NodeAt(i), nullptr) << i;
        EXPECT_EQ(list.ItemAt(i)->Value, i);
    }
    // Joined again before the list is destroyed, as clearing from the head would otherwise stop at
    // node 2.
    two->Next = three;
    three->Prev = two;
}

TEST(LinkedList, RemoveAtHeadTailMiddleAndOnlyNodeKeepsTheLinks)
{
    struct Case {
        int count;
        int removed;
        std::vector<int> left;
    } cases[] = {{3, 0, {1, 2}}, {3, 2, {0, 1}}, {3, 1, {0, 2}}, {1, 0, {}}};
    for (const Case &c : cases) {
        Records records;
        LinkedList<Record> list;
        records.Fill(list, c.count);
        // Remove takes the item's pointer, not a position. The case's number serves as both
        // because Fill puts record i at index i.
        list.Remove(records[c.removed]);
        EXPECT_EQ(Values(list), c.left) << "removing " << c.removed << " of " << c.count;
        // Without OwnsItems the record stays intact and usable.
        EXPECT_EQ(records[c.removed]->Value, c.removed);
        EXPECT_TRUE(records.released.empty());
    }
}

TEST(LinkedList, InsertAtHeadMiddleEndAndPastTheEndKeepsTheLinks)
{
    struct Case {
        int count;
        uint32_t at;
        std::vector<int> after;
    } cases[] = {{3, 0, {9, 0, 1, 2}}, {3, 1, {0, 9, 1, 2}}, {3, 3, {0, 1, 2, 9}}, {3, 7, {0, 1, 2, 9}}, {0, 0, {9}}};
    for (const Case &c : cases) {
        Records records;
        LinkedList<Record> list;
        records.Fill(list, c.count);
        // The returned index is where the item really went: asking for 7 in a list of 3 appends it
        // and returns 3.
        EXPECT_EQ(list.InsertAt(c.at, records[9]), std::min<uint32_t>(c.at, c.count));
        EXPECT_EQ(Values(list), c.after) << "inserting at " << c.at << " of " << c.count;
    }
}

TEST(LinkedList, RemoveOfAnUnknownItemChangesNothingAndADuplicateGoesOnceFromTheFront)
{
    Records records;
    LinkedList<Record> list;
    records.Fill(list, 2);
    // Record 9 exists but was never put in this list.
    list.Remove(records[9]);
    EXPECT_EQ(Values(list), (std::vector<int>{0, 1}));
    // The list is now 0, 1, 0. Removing record 0 takes the front one and leaves 1, 0. Had the rear
    // one gone, 0, 1 would remain.
    list.Append(records[0]);
    list.Remove(records[0]);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 0}));
}

TEST(LinkedList, AnOwningListReleasesOnRemoveAndClearsFromTheHead)
{
    // Lives outside the block so that it can still be read after the list's destructor has logged
    // its last release.
    std::vector<int> released;
    {
        LinkedList<Record> list(OwnsItems);
        Record *items[4];
        for (int i = 0; i < 4; ++i)
            list.Append(items[i] = new Record{i, &released});
        // Item 2 is released at once, and Clear then releases 0, 1 and 3 from the head, giving 2,
        // 0, 1, 3. The records come from new because the list deletes them.
        list.Remove(items[2]);
        EXPECT_EQ(released, (std::vector<int>{2}));
        list.Clear();
        EXPECT_EQ(released, (std::vector<int>{2, 0, 1, 3}));
        EXPECT_EQ(Values(list), std::vector<int>{});
        // A cleared list can be filled again. This record is left for the destructor, which adds
        // the 7.
        list.Append(new Record{7, &released});
    }
    // The destructor clears what is left.
    EXPECT_EQ(released, (std::vector<int>{2, 0, 1, 3, 7}));
}

TEST(LinkedList, ANonOwningListReleasesNothingWhenDestroyed)
{
    // Declared outside the block, so the records outlive the list and can be checked after it is
    // gone.
    Records records;
    {
        LinkedList<Record> list;
        records.Fill(list, 3);
    }
    EXPECT_TRUE(records.released.empty());
    EXPECT_EQ(records[2]->Value, 2);
}

TEST(LinkedList, ArrayItemsAreReleasedAsArrays)
{
    std::vector<int> released;
    LinkedList<Record> list(OwnsItems | ArrayItems);
    // The whole array is one list item, held by the pointer to its first record. Memory from new[]
    // needs delete[], which ReleaseItemArray does after logging 5 and 6 and stopping at -1.
    list.Append(new Record[3]{{5, &released}, {6, &released}, {-1, &released}});
    list.Clear();
    EXPECT_EQ(released, (std::vector<int>{5, 6}));
}

} // namespace
