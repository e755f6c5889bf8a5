// The generational slot table: stale keys, retired slots, the cap on slots,
// kinds, and many threads filing and removing at once.
#include "slot_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Table = SlotTable<int>;

enum class Op { Add, Find, Remove };

// One call of a script. An Add stores the key it gets under `key` and
// expects `index`/`generation` (a null key when `ok` is false); Find and
// Remove use the key stored under `key` and expect success as `ok` says.
struct Step {
    Op op;
    // Picks one of the four entries of `keys` in the test below, so it must stay within 0 to 3; it
    // is not the slot's index.
    int key;
    bool ok;
    // Compared only for an Add that succeeds, so the other steps leave both at zero.
    uint32_t index = 0;
    uint32_t generation = 0;
};

// Each script runs on a fresh table, so its first Add expects slot 0, generation 1.
struct Script {
    const char *name;
    uint32_t maxSlots;
    uint32_t lastGeneration;
    std::vector<Step> steps;
};

TEST(SlotTable, Scripts) {
    // In the second script slot 0 issues generations 1 and 2 and is then retired, so key 2 lands
    // in slot 1. With a cap of 2 and slot 1 still filed, the next Add gets a null key. The third
    // script shows that a last generation of 0 still lets a slot issue generation 1 once.
    const Script scripts[] = {
        {"a removed key is stale, also once its slot is filed again",
         4,
         Table::kLastGeneration,
         {{Op::Add, 0, true, 0, 1},
          {Op::Remove, 0, true},
          {Op::Find, 0, false},
          {Op::Remove, 0, false},
          {Op::Add, 1, true, 0, 2},
          {Op::Find, 0, false},
          {Op::Remove, 0, false},
          {Op::Find, 1, true}}},
        {"a slot that issued its last generation is retired and still counts against the cap",
         2,
         2,
         {{Op::Add, 0, true, 0, 1},
          {Op::Remove, 0, true},
          {Op::Add, 1, true, 0, 2},
          {Op::Remove, 1, true},
          {Op::Add, 2, true, 1, 1},
          {Op::Find, 0, false},
          {Op::Find, 1, false},
          {Op::Add, 3, false},
          {Op::Find, 2, true}}},
        {"a slot of one generation serves one object",
         1,
         0,
         {{Op::Add, 0, true, 0, 1}, {Op::Remove, 0, true}, {Op::Add, 1, false}}},
        {"the cap is reached and a removal makes room",
         2,
         Table::kLastGeneration,
         {{Op::Add, 0, true, 0, 1},
          {Op::Add, 1, true, 1, 1},
          {Op::Add, 2, false},
          {Op::Remove, 0, true},
          {Op::Add, 3, true, 0, 2},
          {Op::Find, 1, true},
          {Op::Find, 3, true}}},
    };
    for (const Script &script : scripts) {
        SCOPED_TRACE(script.name);
        Table table(script.maxSlots, script.lastGeneration);
        SlotKey keys[4];
        uint32_t live = 0;
        for (size_t i = 0; i < script.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step &step = script.steps[i];
            switch (step.op) {
                case Op::Add: {
                    auto object = std::make_shared<int>(int(i));
                    keys[step.key] = table.add(object);
                    // Later steps look up this key, so a wrong outcome ends the whole test, the
                    // remaining scripts included.
                    ASSERT_EQ(bool(keys[step.key]), step.ok);
                    if (step.ok) {
                        EXPECT_EQ(keys[step.key], (SlotKey{step.index, step.generation}));
                        // Compares shared pointers, so the table must return the very object filed
                        // and not an equal one.
                        EXPECT_EQ(table.find(keys[step.key]), object);
                        ++live;
                    }
                    break;
                }
                case Op::Find:
                    EXPECT_EQ(table.find(keys[step.key]) != nullptr, step.ok);
                    EXPECT_EQ(table.contains(keys[step.key]), step.ok);
                    break;
                case Op::Remove:
                    EXPECT_EQ(table.remove(keys[step.key]) != nullptr, step.ok);
                    if (step.ok) --live;
                    break;
            }
            // Checked after refused steps too: a failed Add or a stale Remove must leave the count
            // alone, and a retired slot is not counted as live.
            EXPECT_EQ(table.liveCount(), live);
        }
    }
}

TEST(SlotTable, KeysNameOnlyTheirOwnKindAndNothingElse) {
    Table table;
    const SlotKey key = table.add(std::make_shared<int>(7), 3);
    ASSERT_TRUE(key);
    EXPECT_FALSE(table.add(nullptr, 3));
    // Near misses of the real key: the generation after it, the neighbouring slot, generation 0 of
    // the same slot, and the null key.
    const SlotKey others[] = {
        {key.index, key.generation + 1}, {key.index + 1, key.generation}, {key.index, 0}, {}};
    for (const SlotKey &other : others) EXPECT_FALSE(table.contains(other, 3));
    EXPECT_FALSE(table.find(key, 2));
    // A removal under the wrong kind must leave the object filed, since the visit and find under
    // kind 3 below still need it.
    EXPECT_FALSE(table.remove(key, 2));

    int seen = 0;
    EXPECT_FALSE(table.visit(key, 2, [&](int &value) { seen = value; }));
    EXPECT_EQ(seen, 0);
    // The callback gets the stored object itself: `seen` takes 7, and the increment leaves 8 for
    // the next find.
    EXPECT_TRUE(table.visit(key, 3, [&](int &value) { seen = value++; }));
    EXPECT_EQ(seen, 7);
    EXPECT_EQ(*table.find(key, 3), 8);
    EXPECT_TRUE(table.remove(key, 3));
    EXPECT_EQ(table.liveCount(), 0u);
}

TEST(SlotTable, ManyThreadsFileFindAndRemoveAtOnce) {
    // Each thread files its own objects and must always find its own values;
    // keys another thread removed never find anything, even once their
    // slots are filed again. A small cap keeps the slots changing hands.
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    // A thread holds at most one object at a time, so 8 live objects at most share 16 slots and
    // the cap alone never refuses an add.
    Table table(kThreads * 2);
    std::atomic<int> failures{0};
    // Sized before the threads start; each writes only its own element, so no lock is needed.
    std::vector<SlotKey> removed(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            SlotKey last;
            for (int i = 0; i < kRounds; ++i) {
                // Unique across threads, for example 2005 for thread 1 in round 5, so finding
                // another thread's object shows up as a wrong value.
                const int value = t * kRounds + i;
                const SlotKey key = table.add(std::make_shared<int>(value));
                if (!key) {
                    failures++;
                    continue;
                }
                const std::shared_ptr<int> found = table.find(key);
                if (!found || *found != value) failures++;
                if (!table.visit(key, 0, [&](int &held) { failures += held != value; })) failures++;
                // The order matters: `key` is looked up only after its removal. `last` is null in
                // the first round and finds nothing then either.
                if (!table.remove(key) || table.find(key) || table.find(last)) failures++;
                last = key;
            }
            removed[t] = last;
        });
    }
    for (std::thread &thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    for (const SlotKey &key : removed) EXPECT_FALSE(table.contains(key));
    EXPECT_EQ(table.liveCount(), 0u);
}

}  // namespace
