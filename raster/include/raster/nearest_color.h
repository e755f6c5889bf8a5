// Finding the entry of a colour table nearest to a colour, one way for every
// table: the row converter's colour tables (device surfaces, DIBs), the
// toolkit's palettes and the GIF reader's colour table. Nearest is the least
// squared distance in red, green and blue; of equally near entries the
// first wins.
#pragma once

#include <cstdint>

struct RgbColor {
    uint8_t red, green, blue;
};

// Index of the entry nearest to `wanted` among `count` entries (0 when there
// are none); `entryAt(i)` gives entry i as an RgbColor.
template <typename EntryAt>
uint32_t NearestColorIndex(uint32_t count, RgbColor wanted, EntryAt entryAt) {
    uint32_t best = 0;
    uint32_t bestDistance = UINT32_MAX;
    for (uint32_t i = 0; i < count; ++i) {
        const RgbColor entry = entryAt(i);
        const int dr = int(entry.red) - int(wanted.red);
        const int dg = int(entry.green) - int(wanted.green);
        const int db = int(entry.blue) - int(wanted.blue);
        const uint32_t distance = uint32_t(dr * dr + dg * dg + db * db);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
            if (distance == 0) break;
        }
    }
    return best;
}

// A palette of entries that name their channels rgbRed, rgbGreen, rgbBlue.
template <typename Quad>
requires requires(const Quad &q) { q.rgbRed + q.rgbGreen + q.rgbBlue; }
uint32_t NearestColorIndex(const Quad *palette, uint32_t count, RgbColor wanted) {
    return NearestColorIndex(count, wanted, [palette](uint32_t i) {
        return RgbColor{palette[i].rgbRed, palette[i].rgbGreen, palette[i].rgbBlue};
    });
}

inline uint32_t NearestColorIndex(const RgbColor *colors, uint32_t count, RgbColor wanted) {
    return NearestColorIndex(count, wanted, [colors](uint32_t i) { return colors[i]; });
}
