#pragma once
// Sorted lists with binary search and neighbour links: TOrderList (signed 64-bit keys) and
// TStrOrderList (8-bit text keys, compared byte by byte, case-sensitive). No lock of their own.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Error.h"

// Called with a node's data when the node leaves the list.
using TDisposeData = std::function<void(void* pData)>;

template <typename K>
struct TOrderListNodeT {
    TOrderListNodeT* Left = nullptr;
    TOrderListNodeT* Right = nullptr;
    K Key{};
    void* Data = nullptr;
};

template <typename K>
class TOrderListT {
public:
    using Node = TOrderListNodeT<K>;

    TOrderListT() = default;
    TOrderListT(const TOrderListT&) = delete;
    TOrderListT& operator=(const TOrderListT&) = delete;
    ~TOrderListT() { Clear(); }

    TDisposeData DisposeData;
    std::int32_t Tag = 0;  // free for the owner's use

    int Count() const { return static_cast<int>(nodes_.size()); }

    Node* Items(int index) const {
        if (index < 0 || index >= Count()) throw ECorvane("List index out of bounds (" + std::to_string(index) + ")");
        return nodes_[static_cast<std::size_t>(index)].get();
    }

    // Absent: false, and Node is the predecessor in key order (or none).
    bool Search(const K& key, Node*& node) const {
        int pos;
        return Find(key, node, pos);
    }

    bool Insert(const K& key, void* data) {
        Node* prev;
        int pos;
        if (Find(key, prev, pos)) return false;
        auto node = std::make_unique<Node>();
        node->Key = key;
        node->Data = data;
        Node* raw = node.get();
        if (prev) {
            raw->Left = prev;
            raw->Right = prev->Right;
            if (prev->Right) prev->Right->Left = raw;
            prev->Right = raw;
            nodes_.insert(nodes_.begin() + (pos + 1), std::move(node));
        } else {
            raw->Right = nodes_.empty() ? nullptr : nodes_.front().get();
            if (raw->Right) raw->Right->Left = raw;
            nodes_.insert(nodes_.begin(), std::move(node));
        }
        return true;
    }

    bool Delete(const K& key) {
        Node* node;
        int pos;
        if (!Find(key, node, pos)) return false;
        if (node->Right) node->Right->Left = node->Left;
        if (node->Left) node->Left->Right = node->Right;
        // Out of the list before the callback runs, so a callback that looks at the list sees
        // it consistent.
        std::unique_ptr<Node> owned = std::move(nodes_[static_cast<std::size_t>(pos)]);
        nodes_.erase(nodes_.begin() + pos);
        if (DisposeData) DisposeData(owned->Data);
        return true;
    }

    void Clear() {
        std::vector<std::unique_ptr<Node>> old;
        old.swap(nodes_);
        if (DisposeData)
            for (auto& n : old) DisposeData(n->Data);
    }

private:
    static int Compare(const K& a, const K& b) {
        if constexpr (std::is_same_v<K, std::string>) {
            int c = a.compare(b);  // char_traits<char> compares as unsigned bytes
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        } else {
            return a < b ? -1 : (a > b ? 1 : 0);
        }
    }

    bool Find(const K& key, Node*& node, int& pos) const {
        node = nullptr;
        pos = -1;
        int lo = 0, hi = Count() - 1;
        if (lo > hi) return false;
        for (;;) {
            Node* l = nodes_[static_cast<std::size_t>(lo)].get();
            Node* h = nodes_[static_cast<std::size_t>(hi)].get();
            int cl = Compare(key, l->Key);
            if (cl == 0) { node = l; pos = lo; return true; }
            int ch = Compare(key, h->Key);
            if (ch == 0) { node = h; pos = hi; return true; }
            if (cl < 0) { node = l->Left; pos = lo - 1; return false; }
            if (ch > 0) { node = h; pos = hi; return false; }
            if (lo >= hi - 1) { node = l; pos = lo; return false; }
            int mid = (lo + hi) / 2;
            Node* m = nodes_[static_cast<std::size_t>(mid)].get();
            int cm = Compare(key, m->Key);
            if (cm == 0) { node = m; pos = mid; return true; }
            if (cm < 0) hi = mid - 1; else lo = mid;
        }
    }

    std::vector<std::unique_ptr<Node>> nodes_;
};

using TOrderListNode = TOrderListNodeT<std::int64_t>;
using TStrOrderListNode = TOrderListNodeT<std::string>;
using TOrderList = TOrderListT<std::int64_t>;
using TStrOrderList = TOrderListT<std::string>;
