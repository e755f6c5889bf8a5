// Display module: the palette a bitmap is painted with on palette displays.
// A picture of 8 bits or fewer brings its own colours; any other gets an
// even spread of colours: a 6 x 6 x 6 cube and 40 grays.
#include <new>
#include <vector>

#include "display/display_operations.h"
#include "kernel/bitmap_store.h"
#include "kernel/pixel_rows.h"
#include "win_gdi.h"

namespace tk {

namespace {

HPALETTE paletteOf(const std::vector<PALETTEENTRY> &colours) {
    std::vector<uint8_t> record;
    try {
        record.resize(sizeof(LOGPALETTE) + colours.size() * sizeof(PALETTEENTRY));
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    auto *palette = reinterpret_cast<LOGPALETTE *>(record.data());
    palette->palVersion = 0x300;
    palette->palNumEntries = WORD(colours.size());
    for (size_t i = 0; i < colours.size(); ++i) palette->palPalEntry[i] = colours[i];
    return CreatePalette(palette);
}

}  // namespace

HPALETTE makePaintPalette(HDC /*dc*/, struct_TK_Bitmap *bitmap) {
    auto memory = resolve(bitmap);
    if (!memory) return nullptr;
    std::vector<PALETTEENTRY> colours;
    try {
        if (isPaletteDepth(bitmap->BitsPerPixel)) {
            const uint32_t used = usedColours(bitmap, memory);
            for (uint32_t i = 0; i < used; ++i) {
                const RGBQUAD &c = memory->palette[i];
                colours.push_back(PALETTEENTRY{c.rgbRed, c.rgbGreen, c.rgbBlue, 0});
            }
        } else {
            for (int red = 0; red < 6; ++red)
                for (int green = 0; green < 6; ++green)
                    for (int blue = 0; blue < 6; ++blue)
                        colours.push_back(
                            PALETTEENTRY{BYTE(red * 51), BYTE(green * 51), BYTE(blue * 51), 0});
            for (int level = 0; level < 40; ++level) {
                const BYTE gray = BYTE((level * 255 + 20) / 39);
                colours.push_back(PALETTEENTRY{gray, gray, gray, 0});
            }
        }
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    if (colours.empty()) return nullptr;
    return paletteOf(colours);
}

}  // namespace tk
