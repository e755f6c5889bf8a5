// The toolkit's real processing module: blending (blend.cpp), tone
// changes, channel mixes, smoothing, anti-aliasing and red-eye removal
// (tone_ops.cpp, smoothing.cpp, anti_alias.cpp, red_eye.cpp). The binding table
// (binding.cpp) points at these; library code reaches them only through the
// binding.
//
// Every operation works in place on pictures of every depth, keeps the
// picture's depth, and leaves the alpha channel of 32 and 64-bit pictures
// as it is (blending aside). Only the red-eye removal heeds the paint region.
#pragma once

#include "toolkit_records.h"
#include "win_types.h"

namespace tk {

// Mixes the area of src into dst: opacity of the source out of 255.
int blendBitmaps(struct_TK_Bitmap *dst, int32_t dstLeft, int32_t dstTop, int32_t width,
                 int32_t height, struct_TK_Bitmap *src, int32_t srcLeft, int32_t srcTop,
                 uint32_t opacity);

// Amounts of brightness and contrast are tenths of a percent, -1000 to 1000.
// Brightness adds amount / 1000 of the full scale to each channel (1000:
// white, -1000: black); contrast multiplies each channel's distance from the
// middle of the scale by 1 + amount / 1000 (-1000: flat middle gray, 1000:
// twice the distance).
int contrast(struct_TK_Bitmap *bitmap, int32_t amount);
int brightness(struct_TK_Bitmap *bitmap, int32_t amount);

// Each pixel becomes the average of the (2 value - 1) x (2 value - 1)
// pixels around it (those inside the picture); value 1 or more.
int smoothing(struct_TK_Bitmap *bitmap, int32_t value);

// Inside the paint region (the whole picture without one): a pixel is red
// when its red channel exceeds `threshold` (0..255) and is more than one and
// a half times both other channels. A red pixel becomes `replacement`
// shaded by the pixel's own gray level, at `lightness` percent (0 or more).
int redEye(struct_TK_Bitmap *bitmap, COLORREF replacement, int32_t threshold, int32_t lightness);

// Softens pixels whose neighbourhood (a `size` x `size` square, odd, 3 to
// 15) has a contrast of gray levels of at most `threshold` (0..255; 255: all
// pixels): such a pixel becomes the average of its neighbours in the
// direction asked for: 0 all of the square, 1 its row, 2 its column, 3 its
// two diagonals.
int antiAlias(struct_TK_Bitmap *bitmap, uint32_t threshold, uint32_t size, uint32_t direction);

// The new red, green and blue channels made from the three records (their
// size is 20), in that order.
int channelMix(struct_TK_Bitmap *bitmap, const struct_TK_ChannelMix *red,
               const struct_TK_ChannelMix *green, const struct_TK_ChannelMix *blue);

}  // namespace tk
