// A map from records to what a tree keeps for them, in one table: tens of thousands of buddies go in at every fill
// and out at every clear, and an allocation for each cost Wine's heap more than the rest of the bookkeeping.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

// Open addressing over a power-of-two table at most half full, linear probing; an erase moves the entries behind
// it back, so that no marks of erased entries pile up.
template <typename Value> class RecordMap {
public:
    Value *Find(const void *key)
    {
        size_t at = SlotOf(key);
        return at != NONE ? &Slots[at].Item : nullptr;
    }
    const Value *Find(const void *key) const
    {
        size_t at = SlotOf(key);
        return at != NONE ? &Slots[at].Item : nullptr;
    }
    // Puts the value in under key, in place of what key had.
    void Put(const void *key, const Value &value)
    {
        if ((Count + 1) * 2 > Slots.size())
            Grow(Count + 1);
        size_t at = Home(key);
        while (Slots[at].Key && Slots[at].Key != key)
            at = (at + 1) & (Slots.size() - 1);
        if (!Slots[at].Key)
            ++Count;
        Slots[at] = {key, value};
    }
    void Erase(const void *key)
    {
        size_t gap = SlotOf(key);
        if (gap == NONE)
            return;
        const size_t mask = Slots.size() - 1;
        for (size_t at = (gap + 1) & mask; Slots[at].Key; at = (at + 1) & mask) {
            // An entry whose home lies cyclically after the gap, up to where it stands, must stay.
            size_t home = Home(Slots[at].Key);
            bool stays = gap < at ? (home > gap && home <= at) : (home > gap || home <= at);
            if (!stays) {
                Slots[gap] = Slots[at];
                gap = at;
            }
        }
        Slots[gap].Key = nullptr;
        --Count;
    }
    // Empties the map and keeps its table.
    void Clear()
    {
        for (Slot &slot : Slots)
            slot.Key = nullptr;
        Count = 0;
    }
    // Room for count entries without growing.
    void Reserve(size_t count)
    {
        if (count * 2 > Slots.size())
            Grow(count);
    }
    size_t Size() const { return Count; }

private:
    struct Slot {
        const void *Key;
        Value Item;
    };
    static const size_t NONE = static_cast<size_t>(-1);
    std::vector<Slot> Slots;
    size_t Count = 0;

    // Records are heap blocks: the low bits say little, so the address is spread over the table by a
    // multiplication (Fibonacci hashing) and taken from the top.
    size_t Home(const void *key) const
    {
        uint64_t spread = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(spread >> 32) & (Slots.size() - 1);
    }
    size_t SlotOf(const void *key) const
    {
        if (Slots.empty() || !key)
            return NONE;
        for (size_t at = Home(key); Slots[at].Key; at = (at + 1) & (Slots.size() - 1))
            if (Slots[at].Key == key)
                return at;
        return NONE;
    }
    void Grow(size_t count)
    {
        size_t size = 16;
        while (size < count * 2)
            size *= 2;
        std::vector<Slot> old;
        old.swap(Slots);
        Slots.assign(size, Slot{nullptr, Value{}});
        Count = 0;
        for (const Slot &slot : old)
            if (slot.Key)
                Put(slot.Key, slot.Item);
    }
};
