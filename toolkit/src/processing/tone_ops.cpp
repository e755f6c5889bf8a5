// Processing module: brightness, contrast and channel mixes, changes of
// each pixel's colour by its colour alone.
#include <vector>

#include "processing/picture_passes.h"
#include "processing/processing_operations.h"

namespace tk {

namespace {

// The largest amount either way. Amounts count in thousandths of a full-scale change, so 250
// stands for a quarter.
constexpr int32_t kMaxAmount = 1000;
constexpr double kFullScale = 65535.0;

// Both ends belong to the range. The lower one matters to contrasted: below -1000 its factor would
// turn negative and invert the colours.
bool isAmount(int32_t amount) { return amount >= -kMaxAmount && amount <= kMaxAmount; }

// The same curve for the three colour channels, through a table of every
// 16-bit value.
int applyCurve(struct_TK_Bitmap *bitmap, double (*curve)(double value, double amount),
               double amount) {
    // One entry for each value a uint16_t can hold, so the lookups below need no range check. The
    // curve runs 65536 times however many pixels the picture has.
    std::vector<uint16_t> table(65536);
    for (size_t v = 0; v < table.size(); ++v) table[v] = clampChannel(curve(double(v), amount));
    return changeColors(
        bitmap,
        [&table](uint16_t *bgra, int32_t count) {
            for (int32_t i = 0; i < count; ++i, bgra += 4) {
                bgra[0] = table[bgra[0]];
                bgra[1] = table[bgra[1]];
                bgra[2] = table[bgra[2]];
            }
        },
        false);
}

// Amount 1000 adds 65535, which lifts even black to full scale; -1000 brings even white down to 0.
// The sum may leave the 16-bit range, so applyCurve passes it through clampChannel.
double brighter(double value, double amount) { return value + amount / kMaxAmount * kFullScale; }

// Scales the distance from the middle, 32767.5, by a factor from 0 to 2. At amount 500 the value
// 40000 lies 7232.5 above the middle and moves to 10848.75 above it, 43616.25.
double contrasted(double value, double amount) {
    const double middle = kFullScale / 2;
    return (value - middle) * (1.0 + amount / kMaxAmount) + middle;
}

bool isMixRecord(const struct_TK_ChannelMix *mix) {
    return mix->uStructSize == sizeof(struct_TK_ChannelMix);
}

// One new channel from the old B, G, R: weights in percent, the constant in
// 8-bit units.
inline uint16_t mixed(const struct_TK_ChannelMix &mix, const uint16_t *bgra) {
    // The multiplier 257 takes an 8-bit constant to 16 bits, since 255 * 257 is 65535. The sums
    // are made in double, so large weights cannot overflow an integer.
    return clampChannel((double(mix.RedWeight) * bgra[2] + double(mix.GreenWeight) * bgra[1] +
                         double(mix.BlueWeight) * bgra[0]) /
                            100.0 +
                        double(mix.Constant) * 257.0);
}

}  // namespace

int brightness(struct_TK_Bitmap *bitmap, int32_t amount) {
    if (!isAmount(amount)) return TK_ERR_INVALID_PARAM;
    return applyCurve(bitmap, brighter, amount);
}

int contrast(struct_TK_Bitmap *bitmap, int32_t amount) {
    if (!isAmount(amount)) return TK_ERR_INVALID_PARAM;
    return applyCurve(bitmap, contrasted, amount);
}

int channelMix(struct_TK_Bitmap *bitmap, const struct_TK_ChannelMix *red,
               const struct_TK_ChannelMix *green, const struct_TK_ChannelMix *blue) {
    if (!red || !green || !blue) return TK_ERR_INVALID_PARAM;
    // Comes after the null test because isMixRecord reads through the pointer.
    if (!isMixRecord(red) || !isMixRecord(green) || !isMixRecord(blue)) return TK_ERR_STRUCT_SIZE;
    const struct_TK_ChannelMix r = *red, g = *green, b = *blue;
    return changeColors(
        bitmap,
        [&](uint16_t *bgra, int32_t count) {
            for (int32_t i = 0; i < count; ++i, bgra += 4) {
                // All three results are computed before one is stored, since each mix needs the
                // old blue, green and red.
                const uint16_t newRed = mixed(r, bgra), newGreen = mixed(g, bgra),
                               newBlue = mixed(b, bgra);
                bgra[0] = newBlue;
                bgra[1] = newGreen;
                bgra[2] = newRed;
            }
        },
        false);
}

}  // namespace tk
