// One memory budget for every load of the process: loads on many threads at
// once stay within it together, a load over it alone is refused with -2
// before it allocates and the status text names the budget, and frame lists
// are counted against it before their frames exist.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "codec_decode.h"
#include "file/file_operations.h"
#include "file/load_pipeline.h"
#include "kernel/frame_list.h"
#include "memory_bombs.h"
#include "memory_budget.h"
#include "webp_builder.h"

namespace {

using tktest::Bitmap;
using tktest::Bytes;
using tktest::inMemory;

constexpr uint64_t kMiB = uint64_t(1) << 20;

struct BudgetOf {
    explicit BudgetOf(uint64_t bytes) {
        setMemoryBudgetLimitForTests(bytes);
        resetMemoryBudgetPeakForTests();
    }
    ~BudgetOf() { setMemoryBudgetLimitForTests(0); }
};

// A lossless WebP: libwebp holds the whole picture again while it decodes,
// so one load reserves about 2 MiB of a 512 x 512 picture.
Bytes losslessWebp(int side) {
    return tktest::encodeWebp(
        tktest::makeBgra(side, side, [](int x, int y) { return 0xFF000000u | uint32_t(x ^ y); }),
        true, false);
}

int loadBytes(const Bytes &file, Bitmap &bitmap, uint32_t flags) {
    struct_load_options options;
    tk::defaultLoadOptions(&options, sizeof(options));
    options.Flags = flags;
    return tk::loadMemory(file.data(), bitmap.get(), sizeof(struct_TK_Bitmap), 0, TK_ORDER_BGR,
                          int32_t(file.size()), &options, nullptr);
}

TEST(SharedBudget, LoadsOnManyThreadsWaitForEachOtherAndStayWithinTheBudget) {
    const Bytes file = losslessWebp(512);
    const BudgetOf budget(5 * kMiB);  // two such loads at a time, not three
    constexpr int kThreads = 12;
    std::vector<int> statuses(kThreads, TK_FAILURE);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 4 && statuses[i] != TK_ERR_NO_MEMORY; ++round) {
                Bitmap bitmap;
                statuses[i] = loadBytes(file, bitmap, TK_LOAD_WAIT_FOR_MEMORY);
            }
        });
    for (std::thread &thread : threads) thread.join();
    for (int status : statuses) EXPECT_EQ(status, TK_SUCCESS);
    EXPECT_LE(memoryBudgetPeak(), 5 * kMiB);
    EXPECT_GT(memoryBudgetPeak(), 2 * kMiB);
    EXPECT_EQ(memoryBudgetInUse(), 0u);  // every load gave its memory back
}

TEST(SharedBudget, ALoadOverTheBudgetAloneIsRefusedAndTheTextNamesTheBudget) {
    const Bytes file = losslessWebp(512);
    const BudgetOf budget(1 * kMiB);
    const uint32_t liveBefore = tk_live_bitmap_count();
    for (uint32_t flags : {0u, uint32_t(TK_LOAD_WAIT_FOR_MEMORY)}) {
        Bitmap bitmap;
        EXPECT_EQ(loadBytes(file, bitmap, flags), TK_ERR_NO_MEMORY);
        const std::string text = tk_status_text(TK_ERR_NO_MEMORY);
        EXPECT_NE(text.find("over the 1 MiB memory budget"), std::string::npos) << text;
    }
    EXPECT_EQ(tk_live_bitmap_count(), liveBefore);
    EXPECT_EQ(memoryBudgetPeak(), 0u);  // refused before anything was reserved
}

TEST(SharedBudget, FrameListsOverTheBudgetAreRefusedBeforeTheirFramesExist) {
    const Bytes frame = tktest::encodeWebp(
        tktest::makeBgra(256, 256, [](int x, int y) { return 0xFF000000u | uint32_t(x * y); }),
        false, false);
    struct Case {
        const char *name;
        Bytes file;
        uint64_t budget;  // 0: the default
        int status;
    };
    const Case cases[] = {
        // Its one frame fits the budget alone, but not beside the canvas
        // libwebp decodes a lossless frame into first.
        {"lossless WebP of 16383 x 16383",
         tktest::losslessWebpOfOneColour(16383, 16383, ~0u, false), 0, TK_ERR_NO_MEMORY},
        {"three frames of 256 KiB, budget 512 KiB",
         tktest::animateWebp(256, 256, 0, {{frame}, {frame}, {frame}}), 512 << 10,
         TK_ERR_NO_MEMORY},
        {"three frames of 256 KiB, budget 2 MiB",
         tktest::animateWebp(256, 256, 0, {{frame}, {frame}, {frame}}), 2 * kMiB, TK_SUCCESS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const BudgetOf budget(c.budget);
        const uint32_t liveBefore = tk_live_bitmap_count();
        std::shared_ptr<tk::FrameList> list;
        tk::ImageInfo image;
        EXPECT_EQ(
            tk::loadFramesFromSource(inMemory(c.file), TK_ORDER_BGR, false, &list, nullptr, &image),
            c.status);
        if (c.status != TK_SUCCESS) {
            EXPECT_EQ(tk_live_bitmap_count(), liveBefore);
            EXPECT_EQ(memoryBudgetPeak(), 0u);
        }
        EXPECT_EQ(memoryBudgetInUse(), 0u);  // a list made is its owner's
    }
}

}  // namespace
