// Tone and retouching: brightness, contrast, a channel mix, smoothing,
// anti-aliasing and red-eye removal, each a toolkit operation on `bitmap`
// in place; and the picture's colours without touching its pixels, the
// transparent colour and the scaling of a colour by a percentage.
#include <cmath>
#include <cstring>

#include "extImage.h"
#include "toolkit.h"

namespace {

constexpr int32_t kSmoothingValue = 2;
constexpr uint32_t kAntiAliasThreshold = 255;
constexpr uint32_t kAntiAliasSize = 3;
constexpr COLORREF kRedEyeReplacement = 0x000A1405;  // red 5, green 20, blue 10
constexpr int32_t kRedEyeThreshold = 125;
constexpr int32_t kRedEyeLightness = 100;
constexpr uint32_t kReplaceRegion = 1;

struct_TK_ChannelMix emptyMix() {
    struct_TK_ChannelMix mix;
    std::memset(&mix, 0, sizeof(mix));
    mix.uStructSize = sizeof(mix);
    return mix;
}

// A channel times the factor, truncated toward zero and held to 0 .. 255.
BYTE scaledChannel(BYTE value, double factor) {
    const double product = std::trunc(double(value) * factor);
    if (product > 255) return 255;
    if (product < 0) return 0;
    return BYTE(product);
}

}  // namespace

bool extImage::bright(int amount) { return toolkit().brightness(&bitmap, amount) == TK_SUCCESS; }

bool extImage::contrast(int amount) {
    toolkit().contrast(&bitmap, amount);
    return true;
}

void extImage::Concentration(CHANNEL channel, int amount) {
    struct_TK_ChannelMix red = emptyMix(), green = emptyMix(), blue = emptyMix();
    switch (int(channel)) {
        case CHANNEL_BLUE:
            blue.BlueWeight = amount;
            break;
        case CHANNEL_GREEN:
            green.GreenWeight = amount;
            break;
        case CHANNEL_RED:
            red.RedWeight = amount;
            break;
        default:
            red.Constant = green.Constant = blue.Constant = amount;
    }
    toolkit().channelMix(&bitmap, &red, &green, &blue);
}

bool extImage::Smoothing(int) {
    bool smoothed = false;
    toolkit().beginAccess(&bitmap);
    // An emptied handle (all fields zero) has no pixel memory flag.
    if (bitmap.Flags & TK_BITMAP_ALLOCATED)
        smoothed = toolkit().smoothing(&bitmap, kSmoothingValue) == TK_SUCCESS;
    toolkit().endAccess(&bitmap);
    return smoothed;
}

void extImage::AntiAlias(unsigned int direction) {
    toolkit().antiAlias(&bitmap, kAntiAliasThreshold, kAntiAliasSize, direction);
}

void extImage::RedEyeRemove(CRect rect) {
    const RECT area = rect;
    if (toolkit().regionFromRect(&bitmap, nullptr, &area, kReplaceRegion) != TK_SUCCESS) return;
    toolkit().redEye(&bitmap, kRedEyeReplacement, kRedEyeThreshold, kRedEyeLightness);
    toolkit().freeRegion(&bitmap);
}

void extImage::get_transcolor_fromnum(tagRGBQUAD &color, int percent) {
    const double factor = percent * 0.01;
    color.rgbRed = scaledChannel(color.rgbRed, factor);
    color.rgbGreen = scaledChannel(color.rgbGreen, factor);
    color.rgbBlue = scaledChannel(color.rgbBlue, factor);
}

void extImage::SetTransColor(unsigned long color) {
    bitmap.Flags |= TK_BITMAP_TRANSPARENT;
    bitmap.TransparentColor = COLORREF(color);
}
