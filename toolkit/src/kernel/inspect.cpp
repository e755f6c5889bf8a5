// Inspection helpers: read-only views of a handle's memory for tests and the
// command-line program.
#include <algorithm>

#include "kernel/bitmap_store.h"
#include "kernel/pixel_rows.h"
#include "toolkit.h"

// Coordinates count from the displayed top-left corner, whichever way the rows are stored; on
// false, *argb is left untouched.
bool tk_get_pixel(const struct_TK_Bitmap *bitmap, int32_t x, int32_t y, uint32_t *argb) {
    auto memory = tk::resolve(bitmap);
    if (!memory || !argb) return false;
    if (x < 0 || y < 0 || x >= bitmap->Width || y >= bitmap->Height) return false;
    uint8_t bgra[4];
    tk::readSpanBGRA(bitmap, memory, tk::displayRow(bitmap, memory, y), x, 1, bgra);
    // Depths without an alpha channel report alpha 0, so blue 1, green 2, red 3 gives 0x00030201.
    const uint32_t alpha = tk::hasAlphaChannel(bitmap->BitsPerPixel) ? bgra[3] : 0;
    *argb = (alpha << 24) | (uint32_t(bgra[2]) << 16) | (uint32_t(bgra[1]) << 8) | bgra[0];
    return true;
}

uint32_t tk_get_palette(const struct_TK_Bitmap *bitmap, RGBQUAD *entries, uint32_t capacity) {
    auto memory = tk::resolve(bitmap);
    if (!memory || !entries || !tk::isPaletteDepth(bitmap->BitsPerPixel)) return 0;
    const uint32_t used = tk::usedColours(bitmap, memory);
    // With 16 colours in use and a capacity of 4, four entries are copied and 4 is returned, so a
    // full buffer may mean a shortened palette.
    const uint32_t count = std::min(used, capacity);
    std::copy(memory->palette.begin(), memory->palette.begin() + count, entries);
    return count;
}

// Unlike requireBitmap, this ignores uStructSize, so operations can still refuse a handle that
// passes here.
bool tk_has_bitmap(const struct_TK_Bitmap *bitmap) { return bool(tk::resolve(bitmap)); }

// False also when there is no region, although fillBitmap then paints every pixel; tk_has_region
// tells the cases apart.
bool tk_region_contains(const struct_TK_Bitmap *bitmap, int32_t x, int32_t y) {
    auto memory = tk::resolve(bitmap);
    return memory && memory->region && memory->region->contains(x, y);
}

bool tk_has_region(const struct_TK_Bitmap *bitmap) {
    auto memory = tk::resolve(bitmap);
    return memory && memory->region != nullptr;
}

uint32_t tk_live_bitmap_count() { return tk::liveCount(); }
