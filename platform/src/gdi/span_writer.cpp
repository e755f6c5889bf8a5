/*
 * Combines a run of colours with the pixels in a surface row: SRCCOPY is encoded straight away,
 * while each other operation decodes the present pixels into a scratch buffer, changes them there
 * and encodes them back.
 */
#include "gdi/span_writer.h"

namespace platform_internal {

bool isSupportedRop(DWORD rop) {
    switch (rop) {
        case SRCCOPY:
        case SRCPAINT:
        case SRCAND:
        case SRCINVERT:
        case NOTSRCCOPY:
        case BLACKNESS:
        case WHITENESS:
            return true;
        default:
            return false;
    }
}

void SpanWriter::write(int y, int x, int count, const Xrgb *colors) {
    uint8_t *row = surface_.row(y);
    if (rop_ == SRCCOPY) {
        encodeRow(surface_.format, row, x, count, colors);
        return;
    }
    // The buffer keeps its capacity between calls, so a run no longer than an earlier one needs no
    // allocation.
    scratch_.resize(size_t(count));
    decodeRow(surface_.format, row, x, count, scratch_.data());
    for (int i = 0; i < count; ++i) {
        const Xrgb source = colors[i];
        Xrgb &dest = scratch_[size_t(i)];
        switch (rop_) {
            case SRCPAINT:
                dest |= source;
                break;
            case SRCAND:
                dest &= source;
                break;
            case SRCINVERT:
                dest ^= source;
                break;
            case NOTSRCCOPY:
                // The mask clears the top byte, which inverting would set: 0x00FF00 becomes
                // 0xFF00FF.
                dest = ~source & 0xFFFFFF;
                break;
            case BLACKNESS:
                dest = 0;
                break;
            case WHITENESS:
                dest = 0xFFFFFF;
                break;
            default:
                // Codes that isSupportedRop refuses end up here and paint as a copy.
                dest = source;
                break;
        }
    }
    encodeRow(surface_.format, row, x, count, scratch_.data());
}

}  // namespace platform_internal
