// The module's one collection: an intrusive doubly linked list of record pointers with an ownership flag.
#pragma once

#include <stdint.h>

const uint8_t OwnsItems = 0x80;
// Only with OwnsItems: each item is an array of elements, released as an array.
const uint8_t ArrayItems = 0x40;

template <typename T> struct ListNode {
    T *Item = nullptr;
    ListNode *Prev = nullptr;
    ListNode *Next = nullptr;

    explicit ListNode(T *item) : Item(item) {}
    // A node never owns its item on its own account.
    virtual ~ListNode() {}
};

// Each element type provides ReleaseItem(T *), its release rule, and ReleaseItemArray(T *) when a list of it
// may carry ArrayItems.
template <typename T> struct LinkedList {
    uint32_t Count = 0;
    ListNode<T> *Head = nullptr;
    ListNode<T> *Tail = nullptr;
    uint8_t Flags = 0;

    LinkedList() = default;
    // An owning list is given OwnsItems right at construction.
    explicit LinkedList(uint8_t flags) : Flags(flags) {}
    LinkedList(const LinkedList &) = delete;
    LinkedList &operator=(const LinkedList &) = delete;
    virtual ~LinkedList() { Clear(); }

    uint32_t Append(T *item)
    {
        ListNode<T> *node = new ListNode<T>(item);
        if (!Head) {
            Head = Tail = node;
        } else {
            Tail->Next = node;
            node->Prev = Tail;
            Tail = node;
        }
        ++Count;
        return Count - 1;
    }

    // Puts item at index, the items from there on moving one place back; at the end when index is past it.
    uint32_t InsertAt(uint32_t index, T *item)
    {
        ListNode<T> *next = NodeAt(index);
        if (!next)
            return Append(item);
        ListNode<T> *node = new ListNode<T>(item);
        node->Next = next;
        node->Prev = next->Prev;
        if (next->Prev)
            next->Prev->Next = node;
        else
            Head = node;
        next->Prev = node;
        ++Count;
        return index;
    }

    ListNode<T> *NodeAt(uint32_t index) const
    {
        if (index >= Count)
            return nullptr;
        ListNode<T> *node;
        if (index <= Count / 2) {
            node = Head;
            for (uint32_t i = 0; i < index; ++i)
                node = node->Next;
        } else {
            node = Tail;
            for (uint32_t i = 0; i < Count - 1 - index; ++i)
                node = node->Prev;
        }
        return node;
    }

    T *ItemAt(uint32_t index) const
    {
        ListNode<T> *node = NodeAt(index);
        return node ? node->Item : nullptr;
    }

    void Remove(T *item)
    {
        ListNode<T> *node = Head;
        for (uint32_t i = 0; node && i < Count; ++i, node = node->Next) {
            if (node->Item == item) {
                Discard(node);
                return;
            }
        }
    }

    void Clear()
    {
        for (uint32_t n = Count; n > 0 && Head; --n)
            Discard(Head);
    }

private:
    void Discard(ListNode<T> *node)
    {
        if (node->Prev)
            node->Prev->Next = node->Next;
        else
            Head = node->Next;
        if (node->Next)
            node->Next->Prev = node->Prev;
        else
            Tail = node->Prev;
        // Unlinked before the item is released: a release rule may walk this list again (a window's
        // destruction, for instance) and must not find the node.
        if (Flags & OwnsItems) {
            if (Flags & ArrayItems)
                ReleaseItemArray(node->Item);
            else
                ReleaseItem(node->Item);
        }
        delete node;
        --Count;
    }
};
