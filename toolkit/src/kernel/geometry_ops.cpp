// Kernel module: turning, flipping and mirroring bitmaps.
//
// Flips and mirrors work in place. Turns build the turned picture in new
// memory of the same depth, order, row layout and palette, and the handle
// takes it over, keeping its flags and colours; the old memory goes only
// once the new one exists. A paint region moves with the pixels where they
// move exactly (quarter and half turns, flips, mirrors); a turn by another
// angle leaves the picture without one.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "kernel/geometry.h"
#include "kernel/handle_checks.h"
#include "kernel/kernel_operations.h"
#include "kernel/pixel_rows.h"

namespace tk {

namespace {

constexpr int32_t kFullTurn = 36000;
constexpr int32_t kQuarterTurn = 9000;

enum : uint32_t {
    kTurnHoldsWholePicture = 0x1,  // the new bitmap grows to hold the whole turned picture
};

// Where pixel (x, y) of a width x height picture goes.
enum class Move { Clockwise, CounterClockwise, HalfTurn, Flip, Mirror };

RECT movedRect(const RECT &r, Move move, int32_t width, int32_t height) {
    switch (move) {
        case Move::Clockwise:  // (x, y) -> (H - 1 - y, x)
            return RECT{height - r.bottom, r.left, height - r.top, r.right};
        case Move::CounterClockwise:  // (x, y) -> (y, W - 1 - x)
            return RECT{r.top, width - r.right, r.bottom, width - r.left};
        case Move::HalfTurn:
            return RECT{width - r.right, height - r.bottom, width - r.left, height - r.top};
        case Move::Flip:
            return RECT{r.left, height - r.bottom, r.right, height - r.top};
        case Move::Mirror:
            return RECT{width - r.right, r.top, width - r.left, r.bottom};
    }
    return r;
}

// The region moved with the pixels; null when there is none.
std::unique_ptr<Region> movedRegion(const BitmapMemory *memory, Move move, int32_t width,
                                    int32_t height) {
    if (!memory->region) return nullptr;
    std::vector<RECT> rects = memory->region->rectangles();
    for (RECT &r : rects) r = movedRect(r, move, width, height);
    return std::unique_ptr<Region>(Region::fromRects(rects));
}

// A new bitmap of the given size for a turned copy of `bitmap`: the same
// depth, order, row layout and palette (with the colours in use).
int allocateTurned(struct_TK_Bitmap *out, const struct_TK_Bitmap *bitmap,
                   const BitmapMemory *memory, int32_t width, int32_t height) {
    std::memset(out, 0, sizeof(*out));
    const int status =
        allocate(out, width, height, bitmap->BitsPerPixel, bitmap->Order, bitmap->ViewPerspective,
                 memory->palette.data(), uint32_t(memory->palette.size()));
    if (status != TK_SUCCESS) return status;
    if (isPaletteDepth(bitmap->BitsPerPixel) && bitmap->Order != TK_ORDER_GRAY)
        out->ColorsUsed = std::min<uint32_t>(bitmap->ColorsUsed, 1u << bitmap->BitsPerPixel);
    return TK_SUCCESS;
}

// The handle takes over the turned picture; its flags and colours stay.
void takeOver(struct_TK_Bitmap *bitmap, struct_TK_Bitmap *turned, bool swapResolution) {
    turned->XResolution = swapResolution ? bitmap->YResolution : bitmap->XResolution;
    turned->YResolution = swapResolution ? bitmap->XResolution : bitmap->YResolution;
    transfer(bitmap, turned);
}

int turnByQuarter(struct_TK_Bitmap *bitmap, BitmapMemory *memory, bool clockwise) {
    struct_TK_Bitmap turned;
    const int status = allocateTurned(&turned, bitmap, memory, bitmap->Height, bitmap->Width);
    if (status != TK_SUCCESS) return status;
    const MemoryRef turnedMemory = resolve(&turned);
    turnQuarter(rowView(bitmap, memory), bitmap->Width, bitmap->Height,
                rowView(&turned, turnedMemory), bitmap->BitsPerPixel, clockwise);
    turnedMemory->region = movedRegion(memory, clockwise ? Move::Clockwise : Move::CounterClockwise,
                                       bitmap->Width, bitmap->Height);
    takeOver(bitmap, &turned, true);
    return TK_SUCCESS;
}

void turnByHalf(struct_TK_Bitmap *bitmap, BitmapMemory *memory) {
    const RowView rows = rowView(bitmap, memory);
    mirrorRows(rows, bitmap->Width, bitmap->Height, bitmap->BitsPerPixel);
    flipRows(rows, bitmap->Width, bitmap->Height, bitmap->BitsPerPixel);
    memory->region = movedRegion(memory, Move::HalfTurn, bitmap->Width, bitmap->Height);
}

// The fill as a pixel of the turned picture. A palette picture with a free
// entry gains the fill colour when none of its colours is it, so that the
// uncovered parts show that colour and not only the nearest one.
FillPattern fillOfTurned(struct_TK_Bitmap *turned, BitmapMemory *memory, COLORREF fill) {
    if (isPaletteDepth(turned->BitsPerPixel) && turned->Order != TK_ORDER_GRAY) {
        const RGBQUAD wanted{GetBValue(fill), GetGValue(fill), GetRValue(fill), 0};
        const uint32_t used =
            std::min<uint32_t>(turned->ColorsUsed, uint32_t(memory->palette.size()));
        const bool present = std::any_of(
            memory->palette.begin(), memory->palette.begin() + used, [&](const RGBQUAD &c) {
                return c.rgbBlue == wanted.rgbBlue && c.rgbGreen == wanted.rgbGreen &&
                       c.rgbRed == wanted.rgbRed;
            });
        if (!present && used < memory->palette.size()) {
            memory->palette[used] = wanted;
            turned->ColorsUsed = used + 1;
        }
    }
    return fillPatternFor(turned, memory, fill);
}

int turnFreely(struct_TK_Bitmap *bitmap, BitmapMemory *memory, int32_t angle, uint32_t flags,
               COLORREF fill) {
    int32_t width = bitmap->Width, height = bitmap->Height;
    if (flags & kTurnHoldsWholePicture)
        turnedSize(bitmap->Width, bitmap->Height, angle, &width, &height);
    struct_TK_Bitmap turned;
    const int status = allocateTurned(&turned, bitmap, memory, width, height);
    if (status != TK_SUCCESS) return status;
    const MemoryRef turnedMemory = resolve(&turned);
    const FillPattern pattern = fillOfTurned(&turned, turnedMemory, fill);
    turnFree(rowView(bitmap, memory), bitmap->Width, bitmap->Height, rowView(&turned, turnedMemory),
             width, height, angle, pattern);
    takeOver(bitmap, &turned, false);
    return TK_SUCCESS;
}

}  // namespace

int rotate(struct_TK_Bitmap *bitmap, int32_t angle, uint32_t flags, COLORREF fill) {
    MemoryRef memory;
    const int status = requireBitmap(bitmap, &memory);
    if (status != TK_SUCCESS) return status;
    if (flags & ~uint32_t(kTurnHoldsWholePicture)) return TK_ERR_INVALID_PARAM;

    // Whole turns either way are nothing; the rest is a clockwise angle.
    int32_t clockwise = angle % kFullTurn;
    if (clockwise < 0) clockwise += kFullTurn;
    if (clockwise == 0) return TK_SUCCESS;
    if (clockwise == 2 * kQuarterTurn) {
        turnByHalf(bitmap, memory);  // the same size with either flag
        return TK_SUCCESS;
    }
    if (clockwise % kQuarterTurn == 0 && (flags & kTurnHoldsWholePicture))
        return turnByQuarter(bitmap, memory, clockwise == kQuarterTurn);
    return turnFreely(bitmap, memory, clockwise, flags, fill);
}

int flip(struct_TK_Bitmap *bitmap) {
    MemoryRef memory;
    const int status = requireBitmap(bitmap, &memory);
    if (status != TK_SUCCESS) return status;
    flipRows(rowView(bitmap, memory), bitmap->Width, bitmap->Height, bitmap->BitsPerPixel);
    memory->region = movedRegion(memory, Move::Flip, bitmap->Width, bitmap->Height);
    return TK_SUCCESS;
}

int mirror(struct_TK_Bitmap *bitmap) {
    MemoryRef memory;
    const int status = requireBitmap(bitmap, &memory);
    if (status != TK_SUCCESS) return status;
    mirrorRows(rowView(bitmap, memory), bitmap->Width, bitmap->Height, bitmap->BitsPerPixel);
    memory->region = movedRegion(memory, Move::Mirror, bitmap->Width, bitmap->Height);
    return TK_SUCCESS;
}

}  // namespace tk
