#include <gtest/gtest.h>

#include <map>
#include <random>

#include "shared/OrderList.h"

namespace {

template <typename List, typename K>
void ExpectMatches(const List& list, const std::map<K, void*>& ref) {
    ASSERT_EQ(list.Count(), static_cast<int>(ref.size()));
    int i = 0;
    for (const auto& [key, data] : ref) {
        auto* node = list.Items(i);
        ASSERT_EQ(node->Key, key);
        ASSERT_EQ(node->Data, data);
        ASSERT_EQ(node->Left, i == 0 ? nullptr : list.Items(i - 1));
        ASSERT_EQ(node->Right, i + 1 == list.Count() ? nullptr : list.Items(i + 1));
        ++i;
    }
}

template <typename List, typename K>
void ExpectSearch(const List& list, const std::map<K, void*>& ref, const K& key) {
    typename List::Node* node = nullptr;
    bool found = list.Search(key, node);
    auto it = ref.lower_bound(key);
    if (it != ref.end() && it->first == key) {
        ASSERT_TRUE(found);
        ASSERT_EQ(node->Key, key);
    } else {
        ASSERT_FALSE(found);
        if (it == ref.begin()) ASSERT_EQ(node, nullptr);
        else ASSERT_EQ(node->Key, std::prev(it)->first);  // the predecessor
    }
}

}  // namespace

TEST(OrderList, AgreesWithAReferenceAfterEveryOperation) {
    std::mt19937 rng(42);
    TOrderList list;
    std::map<std::int64_t, void*> ref;
    int disposed = 0;
    list.DisposeData = [&](void*) { ++disposed; };
    int expectDisposed = 0;
    const std::int64_t keys[] = {-1, 1, 0, 4294967295LL, 4294967296LL, INT64_MIN, INT64_MAX, -4294967296LL};
    for (int step = 0; step < 3000; ++step) {
        std::int64_t key = step % 5 == 0 ? keys[rng() % 8] : static_cast<std::int64_t>(rng() % 200) - 100;
        void* data = reinterpret_cast<void*>(static_cast<std::intptr_t>(step + 1));
        if (rng() % 3) {
            bool inserted = list.Insert(key, data);
            ASSERT_EQ(inserted, ref.emplace(key, data).second);
        } else {
            bool deleted = list.Delete(key);
            ASSERT_EQ(deleted, ref.erase(key) == 1);
            if (deleted) ++expectDisposed;
        }
        ExpectMatches(list, ref);
        ExpectSearch(list, ref, static_cast<std::int64_t>(rng() % 220) - 110);
        ExpectSearch(list, ref, keys[rng() % 8]);
    }
    EXPECT_EQ(disposed, expectDisposed);
    int before = disposed;
    int count = list.Count();
    list.Clear();
    EXPECT_EQ(disposed - before, count);
    EXPECT_EQ(list.Count(), 0);
}

TEST(OrderList, EdgeCases) {
    TOrderList list;
    TOrderListNode* node = reinterpret_cast<TOrderListNode*>(1);
    EXPECT_FALSE(list.Search(5, node));
    EXPECT_EQ(node, nullptr);
    ASSERT_TRUE(list.Insert(5, nullptr));
    EXPECT_EQ(list.Items(0)->Left, nullptr);
    EXPECT_EQ(list.Items(0)->Right, nullptr);
    list.Insert(1, nullptr);
    list.Insert(3, nullptr);
    int marker = 0;
    EXPECT_FALSE(list.Insert(3, &marker));
    EXPECT_EQ(list.Items(1)->Data, nullptr);
    list.Delete(1);
    EXPECT_EQ(list.Items(0)->Key, 3);
    EXPECT_EQ(list.Items(0)->Left, nullptr);
    EXPECT_EQ(list.Items(0)->Right->Key, 5);
    // The project's own error, which the callers' handlers catch.
    for (int outside : {2, -1}) EXPECT_THROW(list.Items(outside), ECorvane) << outside;
    EXPECT_FALSE(list.Delete(42));
}

TEST(StrOrderList, BytewiseCaseSensitiveOrderAgainstAReference) {
    TStrOrderList list;
    EXPECT_EQ(list.Tag, 0);
    std::map<std::string, void*> ref;
    std::mt19937 rng(7);
    const char* alphabet[] = {"a", "B", "ab", "A", "b", "", "\xE4\xB8\xAD", "aB", "zz", "\x7F"};
    for (int step = 0; step < 1500; ++step) {
        std::string key = std::string(alphabet[rng() % 10]) + alphabet[rng() % 10];
        if (rng() % 3) {
            ASSERT_EQ(list.Insert(key, nullptr), ref.emplace(key, nullptr).second);
        } else {
            ASSERT_EQ(list.Delete(key), ref.erase(key) == 1);
        }
        ExpectMatches(list, ref);
        ExpectSearch(list, ref, std::string(alphabet[rng() % 10]));
    }
    TStrOrderList small;
    small.Insert("a", nullptr);
    small.Insert("B", nullptr);
    small.Insert("ab", nullptr);
    EXPECT_EQ(small.Items(0)->Key, "B");
    EXPECT_EQ(small.Items(2)->Key, "ab");
    TStrOrderListNode* n;
    EXPECT_FALSE(small.Search("A", n));
}

TEST(StrOrderList, DisposeRunsOncePerNodeAfterTheNodeLeft) {
    TStrOrderList list;
    std::vector<void*> disposed;
    list.DisposeData = [&](void* p) {
        disposed.push_back(p);
        TStrOrderListNode* n;
        EXPECT_FALSE(list.Search("k", n) && n->Data == p);  // already gone when the callback runs
    };
    int a = 0, b = 0;
    list.Insert("k", &a);
    list.Insert("m", &b);
    list.Delete("k");
    EXPECT_EQ(disposed, std::vector<void*>{&a});
    list.Clear();
    EXPECT_EQ(disposed, (std::vector<void*>{&a, &b}));
    TStrOrderList plain;  // without a callback the data is left alone
    plain.Insert("x", &a);
    plain.Clear();
}
