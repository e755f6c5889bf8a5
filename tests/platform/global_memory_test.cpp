// Global memory blocks: lock counts, handles from addresses, refusals.
#include <gtest/gtest.h>

#include <cstring>

#include "platform_fixtures.h"

namespace {

// Follows global memory blocks through their life: allocate, lock for an address, map the address
// back to the handle, free, and refuse the dead handle. Further tests cover lock counts, foreign
// values, an oversized request and empty blocks. Refusal looks different from call to call:
// GlobalFree returns null on success and the handle itself on refusal, while GlobalLock and
// GlobalHandle return null when they refuse.
TEST(GlobalMemory, LockGivesTheAddressAndHandleGivesTheHandleBack) {
    for (UINT flags : {UINT(GMEM_FIXED), UINT(GMEM_MOVEABLE), UINT(GHND), UINT(GPTR)}) {
        SCOPED_TRACE(flags);
        HGLOBAL block = GlobalAlloc(flags, 100);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(GlobalSize(block), 100u);
        auto *bytes = static_cast<uint8_t *>(GlobalLock(block));
        ASSERT_NE(bytes, nullptr);
        // Only GHND and GPTR carry this flag; the contents of the other blocks are unspecified
        // until written.
        if (flags & GMEM_ZEROINIT) {
            for (int i = 0; i < 100; ++i) ASSERT_EQ(bytes[i], 0);
        }
        std::memset(bytes, 0x5A, 100);
        EXPECT_EQ(GlobalHandle(bytes), block);
        EXPECT_EQ(GlobalHandle(bytes + 99), block);  // any address inside
        // The valid offsets are 0 to 99, so one past the end belongs to no block.
        EXPECT_EQ(GlobalHandle(bytes + 100), nullptr);
        EXPECT_EQ(GlobalLock(block), bytes);  // the block never moves
        // The block has been locked twice and never unlocked; freeing it succeeds all the same.
        EXPECT_EQ(GlobalFree(GlobalHandle(bytes)), nullptr);
        EXPECT_EQ(GlobalHandle(bytes), nullptr);
        EXPECT_EQ(GlobalFree(block), block);  // freed twice: refused
        EXPECT_EQ(GlobalLock(block), nullptr);
        EXPECT_EQ(GlobalSize(block), 0u);
    }
}

TEST(GlobalMemory, LockCountsOfMoveableBlocks) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 8);
    GlobalLock(block);
    GlobalLock(block);
    // The result tells whether the block is still locked: the count goes from 2 to 1, then to 0,
    // and stays there.
    EXPECT_TRUE(GlobalUnlock(block));   // still locked once
    EXPECT_FALSE(GlobalUnlock(block));  // now unlocked
    EXPECT_FALSE(GlobalUnlock(block));  // not locked at all
    HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 8);
    GlobalLock(fixed);
    EXPECT_FALSE(GlobalUnlock(fixed));  // fixed blocks keep no count
    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(GlobalFree(fixed), nullptr);
}

TEST(GlobalMemory, RefusesWhatItDidNotIssue) {
    int local = 0;
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
    EXPECT_EQ(GlobalFree(&local), static_cast<HGLOBAL>(&local));
    EXPECT_EQ(GlobalLock(&local), nullptr);
    EXPECT_EQ(GlobalHandle(&local), nullptr);
    EXPECT_EQ(GlobalHandle(nullptr), nullptr);
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, size_t(1) << 62), nullptr);
    // A zero-byte block is still a block of its own.
    HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(GlobalSize(empty), 0u);
    // Even without usable bytes the lock needs a real address, and GlobalHandle must match that
    // start address although the range behind it is empty.
    void *address = GlobalLock(empty);
    EXPECT_NE(address, nullptr);
    EXPECT_EQ(GlobalHandle(address), empty);
    EXPECT_EQ(GlobalFree(empty), nullptr);
}

}  // namespace
