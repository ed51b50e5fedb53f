/*
 * Tests TLinkedList with pointer and shared_ptr items: order kept by Add, removal of the first
 * match, removal through Remove2 during a locked walk, the trace on Remove2(end), and Clear.
 */
#include "common/tlinkedlist.h"
#include "tracecapture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using quillon::TLinkedList;

namespace {

// The lock is held for the whole range-for walk and released when Items returns.
std::vector<int> Items(TLinkedList<int*>& list)
{
    std::vector<int> items;
    auto lock = list.Lock();
    for (int* item : list)
        items.push_back(*item);
    return items;
}

// Values 0..n-1 to point at; they outlive the list in every test.
struct Fixture
{
    // Items point into this array, so the values outlive the list.
    int values[6] = {0, 1, 2, 3, 4, 5};
    TLinkedList<int*> list;

    explicit Fixture(int n = 6)
    {
        for (int i = 0; i < n; ++i)
            list.Add(&values[i]);
    }
};

TEST(TLinkedListTest, AddKeepsOrderAndEnds)
{
    Fixture f;
    EXPECT_EQ(Items(f.list), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(f.list.Count(), 6);
    EXPECT_EQ(*f.list.First(), 0);
    EXPECT_EQ(*f.list.Last(), 5);

    TLinkedList<int*> empty;
    EXPECT_EQ(empty.First(), nullptr);
    EXPECT_EQ(empty.Last(), nullptr);
    EXPECT_EQ(empty.Count(), 0);
}

TEST(TLinkedListTest, RemoveUnlinksFirstNodeOfItemOnly)
{
    Fixture f(3);
    // The list now holds 0,1,2,1. Remove takes out only the first 1, giving 0,2,1. Removing an
    // item that is not present returns false and leaves the count unchanged.
    f.list.Add(&f.values[1]);
    EXPECT_TRUE(f.list.Remove(&f.values[1]));
    EXPECT_EQ(Items(f.list), (std::vector<int>{0, 2, 1}));
    EXPECT_FALSE(f.list.Remove(&f.values[5]));
    EXPECT_EQ(f.list.Count(), 3);
}

// Walks the whole list under its lock, dropping the items the case names.
struct WalkCase
{
    const char* name;
    std::vector<int> drop;
    std::vector<int> left;
};

class TLinkedListWalkTest : public ::testing::TestWithParam<WalkCase>
{
};

// Remove2 returns the iterator after the removed node, so the loop advances itself only when
// nothing was dropped. Every item is therefore visited exactly once, and First and Last must
// follow the removals at both ends.
TEST_P(TLinkedListWalkTest, Remove2ReturnsNextNode)
{
    Fixture f;
    const WalkCase& c = GetParam();
    std::vector<int> visited;
    {
        auto lock = f.list.Lock();
        for (auto it = f.list.begin(); it != f.list.end();) {
            visited.push_back(**it);
            const bool drop = std::find(c.drop.begin(), c.drop.end(), **it) != c.drop.end();
            it = drop ? f.list.Remove2(it) : std::next(it);
        }
        // The lock is recursive: the locking operations still work inside the walk.
        EXPECT_EQ(f.list.Count(), int(c.left.size()));
    }
    EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(Items(f.list), c.left);
    EXPECT_EQ(f.list.First(), c.left.empty() ? nullptr : &f.values[c.left.front()]);
    EXPECT_EQ(f.list.Last(), c.left.empty() ? nullptr : &f.values[c.left.back()]);
}

INSTANTIATE_TEST_SUITE_P(
    Walks, TLinkedListWalkTest,
    ::testing::Values(WalkCase{"none", {}, {0, 1, 2, 3, 4, 5}}, WalkCase{"head", {0}, {1, 2, 3, 4, 5}},
                      WalkCase{"tail", {5}, {0, 1, 2, 3, 4}}, WalkCase{"headRun", {0, 1, 2}, {3, 4, 5}},
                      WalkCase{"alternate", {1, 3, 5}, {0, 2, 4}}, WalkCase{"all", {0, 1, 2, 3, 4, 5}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Remove2 at end() returns end(), changes nothing, and writes one trace line tagged with its name.
TEST(TLinkedListTest, Remove2OfEndIsTracedAndChangesNothing)
{
    quillon::test::TraceCapture traces;
    Fixture f(2);
    {
        auto lock = f.list.Lock();
        EXPECT_TRUE(f.list.Remove2(f.list.end()) == f.list.end());
    }
    EXPECT_EQ(Items(f.list), (std::vector<int>{0, 1}));
    ASSERT_EQ(traces.Lines().size(), 1);
    EXPECT_TRUE(traces.Lines().front().startsWith(QStringLiteral("[TLinkedList.Remove2]")));
}

// The list holds a copy of each shared_ptr: a is added twice, giving use_count 3. Clear releases
// those copies, bringing it back to 1, and the list can be used again afterwards.
TEST(TLinkedListTest, ClearFreesNodesButNotItems)
{
    auto a = std::make_shared<int>(1);
    auto b = std::make_shared<int>(2);
    TLinkedList<std::shared_ptr<int>> list;
    list.Add(a);
    list.Add(b);
    list.Add(a);
    EXPECT_EQ(a.use_count(), 3);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(a.use_count(), 1);
    EXPECT_EQ(*b, 2);
    list.Add(b);
    EXPECT_EQ(list.First(), b);
}

} // namespace
