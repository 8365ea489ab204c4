// The tree's map from records to items: every insert, overwrite, erase and clear agrees with a standard map, over
// keys that stand next to one another as records in one heap block do.
#include <gtest/gtest.h>

#include <random>
#include <unordered_map>
#include <vector>

#include "buddylist/RecordMap.h"

namespace {

TEST(RecordMap, AgreesWithAStandardMapThroughPutsErasesAndClears)
{
    std::vector<char> records(4000);
    RecordMap<int> map;
    std::unordered_map<const void *, int> expected;
    std::mt19937 random(30);
    for (int step = 0; step < 200000; ++step) {
        const void *key = &records[random() % records.size()];
        const unsigned choice = random() % 100;
        if (choice < 55) {
            map.Put(key, step);
            expected[key] = step;
        } else if (choice < 99) {
            map.Erase(key);
            expected.erase(key);
        } else if (step % 7 == 0) {
            map.Clear();
            expected.clear();
        }
        ASSERT_EQ(map.Size(), expected.size()) << "step " << step;
        if (step % 997 == 0) {
            for (const char &record : records) {
                auto found = expected.find(&record);
                const int *value = map.Find(&record);
                ASSERT_EQ(value != nullptr, found != expected.end()) << "step " << step;
                if (value) {
                    ASSERT_EQ(*value, found->second) << "step " << step;
                }
            }
        }
    }
    EXPECT_EQ(map.Find(nullptr), nullptr);
}

TEST(RecordMap, KeepsItsEntriesWhenReservedForMoreAndFindsNothingWhenEmpty)
{
    std::vector<char> records(100);
    RecordMap<int> map;
    EXPECT_EQ(map.Find(&records[0]), nullptr);
    map.Erase(&records[0]);
    for (int i = 0; i < 100; ++i)
        map.Put(&records[i], i);
    map.Reserve(100000);
    ASSERT_EQ(map.Size(), 100u);
    for (int i = 0; i < 100; ++i) {
        ASSERT_NE(map.Find(&records[i]), nullptr) << i;
        EXPECT_EQ(*map.Find(&records[i]), i);
    }
}

} // namespace
