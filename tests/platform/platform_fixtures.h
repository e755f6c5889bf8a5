// Small helpers of the platform tests: DIBs built from colours, a memory DC
// with a 32-bit bitmap, scoped environment variables and wide literals.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform.h"

namespace platformtest {

// Builds the inputs of the platform tests and undoes their side effects. makeDib packs a list of
// colours into the header and pixel bytes that the DIB calls read; Canvas is a target painted
// through its DC and read back with at() or pixels(). ScopedEnv changes the environment for a
// scope. Text comes as literals through w(), which only reinterprets the pointer and so relies on
// WCHAR being a 16-bit unit, or as UTF-8 through wide(), which returns a buffer of its own.
// Colours are listed top row first, whatever the row order in memory.
inline const WCHAR *w(const char16_t *text) { return reinterpret_cast<const WCHAR *>(text); }

// A DIB with its header, colour table or masks, and pixel rows.
struct Dib {
    // Raw bytes, because what follows the header varies: a colour table, three masks or nothing.
    // Pointers from header() hold only while the Dib lives and this vector is not resized.
    std::vector<uint8_t> info;
    std::vector<uint8_t> bits;
    const BITMAPINFO *header() const { return reinterpret_cast<const BITMAPINFO *>(info.data()); }
    BITMAPINFO *header() { return reinterpret_cast<BITMAPINFO *>(info.data()); }
    int stride = 0;
};

// Each mask is one unbroken run of bits; makeDib reads only the lowest run.
struct Masks {
    uint32_t red, green, blue;
};

// A DIB of width x height from colours given top row first. 1, 4 and 8-bit
// DIBs get a colour table of the distinct colours in order of appearance;
// 16-bit ones are 555, or laid out by `masks` with BI_BITFIELDS (also 32).
inline Dib makeDib(int width, int height, int bits, bool topDown,
                   const std::vector<COLORREF> &pixels, std::optional<Masks> masks = {}) {
    Dib dib;
    std::vector<COLORREF> table;
    std::vector<int> index(pixels.size());
    // Colours A, B, A give the table A, B and the indices 0, 1, 0. There must be no more than
    // 2^bits distinct colours, since the space reserved below holds just that many entries.
    if (bits <= 8) {
        for (size_t i = 0; i < pixels.size(); ++i) {
            size_t k = 0;
            while (k < table.size() && table[k] != pixels[i]) ++k;
            if (k == table.size()) table.push_back(pixels[i]);
            index[i] = int(k);
        }
    }
    // The table always has its full size: 4 bits give 16 entries of 4 bytes, 64 in all. Three
    // masks take 12 bytes.
    const size_t extra = bits <= 8 ? (size_t(1) << bits) * 4 : (masks ? 12 : 0);
    dib.info.assign(sizeof(BITMAPINFOHEADER) + extra, 0);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    // A negative height marks rows stored top first.
    header.biHeight = topDown ? -height : height;
    header.biPlanes = 1;
    header.biBitCount = WORD(bits);
    header.biCompression = masks ? BI_BITFIELDS : BI_RGB;
    std::memcpy(dib.info.data(), &header, sizeof header);
    uint8_t *after = dib.info.data() + sizeof header;
    if (bits <= 8) {
        for (size_t k = 0; k < table.size(); ++k) {
            const uint8_t quad[4] = {GetBValue(table[k]), GetGValue(table[k]), GetRValue(table[k]),
                                     0};
            std::memcpy(after + 4 * k, quad, 4);
        }
    } else if (masks) {
        std::memcpy(after, &masks->red, 4);
        std::memcpy(after + 4, &masks->green, 4);
        std::memcpy(after + 8, &masks->blue, 4);
    }
    // Rows are padded to 4 bytes: 3 pixels of 24 bits give (72 + 31) / 32 = 3 words, so 12 bytes.
    dib.stride = ((width * bits + 31) / 32) * 4;
    dib.bits.assign(size_t(dib.stride) * size_t(height), 0);
    // Scales an 8-bit channel to the width of its mask and moves it into place. Red 255 with mask
    // 0x7C00: shift 10, width 5, 255 >> 3 = 31, and 31 << 10 = 0x7C00. A zero mask must return
    // early, because the search for its lowest bit would find none.
    auto pack = [&](uint32_t mask, unsigned value) -> uint32_t {
        if (mask == 0) return 0;
        int shift = 0;
        while (!(mask & (1u << shift))) ++shift;
        // Counts the bits of the mask and hides the image width outside. The bound of 32 stops the
        // count for a mask that reaches the top bit.
        int width = 0;
        while (shift + width < 32 && (mask & (1u << (shift + width)))) ++width;
        const uint32_t narrowed = width >= 8 ? value << (width - 8) : value >> (8 - width);
        return narrowed << shift;
    };
    for (int y = 0; y < height; ++y) {
        // y counts from the top, so a bottom-up DIB of height 2 puts y = 0 in stored row 1.
        uint8_t *row = dib.bits.data() + size_t(topDown ? y : height - 1 - y) * size_t(dib.stride);
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            const COLORREF c = pixels[i];
            switch (bits) {
                case 1:
                    // The leftmost pixel is the highest bit: x = 9 sets 0x40 in byte 1. The bits
                    // are only ever OR-ed in, which relies on the zero fill above.
                    if (index[i]) row[x / 8] |= uint8_t(0x80 >> (x % 8));
                    break;
                case 4:
                    // Even pixels take the high half of the byte, odd ones the low half.
                    row[x / 2] |= uint8_t(x % 2 ? index[i] : index[i] << 4);
                    break;
                case 8:
                    row[x] = uint8_t(index[i]);
                    break;
                case 16: {
                    const Masks m = masks.value_or(Masks{0x7C00, 0x03E0, 0x001F});
                    const uint32_t v = pack(m.red, GetRValue(c)) | pack(m.green, GetGValue(c)) |
                                       pack(m.blue, GetBValue(c));
                    row[2 * x] = uint8_t(v);
                    row[2 * x + 1] = uint8_t(v >> 8);
                    break;
                }
                case 24:
                    row[3 * x] = GetBValue(c);
                    row[3 * x + 1] = GetGValue(c);
                    row[3 * x + 2] = GetRValue(c);
                    break;
                case 32: {
                    const Masks m = masks.value_or(Masks{0xFF0000, 0xFF00, 0xFF});
                    const uint32_t v = pack(m.red, GetRValue(c)) | pack(m.green, GetGValue(c)) |
                                       pack(m.blue, GetBValue(c));
                    std::memcpy(row + 4 * x, &v, 4);
                    break;
                }
            }
        }
    }
    return dib;
}

// A memory DC with a 32-bit bitmap selected, filled with one colour.
class Canvas {
public:
    Canvas(int width, int height, COLORREF fill = RGB(1, 2, 3)) : width_(width), height_(height) {
        HDC screen = GetDC(nullptr);
        dc_ = CreateCompatibleDC(screen);
        // Made from the screen DC, because a fresh memory DC holds a monochrome bitmap and would
        // yield another monochrome one.
        bitmap_ = CreateCompatibleBitmap(screen, width, height);
        ReleaseDC(nullptr, screen);
        old_ = SelectObject(dc_, bitmap_);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) SetPixel(dc_, x, y, fill);
    }
    ~Canvas() {
        // The old bitmap goes back first; while ours is selected, DeleteObject would refuse it and
        // it would leak.
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    // A copy would delete the same handles a second time.
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;

    HDC dc() const { return dc_; }
    HBITMAP bitmap() const { return bitmap_; }
    COLORREF at(int x, int y) const { return GetPixel(dc_, x, y); }
    // All pixels, top row first.
    std::vector<COLORREF> pixels() const {
        std::vector<COLORREF> all;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) all.push_back(at(x, y));
        return all;
    }

private:
    int width_, height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

// Sets (or, with null, removes) an environment variable for a scope.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const char *value) : name_(name) {
        // The value is copied at once, because the pointer from getenv may not survive the setenv
        // below.
        if (const char *old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
        // Makes the C library read TZ again, so a change of time zone takes effect at once; the
        // destructor does the same after restoring.
        tzset();
    }
    ~ScopedEnv() {
        // An empty optional means the variable was not set before, which is different from set but
        // empty.
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
        tzset();
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// The returned buffer must outlive the use of its data(). A temporary lasts to the end of the full
// expression, so wide(name).data() is fine as a call argument but not for keeping.
inline std::vector<WCHAR> wide(const std::string &utf8) {
    std::vector<WCHAR> units;
    Utf8ToUtf16(utf8.data(), utf8.size(), units);
    units.push_back(0);
    return units;
}

}  // namespace platformtest
