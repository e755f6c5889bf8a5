/*
 * Runs a caller's function over a picture, either on each colour by itself or on the picture as a
 * whole. Colour changes work in place on 16-bit B, G, R, A: rows are read into a buffer, changed
 * and written back, while a palette picture has its entries changed once and, where those cannot
 * simply be replaced, its pixel indices sent through a map. Filters write into a second picture,
 * which the handle takes over only after the steps before it have succeeded. Both kinds check the
 * handle first and return its status on failure.
 */
#include "processing/picture_passes.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kernel/handle_checks.h"
#include "kernel/pixel_convert.h"
#include "kernel/pixel_rows.h"
#include "nearest_color.h"
#include "rect_math.h"

namespace tk {

namespace {

// rgbReserved is left out, so entries that differ only there count as one colour.
bool sameColor(const RGBQUAD &a, const RGBQUAD &b) {
    return a.rgbBlue == b.rgbBlue && a.rgbGreen == b.rgbGreen && a.rgbRed == b.rgbRed;
}

// The palette entries after the change, as 8-bit colours.
std::vector<RGBQUAD> changedEntries(const std::vector<RGBQUAD> &palette, const SpanChange &change) {
    std::vector<uint16_t> wide(palette.size() * 4);
    for (size_t i = 0; i < palette.size(); ++i) {
        // Times 257 stretches 0..255 exactly onto 0..65535 (128 becomes 32896), and the rounded
        // division below brings 32896 back to 128. An entry the change leaves alone therefore
        // returns exactly, which indexMap relies on to keep its index.
        wide[i * 4 + 0] = uint16_t(palette[i].rgbBlue * 257u);
        wide[i * 4 + 1] = uint16_t(palette[i].rgbGreen * 257u);
        wide[i * 4 + 2] = uint16_t(palette[i].rgbRed * 257u);
        // Entries go in as opaque; the alpha the change leaves is dropped, and rgbReserved is
        // carried over from the old entry.
        wide[i * 4 + 3] = 65535;
    }
    change(wide.data(), int32_t(palette.size()));
    std::vector<RGBQUAD> out(palette.size());
    for (size_t i = 0; i < palette.size(); ++i) {
        const auto narrow = [&](size_t c) {
            return BYTE((wide[i * 4 + c] * 255u + 32767u) / 65535u);
        };
        out[i] = RGBQUAD{narrow(0), narrow(1), narrow(2), palette[i].rgbReserved};
    }
    return out;
}

// For each palette index, the index of its changed colour: the same index
// when the colour did not change, an entry of that colour when there is one,
// a new entry while the palette has room (not in gray pictures, whose
// palette is a fixed ramp), else the nearest entry.
std::vector<uint8_t> indexMap(struct_TK_Bitmap *bitmap, BitmapMemory *memory,
                              const std::vector<RGBQUAD> &changed) {
    std::vector<RGBQUAD> &palette = memory->palette;
    const bool gray = bitmap->Order == TK_ORDER_GRAY;
    // The comparison below needs the colours from before the change, while the loop may write new
    // entries into the palette.
    const std::vector<RGBQUAD> original = palette;
    uint32_t used = std::min<uint32_t>(bitmap->ColorsUsed, uint32_t(palette.size()));
    std::vector<uint8_t> map(palette.size());
    for (size_t i = 0; i < palette.size(); ++i) {
        const RGBQUAD &wanted = changed[i];
        if (sameColor(wanted, original[i])) {
            map[i] = uint8_t(i);
            continue;
        }
        // The search includes entries added earlier in this loop, so equal results share one slot.
        // With 4 of 16 entries used, if 0 and 1 both turn into the same new colour, 0 takes slot 4
        // and 1 then finds it there.
        const auto found = std::find_if(palette.begin(), palette.begin() + used,
                                        [&](const RGBQUAD &c) { return sameColor(c, wanted); });
        if (found != palette.begin() + used) {
            map[i] = uint8_t(found - palette.begin());
        } else if (!gray && used < palette.size()) {
            palette[used] = RGBQUAD{wanted.rgbBlue, wanted.rgbGreen, wanted.rgbRed, 0};
            map[i] = uint8_t(used++);
        } else {
            // At least one entry is searched, even when ColorsUsed is 0.
            map[i] = uint8_t(NearestColorIndex(palette.data(), used ? used : 1,
                                               {wanted.rgbRed, wanted.rgbGreen, wanted.rgbBlue}));
        }
    }
    if (!gray) bitmap->ColorsUsed = used;
    return map;
}

// The rectangles a change covers: the region's, inside the picture, or the
// whole picture.
std::vector<RECT> coveredRects(const struct_TK_Bitmap *bitmap, const BitmapMemory *memory,
                               bool insideRegion) {
    const RECT whole{0, 0, bitmap->Width, bitmap->Height};
    if (!insideRegion || !memory->region) return {whole};
    std::vector<RECT> rects;
    for (const RECT &r : memory->region->rectangles()) {
        const RECT clipped{std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0),
                           std::min<LONG>(r.right, whole.right),
                           std::min<LONG>(r.bottom, whole.bottom)};
        // A rectangle wholly outside comes out empty or inverted and is dropped: in a picture 100
        // wide, left 120 and right 150 clip to 120 and 100. If none remain, no pixel changes.
        if (clipped.left < clipped.right && clipped.top < clipped.bottom) rects.push_back(clipped);
    }
    return rects;
}

// A colour picture changed as a whole only needs its entries replaced. Gray pictures must keep
// their ramp, and a region must not recolour pixels outside it that share an index, so both get
// new indices pixel by pixel.
int changePaletteColors(struct_TK_Bitmap *bitmap, BitmapMemory *memory, const SpanChange &change,
                        bool insideRegion) {
    const std::vector<RGBQUAD> changed = changedEntries(memory->palette, change);
    const bool everywhere = !insideRegion || !memory->region;
    if (everywhere && bitmap->Order != TK_ORDER_GRAY) {
        memory->palette = changed;
        return TK_SUCCESS;
    }
    const std::vector<uint8_t> map = indexMap(bitmap, memory, changed);
    const int32_t bpp = bitmap->BitsPerPixel;
    for (const RECT &r : coveredRects(bitmap, memory, insideRegion))
        for (int32_t y = r.top; y < r.bottom; ++y) {
            uint8_t *row = displayRow(bitmap, memory, y);
            for (int32_t x = r.left; x < r.right; ++x)
                putIndex(row, x, bpp, map[indexAt(row, x, bpp)]);
        }
    return TK_SUCCESS;
}

// The handle takes over the new picture with the old one's paint region and
// resolution; its flags and colours stay.
void takeOver(struct_TK_Bitmap *bitmap, BitmapMemory *memory, struct_TK_Bitmap *replacement) {
    // Region and resolution go onto the replacement before transfer hands it to the handle. The
    // region is moved, so the old memory's must not be used afterwards.
    const MemoryRef replacementMemory = resolve(replacement);
    replacementMemory->region = std::move(memory->region);
    replacement->XResolution = bitmap->XResolution;
    replacement->YResolution = bitmap->YResolution;
    transfer(bitmap, replacement);
}

}  // namespace

// The buffer must hold Width * 4 values, as the full row is read.
void readRow16(const struct_TK_Bitmap *bitmap, BitmapMemory *memory, int32_t y, uint16_t *bgra) {
    readSpanBGRA16(bitmap, memory, displayRow(bitmap, memory, y), 0, bitmap->Width, bgra);
}

void writeRow16(const struct_TK_Bitmap *bitmap, BitmapMemory *memory, int32_t y,
                const uint16_t *bgra) {
    writeSpanBGRA16(displayRow(bitmap, memory, y), bitmap->BitsPerPixel, bitmap->Order, 0,
                    bitmap->Width, bgra);
}

// The change is called once per row of each covered rectangle, or once for the entire palette, so
// its result must not depend on a pixel's position or on the count it is handed.
int changeColors(struct_TK_Bitmap *bitmap, const SpanChange &change, bool insideRegion) {
    MemoryRef memory;
    const int status = requireBitmap(bitmap, &memory);
    if (status != TK_SUCCESS) return status;
    if (isPaletteDepth(bitmap->BitsPerPixel))
        return changePaletteColors(bitmap, memory, change, insideRegion);

    // One buffer serves all rectangles, because coveredRects clips them to the picture: 100 pixels
    // across need 400 values.
    std::vector<uint16_t> span(size_t(bitmap->Width) * 4);
    for (const RECT &r : coveredRects(bitmap, memory, insideRegion)) {
        const int32_t count = clampedRectWidth(r);
        for (int32_t y = r.top; y < r.bottom; ++y) {
            uint8_t *row = displayRow(bitmap, memory, y);
            readSpanBGRA16(bitmap, memory, row, r.left, count, span.data());
            change(span.data(), count);
            writeSpanBGRA16(row, bitmap->BitsPerPixel, bitmap->Order, r.left, count, span.data());
        }
    }
    return TK_SUCCESS;
}

int filterPicture(struct_TK_Bitmap *bitmap, const PictureFilter &filter) {
    MemoryRef memory;
    int status = requireBitmap(bitmap, &memory);
    if (status != TK_SUCCESS) return status;

    // Palette pictures are filtered as 24-bit colour pictures.
    const bool palette = isPaletteDepth(bitmap->BitsPerPixel);
    struct_TK_Bitmap working;
    // The release below runs for every depth, and without a palette working is never filled, so it
    // must not hold stray values.
    std::memset(&working, 0, sizeof(working));
    if (palette) {
        status = convertBitmap(&working, bitmap, 24, TK_ORDER_BGR);
        if (status != TK_SUCCESS) return status;
    }
    const struct_TK_Bitmap *source = palette ? &working : bitmap;
    const MemoryRef sourceMemory = palette ? resolve(&working) : memory;

    struct_TK_Bitmap out;
    std::memset(&out, 0, sizeof(out));
    // Depth and order come from source, so a palette picture gets a 24-bit output here.
    status = allocate(&out, source->Width, source->Height, source->BitsPerPixel, source->Order,
                      source->ViewPerspective, nullptr, 0);
    if (status == TK_SUCCESS) {
        const MemoryRef outMemory = resolve(&out);
        filter(source, sourceMemory, &out, outMemory);
        if (palette) {
            const int32_t order = bitmap->Order == TK_ORDER_GRAY ? TK_ORDER_GRAY : TK_ORDER_BGR;
            status = convertBitmap(&out, &out, bitmap->BitsPerPixel, order);
        }
    }
    // source may point at working, so it is released only once the filter has run.
    release(&working);
    if (status != TK_SUCCESS) {
        release(&out);
        return status;
    }
    takeOver(bitmap, memory, &out);
    return TK_SUCCESS;
}

}  // namespace tk
