// The bands of a sheet's page: cells painted on many threads at once come
// out as whole rows, in order, with a bounded number of bands held, and a
// sink that fails stops the painting.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "sheet_bands.h"

namespace {

// Keeps every row it is given; fails from row `failAt` on when asked to.
class RecordingSink : public RowSink {
public:
    explicit RecordingSink(int width, int failAt = -1) : width_(width), failAt_(failAt) {}
    bool write(const uint8_t *rows, ptrdiff_t stride, int count) override {
        for (int y = 0; y < count; ++y) {
            if (int(rows_.size()) == failAt_) return false;
            rows_.emplace_back(rows + y * stride, rows + y * stride + width_ * 3);
        }
        return true;
    }
    bool finish() override { return finished_ = true; }
    std::string error() const override { return "refused"; }

    std::vector<std::vector<uint8_t>> rows_;
    bool finished_ = false;

private:
    int width_, failAt_;
};

// A page of `bands` bands of `columns` cells, each cell a column of the
// band's width / columns pixels painted with its own number, on 8 threads
// taking cells in order.
struct Page {
    static constexpr int kCellWidth = 5, kBandHeight = 3, kTail = 2;
    int columns, bands;
    int width() const { return columns * kCellWidth; }
    static uint8_t valueOf(int cell) { return uint8_t(1 + cell % 250); }
};

void paintPage(const Page &page, SheetBands &sheet, int slots, std::atomic<int> *ahead) {
    const int cells = page.columns * page.bands;
    std::atomic<int> next{0};
    std::mutex mutex;
    std::vector<int> started(size_t(page.bands), 0);
    auto run = [&] {
        for (int cell; (cell = next++) < cells;) {
            const int band = cell / page.columns;
            if (uint8_t *rows = sheet.acquire(band)) {
                {
                    // No band is painted while one `slots` bands before it
                    // is still held.
                    std::lock_guard<std::mutex> lock(mutex);
                    ++started[size_t(band)];
                    int lowest = band;
                    for (int b = 0; b < band; ++b)
                        if (started[size_t(b)] < page.columns) lowest = std::min(lowest, b);
                    *ahead = std::max(ahead->load(), band - lowest);
                }
                const int left = (cell % page.columns) * Page::kCellWidth * 3;
                for (int y = 0; y < Page::kBandHeight; ++y)
                    std::fill_n(rows + y * sheet.stride() + left, Page::kCellWidth * 3,
                                Page::valueOf(cell));
            }
            sheet.cellDone(band);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) threads.emplace_back(run);
    for (std::thread &thread : threads) thread.join();
    (void)slots;
}

TEST(SheetBands, HandsOverWholeRowsInOrderHoldingFewBands) {
    for (const int slots : {1, 2, 5}) {
        const Page page{4, 40};
        RecordingSink sink(page.width());
        SheetBands sheet(page.width(), Page::kBandHeight,
                         std::vector<int>(size_t(page.bands), page.columns), Page::kTail, slots,
                         RGB(9, 8, 7), sink);
        ASSERT_TRUE(sheet.ok());
        std::atomic<int> ahead{0};
        paintPage(page, sheet, slots, &ahead);
        ASSERT_TRUE(sheet.finish());
        EXPECT_TRUE(sink.finished_);
        EXPECT_LT(ahead.load(), slots) << slots << " slots";
        ASSERT_EQ(sink.rows_.size(), size_t(page.bands * Page::kBandHeight + Page::kTail));
        for (int y = 0; y < page.bands * Page::kBandHeight; ++y) {
            const int band = y / Page::kBandHeight;
            for (int x = 0; x < page.width(); ++x)
                ASSERT_EQ(sink.rows_[size_t(y)][size_t(3 * x)],
                          Page::valueOf(band * page.columns + x / Page::kCellWidth))
                    << "row " << y << " pixel " << x << ", " << slots << " slots";
        }
        // The tail is the background, B, G, R.
        const std::vector<uint8_t> &last = sink.rows_.back();
        EXPECT_EQ(last[0], 7);
        EXPECT_EQ(last[1], 8);
        EXPECT_EQ(last[2], 9);
    }
}

// A band whose cells were all given up is background, and still goes out.
TEST(SheetBands, EmptyCellsLeaveTheBackground) {
    const Page page{3, 2};
    RecordingSink sink(page.width());
    SheetBands sheet(page.width(), Page::kBandHeight, {3, 0}, 0, 2, RGB(1, 2, 3), sink);
    for (int cell = 0; cell < 3; ++cell) sheet.cellDone(0);
    ASSERT_TRUE(sheet.finish());
    ASSERT_EQ(sink.rows_.size(), size_t(2 * Page::kBandHeight));
    EXPECT_EQ(sink.rows_.back()[2], 1);
}

TEST(SheetBands, AFailingSinkStopsThePainting) {
    const Page page{4, 30};
    RecordingSink sink(page.width(), 2 * Page::kBandHeight);
    SheetBands sheet(page.width(), Page::kBandHeight,
                     std::vector<int>(size_t(page.bands), page.columns), 0, 2, RGB(0, 0, 0), sink);
    std::atomic<int> ahead{0};
    paintPage(page, sheet, 2, &ahead);  // returns: no worker waits forever
    EXPECT_TRUE(sheet.failed());
    EXPECT_FALSE(sheet.finish());
    EXPECT_FALSE(sink.finished_);
    EXPECT_EQ(sink.rows_.size(), size_t(2 * Page::kBandHeight));
}

}  // namespace
