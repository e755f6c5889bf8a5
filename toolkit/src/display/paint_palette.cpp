// Display module: the palette a picture is painted with.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "display/display_operations.h"
#include "kernel/handle_checks.h"
#include "kernel/pixel_rows.h"
#include "win_gdi.h"

namespace tk {
namespace {

// 256 colours spread over the colour space: the 6 x 6 x 6 cube and 40 more
// grays between its black and white.
std::vector<PALETTEENTRY> halftoneColors() {
    std::vector<PALETTEENTRY> colors;
    colors.reserve(256);
    for (int red = 0; red < 6; ++red)
        for (int green = 0; green < 6; ++green)
            for (int blue = 0; blue < 6; ++blue)
                colors.push_back(
                    PALETTEENTRY{BYTE(red * 51), BYTE(green * 51), BYTE(blue * 51), 0});
    for (int level = 1; level <= 40; ++level) {
        const BYTE gray = BYTE((level * 255 + 20) / 41);
        colors.push_back(PALETTEENTRY{gray, gray, gray, 0});
    }
    return colors;
}

std::vector<PALETTEENTRY> paletteColors(const struct_TK_Bitmap *bitmap,
                                        const BitmapMemory *memory) {
    if (!isPaletteDepth(bitmap->BitsPerPixel)) return halftoneColors();
    std::vector<PALETTEENTRY> colors;
    const uint32_t used = std::min<uint32_t>(bitmap->ColorsUsed, uint32_t(memory->palette.size()));
    for (uint32_t i = 0; i < std::max<uint32_t>(used, 1); ++i) {
        const RGBQUAD c = i < memory->palette.size() ? memory->palette[i] : RGBQUAD{};
        colors.push_back(PALETTEENTRY{c.rgbRed, c.rgbGreen, c.rgbBlue, 0});
    }
    return colors;
}

HPALETTE createPalette(const std::vector<PALETTEENTRY> &colors) {
    std::vector<uint8_t> record(offsetof(LOGPALETTE, palPalEntry) +
                                colors.size() * sizeof(PALETTEENTRY));
    LOGPALETTE header{};
    header.palVersion = 0x300;
    header.palNumEntries = WORD(colors.size());
    std::memcpy(record.data(), &header, offsetof(LOGPALETTE, palPalEntry));
    std::memcpy(record.data() + offsetof(LOGPALETTE, palPalEntry), colors.data(),
                colors.size() * sizeof(PALETTEENTRY));
    return CreatePalette(reinterpret_cast<const LOGPALETTE *>(record.data()));
}

}  // namespace

HPALETTE makePaintPalette(HDC /*dc*/, struct_TK_Bitmap *bitmap) {
    // Every context paints into a true-colour surface here, so the palette
    // depends on the picture alone.
    MemoryRef memory;
    if (requireBitmap(bitmap, &memory) != TK_SUCCESS) return nullptr;
    try {
        return createPalette(paletteColors(bitmap, memory));
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

}  // namespace tk
