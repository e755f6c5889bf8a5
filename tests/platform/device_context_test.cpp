// Device contexts paint into what they hold and nowhere else; device
// bitmaps keep their rows; palettes record and change no pixel.
#include <gtest/gtest.h>

#include <cstring>

#include "gdi/surface_access.h"
#include "platform_fixtures.h"

using namespace platformtest;

namespace {

// FNV-1a over the whole screen surface.
uint64_t screenChecksum() {
    HDC screen = GetDC(nullptr);
    const auto surface = platform_internal::surfaceOfDc(screen);
    // A missing surface is recorded as a failure, and the loop condition then skips the reads, so
    // the caller gets the starting hash instead of a crash.
    EXPECT_TRUE(surface);
    uint64_t hash = 1469598103934665603ull;
    // Whole rows of stride bytes are hashed, padding included, so a stray write outside the
    // visible pixels changes the result too. The factors are widened before they are multiplied.
    for (size_t i = 0; surface && i < size_t(surface->stride) * size_t(surface->height); ++i)
        hash = (hash ^ surface->pixels[i]) * 1099511628211ull;
    ReleaseDC(nullptr, screen);
    return hash;
}

TEST(DeviceContext, MemoryDcPaintsIntoItsBitmapOnly) {
    HDC screen = GetDC(nullptr);
    // The mark uses the same coordinates as the memory painting below, so a write that reached the
    // wrong surface would overwrite it. The checksum is taken after the mark.
    SetPixel(screen, 3, 3, RGB(10, 20, 30));
    const uint64_t before = screenChecksum();

    HDC memory = CreateCompatibleDC(screen);
    HBITMAP target = CreateCompatibleBitmap(screen, 8, 8);
    HBITMAP other = CreateCompatibleBitmap(screen, 8, 8);
    // The previous bitmap is kept because a bitmap can be selected into only one device context at
    // a time; target has to be released from memory before second can take it.
    HGDIOBJ old = SelectObject(memory, target);
    EXPECT_EQ(SetPixel(memory, 3, 3, RGB(200, 100, 50)), RGB(200, 100, 50));
    const Dib dib =
        makeDib(2, 2, 24, false, {RGB(1, 1, 1), RGB(2, 2, 2), RGB(3, 3, 3), RGB(4, 4, 4)});
    SetStretchBltMode(memory, HALFTONE);
    // The result counts the scan lines of the source, 2, not the 8 lines painted.
    EXPECT_EQ(StretchDIBits(memory, 0, 0, 8, 8, 0, 0, 2, 2, dib.bits.data(), dib.header(),
                            DIB_RGB_COLORS, SRCCOPY),
              2);

    EXPECT_EQ(screenChecksum(), before);
    EXPECT_EQ(GetPixel(screen, 3, 3), RGB(10, 20, 30));
    // This bitmap was created next to the target with the same size and never selected, so every
    // byte must still be zero.
    const auto surface = platform_internal::surfaceOfBitmap(other);
    ASSERT_TRUE(surface);
    for (int i = 0; i < surface->stride * surface->height; ++i)
        ASSERT_EQ(surface->pixels[i], 0) << "other bitmap touched";

    // The painting is in the bitmap, seen again once reselected elsewhere.
    SelectObject(memory, old);
    HDC second = CreateCompatibleDC(nullptr);
    SelectObject(second, target);
    // The 2 x 2 source was enlarged to 8 x 8, so the opposite corners show its first and last
    // colours.
    EXPECT_EQ(GetPixel(second, 0, 0), RGB(1, 1, 1));
    EXPECT_EQ(GetPixel(second, 7, 7), RGB(4, 4, 4));
    // Valid coordinates run from 0 to 7. Reading or setting outside them gives CLR_INVALID and
    // does not wrap to the next row.
    EXPECT_EQ(GetPixel(second, 8, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(second, -1, 0), CLR_INVALID);
    EXPECT_EQ(SetPixel(second, 0, 8, RGB(1, 1, 1)), CLR_INVALID);

    // The context goes first, so that target is no longer selected when it is deleted.
    DeleteDC(second);
    DeleteObject(target);
    DeleteObject(other);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

TEST(DeviceContext, TheDefaultBitmapIsOneMonochromePixel) {
    // No bitmap is selected here, so these calls reach the 1 x 1 bitmap every new memory context
    // starts with.
    HDC memory = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetPixel(memory, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(memory, 1, 0), CLR_INVALID);
    // Colours become black or white, whichever is nearer.
    EXPECT_EQ(SetPixel(memory, 0, 0, RGB(250, 240, 200)), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(memory, 0, 0), RGB(255, 255, 255));
    // SetPixel returns the colour actually stored. Pure red differs from black in one channel and
    // from white in two, so it becomes black.
    EXPECT_EQ(SetPixel(memory, 0, 0, RGB(255, 0, 0)), RGB(0, 0, 0));
    const auto surface = platform_internal::surfaceOfDc(memory);
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->format.bitsPerPixel, 1);
    // Index 0 is black and index 1 white, so a set bit in a monochrome row is a lit pixel.
    EXPECT_EQ(surface->format.colors[0], 0x000000u);
    EXPECT_EQ(surface->format.colors[1], 0xFFFFFFu);
    DeleteDC(memory);
}

TEST(DeviceContext, CreateBitmapTakesRowsPaddedToTwoBytes) {
    // 9 x 2 monochrome: two bytes a row. Row 0 lights pixels 0 and 8, row 1
    // pixels 1 and 7.
    const uint8_t mono[] = {0x80, 0x80, 0x41, 0x00};
    // The highest bit is the leftmost pixel. In row 0 the two 0x80 bytes light pixels 0 and 8; in
    // row 1, 0x41 is 01000001 and lights pixels 1 and 7.
    HBITMAP bitmap = CreateBitmap(9, 2, 1, 1, mono);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, bitmap);
    std::string seen;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 9; ++x) seen += GetPixel(dc, x, y) == RGB(255, 255, 255) ? '1' : '0';
    EXPECT_EQ(seen,
              "100000001"
              "010000010");

    // 3 x 2 at 24 bits: 9 bytes a row, padded to 10.
    const uint8_t colour[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  0xEE,
                              11, 12, 13, 14, 15, 16, 17, 18, 19, 0xEE};
    // CreateBitmap rows are padded to two bytes, where DIB rows are padded to four. The 0xEE bytes
    // are padding: with rows of 9 bytes, row 1 would start on one of them. Pixels are stored blue
    // first, so 1, 2, 3 reads as RGB(3, 2, 1).
    HBITMAP deep = CreateBitmap(3, 2, 1, 24, colour);
    SelectObject(dc, deep);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(3, 2, 1));
    EXPECT_EQ(GetPixel(dc, 2, 0), RGB(9, 8, 7));
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(13, 12, 11));
    EXPECT_EQ(GetPixel(dc, 2, 1), RGB(19, 18, 17));
    // Deleting the context first releases the bitmap still selected in it, so both can then be
    // deleted.
    DeleteDC(dc);
    DeleteObject(bitmap);
    DeleteObject(deep);
}

TEST(DeviceContext, DibBitsRoundTrip) {
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 3, 2);
    // Colours that the standard 16 and 256-colour tables hold too.
    const std::vector<COLORREF> colours = {RGB(255, 0, 0),     RGB(0, 255, 0), RGB(0, 0, 255),
                                           RGB(255, 255, 255), RGB(0, 0, 0),   RGB(255, 255, 0)};
    for (int bits : {32, 24, 16, 8, 4}) {
        for (bool topDown : {false, true}) {
            SCOPED_TRACE(::testing::Message() << bits << (topDown ? " top-down" : " bottom-up"));
            const Dib in = makeDib(3, 2, bits, topDown, colours);
            EXPECT_EQ(SetDIBits(screen, bitmap, 0, 2, in.bits.data(), in.header(), DIB_RGB_COLORS),
                      2);
            Dib out = makeDib(3, 2, bits, topDown, std::vector<COLORREF>(6, 0));
            // The filler differs from what is expected, so bytes that GetDIBits leaves unwritten
            // show in the comparison. At 24 bits a row is 9 bytes of pixels padded to 12, and the
            // padding is compared too.
            std::fill(out.bits.begin(), out.bits.end(), 0xCD);
            EXPECT_EQ(
                GetDIBits(screen, bitmap, 0, 2, out.bits.data(), out.header(), DIB_RGB_COLORS), 2);
            // Direct colours must come back byte for byte. With a palette the indexes may differ
            // from those sent in, so the colours are looked up instead.
            if (bits > 8) {
                EXPECT_EQ(out.bits, in.bits);
                continue;
            }
            // Paletted: GetDIBits wrote its own table; each pixel's entry holds its colour.
            const auto *table = reinterpret_cast<const RGBQUAD *>(out.info.data() + 40);
            for (int y = 0; y < 2; ++y) {
                for (int x = 0; x < 3; ++x) {
                    // A bottom-up DIB stores its last row first: of two rows, y = 0 lies at memory
                    // row 1.
                    const size_t row = size_t(topDown ? y : 1 - y) * size_t(out.stride);
                    // At 4 bits a byte holds two pixels, the left one in the high half: x = 1 is
                    // the low half of byte 0 and x = 2 the high half of byte 1.
                    const int index =
                        bits == 8 ? out.bits[row + size_t(x)]
                                  : (out.bits[row + size_t(x / 2)] >> (x % 2 ? 0 : 4)) & 0xF;
                    const RGBQUAD q = table[index];
                    EXPECT_EQ(RGB(q.rgbRed, q.rgbGreen, q.rgbBlue), colours[size_t(y * 3 + x)])
                        << x << "," << y;
                }
            }
        }
    }
    DeleteObject(bitmap);
    ReleaseDC(nullptr, screen);
}

TEST(DeviceContext, GetDIBitsDescribesAndConvertsToMonochrome) {
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 10, 3);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // Pixels 0, 3, 6 and 9 are black and the rest of the top row white; the other two rows keep
    // the black they were created with.
    for (int x = 0; x < 10; ++x) SetPixel(dc, x, 0, x % 3 ? RGB(255, 255, 255) : RGB(0, 0, 0));

    // No bits and no depth: the header describes the bitmap.
    std::vector<uint8_t> infoBytes(40 + 2 * 4, 0);
    auto *info = reinterpret_cast<BITMAPINFO *>(infoBytes.data());
    info->bmiHeader.biSize = 40;
    // A biBitCount of 0 asks for a description only. The image size is 10 pixels of 4 bytes by 3
    // rows, or 120.
    EXPECT_NE(GetDIBits(dc, bitmap, 0, 3, nullptr, info, DIB_RGB_COLORS), 0);
    EXPECT_EQ(info->bmiHeader.biWidth, 10);
    EXPECT_EQ(info->bmiHeader.biHeight, 3);
    EXPECT_EQ(info->bmiHeader.biBitCount, 32);
    EXPECT_EQ(info->bmiHeader.biCompression, DWORD(BI_RGB));
    EXPECT_EQ(info->bmiHeader.biSizeImage, 120u);

    // Ask for 1 bit, bottom-up: 4 bytes a row, a black and white table.
    info->bmiHeader.biBitCount = 1;
    // Ten pixels at 1 bit need two bytes, padded to four; three such rows make 12. The size is
    // asked for first and the buffer made to match.
    EXPECT_NE(GetDIBits(dc, bitmap, 0, 3, nullptr, info, DIB_RGB_COLORS), 0);
    EXPECT_EQ(info->bmiHeader.biSizeImage, 12u);
    // The 0xAA filler proves that black pixels and row padding are written as zeros, not skipped.
    std::vector<uint8_t> bits(12, 0xAA);
    EXPECT_EQ(GetDIBits(dc, bitmap, 0, 3, bits.data(), info, DIB_RGB_COLORS), 3);
    EXPECT_EQ(info->bmiColors[0].rgbRed, 0);
    EXPECT_EQ(info->bmiColors[1].rgbRed, 255);
    // The top row is the last in memory: 0110110110 then zero padding.
    EXPECT_EQ(bits[8], 0x6D);
    EXPECT_EQ(bits[9], 0x80);
    EXPECT_EQ(bits[10], 0);
    EXPECT_EQ(bits[0], 0);  // the bottom row is black

    // Scan lines beyond the DIB are not copied; bad calls copy nothing.
    EXPECT_EQ(GetDIBits(dc, bitmap, 2, 5, bits.data(), info, DIB_RGB_COLORS), 1);
    EXPECT_EQ(GetDIBits(dc, bitmap, 3, 1, bits.data(), info, DIB_RGB_COLORS), 0);
    EXPECT_EQ(GetDIBits(dc, bitmap, 0, 3, bits.data(), info, DIB_PAL_COLORS), 0);
    EXPECT_EQ(GetDIBits(nullptr, bitmap, 0, 3, bits.data(), info, DIB_RGB_COLORS), 0);
    EXPECT_EQ(GetDIBits(dc, nullptr, 0, 3, bits.data(), info, DIB_RGB_COLORS), 0);
    // The unsupported depth comes last because it spoils the header that the earlier calls share.
    info->bmiHeader.biBitCount = 7;
    EXPECT_EQ(GetDIBits(dc, bitmap, 0, 3, bits.data(), info, DIB_RGB_COLORS), 0);

    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
    ReleaseDC(nullptr, screen);
}

TEST(DeviceContext, PalettesRecordTheSelectionAndChangeNoPixel) {
    Canvas canvas(2, 1, RGB(5, 6, 7));
    // LOGPALETTE already contains one entry, so two more make room for the three used here.
    std::vector<uint8_t> bytes(sizeof(LOGPALETTE) + 2 * sizeof(PALETTEENTRY));
    auto *logical = reinterpret_cast<LOGPALETTE *>(bytes.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = 3;
    logical->palPalEntry[0] = {255, 0, 0, 0};
    logical->palPalEntry[1] = {0, 255, 0, 0};
    logical->palPalEntry[2] = {0, 0, 255, 0};
    HPALETTE palette = CreatePalette(logical);
    ASSERT_NE(palette, nullptr);

    // The internal accessor gives null while the default palette is selected, although
    // SelectPalette below returns a real handle for it.
    EXPECT_EQ(platform_internal::selectedPalette(canvas.dc()), nullptr);
    HPALETTE previous = SelectPalette(canvas.dc(), palette, FALSE);
    ASSERT_NE(previous, nullptr);  // the default palette, which can be selected back
    EXPECT_EQ(platform_internal::selectedPalette(canvas.dc()), palette);
    // Zero means that no system palette entry was changed: the screen has direct colours and needs
    // no mapping.
    EXPECT_EQ(RealizePalette(canvas.dc()), 0u);
    EXPECT_EQ(canvas.pixels(), std::vector<COLORREF>(2, RGB(5, 6, 7)));
    // A selected palette cannot be deleted. The handle stays valid after the refusal, and the
    // calls below go on using it.
    EXPECT_FALSE(DeleteObject(palette));  // selected
    EXPECT_EQ(SelectPalette(canvas.dc(), previous, TRUE), palette);
    EXPECT_EQ(platform_internal::selectedPalette(canvas.dc()), nullptr);

    PALETTEENTRY entries[4] = {};
    // With no entries asked for, the result is the size of the palette.
    EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 3u);
    // Four entries are asked for from index 1, but only 1 and 2 exist. They land at the start of
    // the output, so entries[0] is the green one.
    EXPECT_EQ(GetPaletteEntries(palette, 1, 4, entries), 2u);
    EXPECT_EQ(entries[0].peGreen, 255);
    EXPECT_EQ(entries[1].peBlue, 255);
    EXPECT_EQ(GetPaletteEntries(palette, 3, 1, entries), 0u);
    WORD count = 0;
    // For a palette, GetObject stores just the number of entries as a 16-bit value, hence a result
    // of 2 bytes.
    EXPECT_EQ(GetObject(palette, sizeof count, &count), 2);
    EXPECT_EQ(count, 3);

    // With DIB_PAL_COLORS the colour table indexes the selected palette.
    SelectPalette(canvas.dc(), palette, FALSE);
    // The colour table holds two 16-bit palette indexes, 4 bytes in all, instead of RGBQUAD
    // entries.
    std::vector<uint8_t> info(40 + 4, 0);
    auto *header = reinterpret_cast<BITMAPINFOHEADER *>(info.data());
    *header = {40, 2, 1, 1, 8, BI_RGB, 0, 0, 0, 2, 0};
    // Pixel value 0 selects table entry 0, which names palette entry 2, blue; value 1 leads to
    // entry 1, green. The order is swapped so that using pixel values directly as palette indexes
    // would give other colours.
    const uint16_t indexes[2] = {2, 1};
    std::memcpy(info.data() + 40, indexes, sizeof indexes);
    // Two pixels of one byte each, then padding up to a four-byte row.
    const uint8_t pixels[4] = {0, 1, 0, 0};
    EXPECT_EQ(StretchDIBits(canvas.dc(), 0, 0, 2, 1, 0, 0, 2, 1, pixels,
                            reinterpret_cast<BITMAPINFO *>(info.data()), DIB_PAL_COLORS, SRCCOPY),
              1);
    EXPECT_EQ(canvas.at(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(canvas.at(1, 0), RGB(0, 255, 0));
    // The palette must be out of the context again before DeleteObject can succeed.
    SelectPalette(canvas.dc(), previous, FALSE);

    EXPECT_TRUE(DeleteObject(palette));
    // A deleted handle is refused with null, and the context keeps its selection.
    EXPECT_EQ(SelectPalette(canvas.dc(), palette, FALSE), nullptr);
    EXPECT_EQ(RealizePalette(nullptr), UINT(GDI_ERROR));
    LOGPALETTE empty{0x300, 0, {}};
    EXPECT_EQ(CreatePalette(&empty), nullptr);
    EXPECT_EQ(CreatePalette(nullptr), nullptr);
}

TEST(DeviceContext, DeviceCapabilitiesAndStretchMode) {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    // No bitmap was selected into memory, so 1920 x 1080 describes the device and not the
    // single-pixel bitmap the context holds.
    for (HDC dc : {screen, memory}) {
        EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
        EXPECT_EQ(GetDeviceCaps(dc, PLANES), 1);
        EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1920);
        EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 1080);
        // The RC_PALETTE bit is clear and the palette size zero, as fits a 32-bit device.
        EXPECT_EQ(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE, 0);
        EXPECT_EQ(GetDeviceCaps(dc, SIZEPALETTE), 0);
    }
    EXPECT_EQ(GetDeviceCaps(nullptr, BITSPIXEL), 0);
    const auto surface = platform_internal::surfaceOfDc(screen);
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->width, 1920);
    EXPECT_EQ(surface->height, 1080);
    EXPECT_EQ(surface->stride, 1920 * 4);
    EXPECT_EQ(surface->format.bitsPerPixel, 32);

    EXPECT_EQ(GetStretchBltMode(memory), BLACKONWHITE);
    // SetStretchBltMode returns the mode that was in force before, so each call also checks the
    // effect of the one above it.
    EXPECT_EQ(SetStretchBltMode(memory, HALFTONE), BLACKONWHITE);
    EXPECT_EQ(SetStretchBltMode(memory, COLORONCOLOR), HALFTONE);
    // An unknown mode returns 0 and changes nothing: the mode read next is still COLORONCOLOR.
    EXPECT_EQ(SetStretchBltMode(memory, 9), 0);
    EXPECT_EQ(GetStretchBltMode(memory), COLORONCOLOR);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

}  // namespace
