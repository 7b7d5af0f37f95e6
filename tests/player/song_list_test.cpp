// The play list the window shows and the player thread plays: the entry that comes next after
// an end, a Prev, a removal and a reordering.
#include "player/song_list.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

std::vector<uint64_t> ids(const SongList& list) {
    std::vector<uint64_t> result;
    for (const SongList::Entry& entry : list.entries()) result.push_back(entry.id);
    return result;
}

std::string currentPath(const SongList& list) {
    SongList::Entry entry;
    return list.current_entry(&entry) ? entry.path : "(none)";
}

TEST(SongListTest, StepsForwardToTheEndAndBackToTheFirst) {
    SongList list;
    EXPECT_FALSE(list.step(false));
    EXPECT_EQ(list.current(), -1);
    list.replace({"a", "b", "c"});
    EXPECT_EQ(currentPath(list), "a");
    EXPECT_TRUE(list.step(false));
    EXPECT_TRUE(list.step(false));
    EXPECT_EQ(currentPath(list), "c");
    // The end keeps the last entry current, so that Prev reaches the earlier ones.
    EXPECT_FALSE(list.step(false));
    EXPECT_EQ(currentPath(list), "c");
    EXPECT_TRUE(list.step(true));
    EXPECT_TRUE(list.step(true));
    EXPECT_TRUE(list.step(true));  // the first stays the first
    EXPECT_EQ(currentPath(list), "a");

    // An entry appended once the last step found none is told apart: the list it joins has
    // ended, and only a new run plays it.
    EXPECT_FALSE(list.append("d"));
    list.set_current(3);
    EXPECT_FALSE(list.step(false));
    EXPECT_TRUE(list.append("e"));
    list.set_current(list.current());  // a new run
    EXPECT_FALSE(list.append("f"));

    // A list emptied while it plays ends when the player thread finds nothing to play.
    SongList emptied;
    emptied.replace({"a"});
    SongList::Entry entry;
    ASSERT_TRUE(emptied.take_current(&entry));
    emptied.remove({entry.id});
    EXPECT_FALSE(emptied.append("b"));
    emptied.remove(ids(emptied));
    EXPECT_FALSE(emptied.take_current(&entry));
    EXPECT_TRUE(emptied.append("c"));
}

TEST(SongListTest, RemovingEntriesKeepsTheCurrentOneOrLetsItsFollowerComeNext) {
    struct Case {
        std::vector<int> removed;  // indexes of a, b, c, d (current: b)
        bool currentGone;
        std::string current;       // current entry after the removal
        std::string afterStep;     // after the song's end
    };
    const std::vector<Case> cases = {
        {{0}, false, "b", "c"},        // before the current one
        {{3}, false, "b", "c"},        // after it
        {{1}, true, "c", "c"},         // the current one: its follower plays next
        {{1, 2}, true, "d", "d"},      // it and its follower
        {{1, 2, 3}, true, "a", "(end)"},  // it and all after it: the list ends
    };
    for (const Case& c : cases) {
        SongList list;
        list.replace({"a", "b", "c", "d"});
        list.set_current(1);
        std::vector<uint64_t> all = ids(list), gone;
        for (int index : c.removed) gone.push_back(all[size_t(index)]);
        EXPECT_EQ(list.remove(gone), c.currentGone);
        EXPECT_EQ(currentPath(list), c.current) << c.removed.size();
        std::string next = list.step(false) ? currentPath(list) : "(end)";
        EXPECT_EQ(next, c.afterStep) << c.removed.size();
    }
    SongList list;
    list.replace({"a"});
    EXPECT_TRUE(list.remove(ids(list)));
    EXPECT_EQ(list.current(), -1);
    EXPECT_FALSE(list.step(false));
}

TEST(SongListTest, ReorderingKeepsTheCurrentEntryWhereverItGoes) {
    SongList list;
    list.replace({"a", "b", "c"});
    list.set_current(1);
    std::vector<uint64_t> before = ids(list);
    // c, b, a; an unknown id is passed over.
    list.reorder({before[2], 999, before[1], before[0]});
    std::vector<std::string> paths;
    for (const SongList::Entry& entry : list.entries()) paths.push_back(entry.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(currentPath(list), "b");
    EXPECT_EQ(list.index_of(before[0]), 2);
    ASSERT_TRUE(list.step(false));
    EXPECT_EQ(currentPath(list), "a");
    // Entries missing from the order keep their place at the end; appended ones get new ids.
    list.reorder({before[0]});
    list.append("d");
    EXPECT_EQ(list.entries().front().path, "a");
    EXPECT_EQ(list.entries().back().path, "d");
    std::vector<uint64_t> after = ids(list);
    EXPECT_EQ(std::set<uint64_t>(after.begin(), after.end()).size(), 4u);
}

}  // namespace
