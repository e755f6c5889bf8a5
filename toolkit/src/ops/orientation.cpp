#include "ops/orientation.h"

#include "kernel/kernel_operations.h"

namespace tk {

namespace {

constexpr int32_t kQuarterClockwise = 9000;
constexpr int32_t kHalfTurn = 18000;
constexpr int32_t kQuarterCounterClockwise = 27000;
constexpr uint32_t kTurnHoldsWholePicture = 0x1;

// Each orientation as a turn (clockwise, hundredths of a degree) followed by
// a mirror (left and right swap) or a flip (top and bottom swap).
struct Upright {
    int32_t turn;
    bool mirror;
    bool flip;
};

constexpr Upright kUpright[9] = {
    {0, false, false},                         // (unused)
    {0, false, false},                         // 1: as stored
    {0, true, false},                          // 2: mirrored
    {kHalfTurn, false, false},                 // 3: upside down
    {0, false, true},                          // 4: flipped
    {kQuarterClockwise, true, false},          // 5: transposed
    {kQuarterClockwise, false, false},         // 6: lying on its left side
    {kQuarterClockwise, false, true},          // 7: transposed the other way
    {kQuarterCounterClockwise, false, false},  // 8: lying on its right side
};

}  // namespace

int turnUpright(struct_TK_Bitmap *bitmap, int32_t orientation) {
    if (orientation <= 1 || orientation > 8) return TK_SUCCESS;
    const Upright &upright = kUpright[orientation];
    // The turn goes first: it is the one step that takes new memory, so a
    // failure leaves the picture untouched.
    if (upright.turn != 0)
        if (int status = rotate(bitmap, upright.turn, kTurnHoldsWholePicture, 0);
            status != TK_SUCCESS)
            return status;
    if (upright.mirror) return mirror(bitmap);
    if (upright.flip) return flip(bitmap);
    return TK_SUCCESS;
}

}  // namespace tk
