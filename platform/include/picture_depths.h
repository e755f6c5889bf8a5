// The depths, in bits per pixel, that pictures in memory may have, in one
// place: the platform's device bitmaps and DIBs, the toolkit's bitmaps and
// loads, and the depths each codec reads and writes.
#pragma once

#include <cstdint>

struct PictureDepths {
    // Every depth of a toolkit bitmap: 1, 4 and 8 (palette or gray), 16
    // (16-bit gray, or 5-5-5 colour on a device), 24 and 32 (8 bits a
    // channel), 48 and 64 (16 bits a channel).
    static constexpr int32_t all[] = {1, 4, 8, 16, 24, 32, 48, 64};
    // Device bitmaps and DIBs go up to 32 bits; 48 and 64 are the toolkit's.
    static constexpr int32_t maxDevice = 32;

    static constexpr bool isPicture(int32_t bitsPerPixel) { return indexOf(bitsPerPixel) >= 0; }
    static constexpr bool isDevice(int32_t bitsPerPixel) {
        return bitsPerPixel <= maxDevice && isPicture(bitsPerPixel);
    }
    // Position of a depth in `all`, or -1 for any other value.
    static constexpr int indexOf(int32_t bitsPerPixel) {
        for (int i = 0; i < int(sizeof(all) / sizeof(all[0])); ++i)
            if (all[i] == bitsPerPixel) return i;
        return -1;
    }
};
