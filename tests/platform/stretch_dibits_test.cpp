// StretchDIBits: every DIB depth and row order, stretching both ways in
// both stretch modes, mirroring, clipping and the refused calls.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>

#include "platform_fixtures.h"

using namespace platformtest;

namespace {

// Paints small DIBs with StretchDIBits and compares what the canvas then holds with the wanted
// pixels, so a stray write outside the destination shows up as well as a wrong colour inside it.
// The tables hold results worked out by hand for depths, stretching, placement and raster
// operations. The random test works out its expectation pixel by pixel instead, with axisTaps
// choosing the source pixels along each axis and referencePixel blending them. The stretch mode is
// state of the device context, so it is set before painting wherever it matters. Unpainted pixels
// are compared with kFill, which therefore has to equal the colour a Canvas starts with by
// default.
constexpr COLORREF kFill = RGB(1, 2, 3);

COLORREF gray(int level) { return RGB(level, level, level); }

// Equal channels let one number stand for a pixel, so the averages in the tables can be checked by
// hand.
std::vector<COLORREF> grays(std::initializer_list<int> levels) {
    std::vector<COLORREF> colors;
    for (int level : levels) colors.push_back(gray(level));
    return colors;
}

int paint(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
          int srcWidth, int srcHeight, const Dib &dib, DWORD rop = SRCCOPY) {
    // The raw result goes back to the caller, which tells a count of source rows from 0 (nothing
    // to paint) and GDI_ERROR (refused).
    return StretchDIBits(dc, xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight,
                         dib.bits.data(), dib.header(), DIB_RGB_COLORS, rop);
}

// The canvas with `block` (width x height, top row first) at (x0, y0) and
// the fill colour elsewhere.
std::vector<COLORREF> expectedCanvas(int canvasWidth, int canvasHeight, int x0, int y0, int width,
                                     const std::vector<COLORREF> &block) {
    std::vector<COLORREF> all(size_t(canvasWidth * canvasHeight), kFill);
    // The height follows from the block: 6 colours at width 3 make 2 rows. The block has to lie
    // wholly on the canvas and be a whole number of rows, as the loops below index without
    // clipping.
    const int height = int(block.size()) / width;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            all[size_t((y0 + y) * canvasWidth + x0 + x)] = block[size_t(y * width + x)];
    return all;
}

struct DepthCase {
    const char *name;
    int bits;
    // Empty for the plain formats. When set, the masks stand in the order red, green, blue and
    // make the DIB a bit-field one.
    std::optional<Masks> masks;
    std::vector<COLORREF> pixels;  // 3 x 2, top row first
    std::vector<COLORREF> shown;   // what the 32-bit canvas holds afterwards
};

const COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255);
// 0x84 survives five bits per channel: 0x84 >> 3 = 16, which widens to 16 << 3 | 16 >> 2 = 132 =
// 0x84. That is why the 555 cases expect the input back while the 565 and 444 cases list another
// last colour.
const COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0), kMid = RGB(0x84, 0x84, 0x84);
const COLORREF kA = RGB(200, 10, 10), kB = RGB(10, 10, 200);
// Six different colours, so any two pixels that change places are noticed.
const std::vector<COLORREF> kSix = {kRed, kGreen, kBlue, kWhite, kBlack, kMid};
// Two colours, as many as a 1-bit colour table holds. The rows differ (A B A over B B A), so a
// wrong row order still shows.
const std::vector<COLORREF> kTwo = {kA, kB, kA, kB, kB, kA};

std::vector<DepthCase> depthCases() {
    return {
        {"1 bit", 1, {}, kTwo, kTwo},
        {"4 bit", 4, {}, kSix, kSix},
        {"8 bit", 8, {}, kSix, kSix},
        {"16 bit 555", 16, {}, kSix, kSix},
        {"16 bit bitfields 555", 16, Masks{0x7C00, 0x03E0, 0x001F}, kSix, kSix},
        // Six bits of green: 0x84 keeps its top six bits, 0x84 >> 2 = 33,
        // which widens to 33 << 2 | 33 >> 4 = 134.
        {"16 bit bitfields 565",
         16,
         Masks{0xF800, 0x07E0, 0x001F},
         kSix,
         {kRed, kGreen, kBlue, kWhite, kBlack, RGB(0x84, 134, 0x84)}},
        {"24 bit", 24, {}, kSix, kSix},
        {"32 bit", 32, {}, kSix, kSix},
        {"32 bit bitfields, blue on top", 32, Masks{0xFF, 0xFF00, 0xFF0000}, kSix, kSix},
        // Four bits per channel: 0x84 keeps 8, which widens to 0x88.
        {"16 bit bitfields 444",
         16,
         Masks{0x0F00, 0x00F0, 0x000F},
         kSix,
         {kRed, kGreen, kBlue, kWhite, kBlack, RGB(0x88, 0x88, 0x88)}},
    };
}

TEST(StretchDIBits, EveryDepthAndRowOrderPaintsOneToOne) {
    for (const DepthCase &c : depthCases()) {
        for (bool topDown : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (topDown ? ", top-down" : ", bottom-up"));
            // A width of 3 brings in row padding, since DIB rows are padded to multiples of 4
            // bytes: at 24 bits 9 bytes become 12, at 16 bits 6 become 8. A wrong row stride would
            // garble the second row.
            const Dib dib = makeDib(3, 2, c.bits, topDown, c.pixels, c.masks);
            // At equal extents HALFTONE has nothing to average or interpolate, so both modes have
            // to give the same pixels.
            for (int mode : {COLORONCOLOR, HALFTONE}) {
                Canvas canvas(5, 4);
                SetStretchBltMode(canvas.dc(), mode);
                EXPECT_EQ(paint(canvas.dc(), 1, 1, 3, 2, 0, 0, 3, 2, dib), 2);
                EXPECT_EQ(canvas.pixels(), expectedCanvas(5, 4, 1, 1, 3, c.shown));
            }
        }
    }
}

struct StretchCase {
    const char *name;
    int mode;
    int srcWidth, srcHeight;
    // Painted from a 24-bit DIB, which holds these colours exactly, so differences come from the
    // stretching alone.
    std::vector<COLORREF> source;  // top row first
    int destWidth, destHeight;
    std::vector<COLORREF> expected;
};

// In the nearest cases a destination pixel takes the source pixel under its centre. Shrinking 4 to
// 2 puts the centres at 1 and 3 on the source axis, which are the pixels 20 and 40; shrinking 3 to
// 2 puts them at 0.75 and 2.25, which are 10 and 30.
std::vector<StretchCase> stretchCases() {
    // HALFTONE weighs by covered area when shrinking: 3 to 2 covers one and a half pixels each, so
    // the first is (0 * 1 + 90 * 0.5) / 1.5 = 30. When growing it blends the two nearest source
    // centres: 2 to 4 gives weights 3/4 and 1/4 for the second pixel, 0 * 0.75 + 200 * 0.25 = 50.
    // The axes are treated separately, so one may shrink while the other grows.
    return {
        {"nearest grows", COLORONCOLOR, 2, 1, grays({0, 100}), 4, 1, grays({0, 0, 100, 100})},
        {"nearest shrinks", COLORONCOLOR, 4, 1, grays({10, 20, 30, 40}), 2, 1, grays({20, 40})},
        {"nearest grows rows", COLORONCOLOR, 1, 2, grays({7, 9}), 1, 4, grays({7, 7, 9, 9})},
        {"nearest 3 to 2", COLORONCOLOR, 3, 1, grays({10, 20, 30}), 2, 1, grays({10, 30})},
        {"halftone averages 2 to 1", HALFTONE, 4, 1, grays({10, 20, 30, 40}), 2, 1,
         grays({15, 35})},
        {"halftone weighs partial pixels", HALFTONE, 3, 1, grays({0, 90, 180}), 2, 1,
         grays({30, 150})},
        {"halftone averages blocks", HALFTONE, 4, 4,
         grays({0, 4, 100, 100, 8, 12, 100, 100, 200, 200, 40, 40, 200, 200, 40, 44}), 2, 2,
         grays({6, 100, 200, 41})},
        {"halftone interpolates when growing", HALFTONE, 2, 1, grays({0, 200}), 4, 1,
         grays({0, 50, 150, 200})},
        {"halftone interpolates in two directions", HALFTONE, 2, 2, grays({0, 200, 200, 0}), 4, 4,
         grays({0, 50, 150, 200, 50, 75, 125, 150, 150, 125, 75, 50, 200, 150, 50, 0})},
        {"halftone shrinks one way and grows the other", HALFTONE, 4, 1, grays({10, 20, 30, 40}), 2,
         3, grays({15, 35, 15, 35, 15, 35})},
        {"halftone keeps colours apart",
         HALFTONE,
         2,
         1,
         {RGB(200, 0, 100), RGB(0, 100, 0)},
         1,
         1,
         {RGB(100, 50, 50)}},
    };
}

TEST(StretchDIBits, StretchesUpAndDownInBothModes) {
    for (const StretchCase &c : stretchCases()) {
        for (bool topDown : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (topDown ? ", top-down" : ", bottom-up"));
            const Dib dib = makeDib(c.srcWidth, c.srcHeight, 24, topDown, c.source);
            // One pixel of fill on every side catches painting beyond the destination rectangle.
            Canvas canvas(c.destWidth + 2, c.destHeight + 2);
            SetStretchBltMode(canvas.dc(), c.mode);
            // The result counts source rows, not painted ones: growing 2 rows to 4 still returns
            // 2.
            EXPECT_EQ(paint(canvas.dc(), 1, 1, c.destWidth, c.destHeight, 0, 0, c.srcWidth,
                            c.srcHeight, dib),
                      c.srcHeight);
            EXPECT_EQ(canvas.pixels(), expectedCanvas(c.destWidth + 2, c.destHeight + 2, 1, 1,
                                                      c.destWidth, c.expected));
        }
    }
}

struct PlacementCase {
    const char *name;
    // A negative extent runs back from its start, which is then the excluded end: xDest 3 with
    // width -3 covers columns 2, 1 and 0.
    int xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight;
    std::vector<COLORREF> expected;  // the 4 x 3 canvas
};

TEST(StretchDIBits, MirrorsAndClips) {
    // 3 x 2 source: a b c over d e f.
    const COLORREF a = gray(10), b = gray(20), c = gray(30), d = gray(40), e = gray(50),
                   f = gray(60), _ = kFill;
    // Mirroring follows from the signs of the two extents together, so two negative widths cancel
    // out. Clipping has to leave the mapping alone: in "grown and clipped" each source pixel fills
    // two columns from -2 on, so both columns of a fall off the left edge and the canvas starts
    // with b b c c. Columns whose source lies outside the DIB keep the fill colour.
    const std::vector<PlacementCase> cases = {
        {"upright", 0, 0, 3, 2, 0, 0, 3, 2, {a, b, c, _, d, e, f, _, _, _, _, _}},
        {"negative width mirrors", 3, 0, -3, 2, 0, 0, 3, 2, {c, b, a, _, f, e, d, _, _, _, _, _}},
        {"negative height flips", 0, 2, 3, -2, 0, 0, 3, 2, {d, e, f, _, a, b, c, _, _, _, _, _}},
        {"negative source width mirrors",
         0,
         0,
         3,
         2,
         3,
         0,
         -3,
         2,
         {c, b, a, _, f, e, d, _, _, _, _, _}},
        {"both widths negative stay upright",
         3,
         0,
         -3,
         2,
         3,
         0,
         -3,
         2,
         {a, b, c, _, d, e, f, _, _, _, _, _}},
        {"clipped at the left and top",
         -1,
         -1,
         3,
         2,
         0,
         0,
         3,
         2,
         {e, f, _, _, _, _, _, _, _, _, _, _}},
        {"clipped at the right and bottom",
         2,
         2,
         3,
         2,
         0,
         0,
         3,
         2,
         {_, _, _, _, _, _, _, _, _, _, a, b}},
        {"source beyond the DIB is not painted",
         0,
         0,
         3,
         2,
         -1,
         0,
         3,
         2,
         {_, a, b, _, _, d, e, _, _, _, _, _}},
        {"off the surface: nothing",
         10,
         10,
         3,
         2,
         0,
         0,
         3,
         2,
         {_, _, _, _, _, _, _, _, _, _, _, _}},
        {"grown and clipped", -2, 0, 6, 2, 0, 0, 3, 2, {b, b, c, c, e, e, f, f, _, _, _, _}},
    };
    const std::vector<COLORREF> source = {a, b, c, d, e, f};
    for (int mode : {COLORONCOLOR, HALFTONE}) {
        for (bool topDown : {false, true}) {
            const Dib dib = makeDib(3, 2, 32, topDown, source);
            for (const PlacementCase &p : cases) {
                SCOPED_TRACE(std::string(p.name) + (topDown ? ", top-down" : ", bottom-up") +
                             (mode == HALFTONE ? ", halftone" : ""));
                // The one case with differing widths lists nearest pixels; HALFTONE would blend
                // neighbours there, so it runs in COLORONCOLOR mode only.
                if (mode == HALFTONE && std::abs(p.destWidth) != std::abs(p.srcWidth)) continue;
                Canvas canvas(4, 3);
                SetStretchBltMode(canvas.dc(), mode);
                paint(canvas.dc(), p.xDest, p.yDest, p.destWidth, p.destHeight, p.xSrc, p.ySrc,
                      p.srcWidth, p.srcHeight, dib);
                EXPECT_EQ(canvas.pixels(), p.expected);
            }
        }
    }
}

TEST(StretchDIBits, SourceRowsCountFromTheFirstRowInMemory) {
    // Rows top to bottom: A B C D. Rows 1 and 2 counted from the first row
    // in memory are C, B of a bottom-up DIB and B, C of a top-down one;
    // either way the picture stays upright.
    const std::vector<COLORREF> rows = grays({10, 20, 30, 40});
    for (bool topDown : {false, true}) {
        SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
        const Dib dib = makeDib(1, 4, 24, topDown, rows);
        Canvas canvas(1, 2);
        EXPECT_EQ(paint(canvas.dc(), 0, 0, 1, 2, 0, 1, 1, 2, dib), 2);
        EXPECT_EQ(canvas.pixels(), topDown ? grays({20, 30}) : grays({20, 30}));
        // The middle two of four rows are the same pair from either end, so the check above can't
        // tell where counting starts. Row 0 alone can: it is the top row of a top-down DIB and the
        // bottom row of a bottom-up one.
        Canvas bottom(1, 1);
        paint(bottom.dc(), 0, 0, 1, 1, 0, 0, 1, 1, dib);
        EXPECT_EQ(bottom.at(0, 0), topDown ? gray(10) : gray(40));
    }
}

TEST(StretchDIBits, RasterOperationsCombineColours) {
    // These bit patterns give each operation its own result. In the red channel 0xF0 and 0x3C make
    // 0x30 with AND, 0xFC with OR, 0xCC with XOR, and 0xC3 when the source is inverted.
    const COLORREF dest = RGB(0xF0, 0x0F, 0x33), src = RGB(0x3C, 0xFF, 0x01);
    struct Case {
        DWORD rop;
        COLORREF expected;
    } cases[] = {
        {SRCCOPY, src},
        {SRCAND, RGB(0x30, 0x0F, 0x01)},
        {SRCPAINT, RGB(0xFC, 0xFF, 0x33)},
        {SRCINVERT, RGB(0xCC, 0xF0, 0x32)},
        {NOTSRCCOPY, RGB(0xC3, 0x00, 0xFE)},
        {BLACKNESS, RGB(0, 0, 0)},
        {WHITENESS, RGB(255, 255, 255)},
    };
    const Dib dib = makeDib(1, 1, 24, false, {src});
    for (const Case &c : cases) {
        // The canvas starts out as dest and is new for each operation, because the result of one
        // would otherwise be the destination of the next.
        Canvas canvas(1, 1, dest);
        EXPECT_EQ(paint(canvas.dc(), 0, 0, 1, 1, 0, 0, 1, 1, dib, c.rop), 1) << c.rop;
        EXPECT_EQ(canvas.at(0, 0), c.expected) << std::hex << c.rop;
    }
}

TEST(StretchDIBits, PaintsIntoBitmapsOfOtherDepths) {
    // Colours become the nearest a monochrome bitmap holds: dark ones black,
    // light ones white.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP mono = CreateBitmap(4, 1, 1, 1, nullptr);
    // The bitmap selected at first is kept so that it can be put back before the test's own
    // bitmaps are deleted.
    HGDIOBJ old = SelectObject(dc, mono);
    const Dib dib = makeDib(
        4, 1, 24, true, {RGB(255, 255, 255), RGB(200, 10, 10), RGB(200, 200, 100), RGB(0, 0, 0)});
    EXPECT_EQ(paint(dc, 0, 0, 4, 1, 0, 0, 4, 1, dib), 1);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 2, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 3, 0), RGB(0, 0, 0));

    // A 16-bit bitmap keeps five bits a channel.
    HBITMAP sixteen = CreateBitmap(1, 1, 1, 16, nullptr);
    // Selecting this bitmap also takes the monochrome one out of the context. The return value is
    // ignored because old already holds the bitmap to restore.
    SelectObject(dc, sixteen);
    const Dib one = makeDib(1, 1, 24, true, {RGB(0x87, 0x40, 0xFF)});
    paint(dc, 0, 0, 1, 1, 0, 0, 1, 1, one);
    // Each channel keeps its top five bits and refills the low three from the highest: 0x87 >> 3 =
    // 16 widens to 0x84, 0x40 >> 3 = 8 widens to 8 << 3 | 8 >> 2 = 0x42, and 0xFF stays 0xFF.
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0x84, 0x42, 0xFF));

    // A bitmap can't be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(dc, old);
    DeleteObject(mono);
    DeleteObject(sixteen);
    DeleteDC(dc);
}

TEST(StretchDIBits, RefusesBadCalls) {
    Canvas canvas(4, 4);
    const Dib good = makeDib(2, 2, 24, false, grays({1, 2, 3, 4}));
    struct Case {
        const char *name;
        // Changes the header of an otherwise good DIB. A lambda without captures converts to this
        // plain function pointer.
        void (*spoil)(BITMAPINFOHEADER &);
    } cases[] = {
        {"core header size", [](BITMAPINFOHEADER &h) { h.biSize = 12; }},
        {"unknown header size", [](BITMAPINFOHEADER &h) { h.biSize = 41; }},
        {"zero width", [](BITMAPINFOHEADER &h) { h.biWidth = 0; }},
        {"negative width", [](BITMAPINFOHEADER &h) { h.biWidth = -2; }},
        {"zero height", [](BITMAPINFOHEADER &h) { h.biHeight = 0; }},
        {"most negative height", [](BITMAPINFOHEADER &h) { h.biHeight = INT_MIN; }},
        {"two planes", [](BITMAPINFOHEADER &h) { h.biPlanes = 2; }},
        {"3 bits per pixel", [](BITMAPINFOHEADER &h) { h.biBitCount = 3; }},
        {"0 bits per pixel", [](BITMAPINFOHEADER &h) { h.biBitCount = 0; }},
        {"run-length data", [](BITMAPINFOHEADER &h) { h.biCompression = BI_RLE8; }},
        {"compression 4", [](BITMAPINFOHEADER &h) { h.biCompression = 4; }},
        {"bit fields at 24 bits", [](BITMAPINFOHEADER &h) { h.biCompression = BI_BITFIELDS; }},
        {"pixel memory over 2 GiB",
         [](BITMAPINFOHEADER &h) {
             // At 4 bytes a pixel this comes to just under 2^64 bytes, so even a signed 64-bit
             // product overflows; the limit has to be checked without forming it that way.
             h.biWidth = 0x7FFFFFFF;
             h.biHeight = 0x7FFFFFFF;
             h.biBitCount = 32;
         }},
        {"row size overflows",
         [](BITMAPINFOHEADER &h) {
             // A single row already needs about 2^36 bits, far more than 32-bit arithmetic holds,
             // so a row size computed in int would wrap.
             h.biWidth = 0x7FFFFFFF;
             h.biHeight = 1;
             h.biBitCount = 32;
         }},
    };
    for (const Case &c : cases) {
        // Each case spoils its own copy, so a change doesn't carry over into the next case.
        Dib bad = good;
        c.spoil(bad.header()->bmiHeader);
        EXPECT_EQ(paint(canvas.dc(), 0, 0, 4, 4, 0, 0, 2, 2, bad), GDI_ERROR) << c.name;
    }
    const BITMAPINFO *info = good.header();
    const void *bits = good.bits.data();
    // From here on the header is good and each call spoils one argument: the pixel pointer, the
    // header pointer, the colour usage (2 is neither DIB_RGB_COLORS nor DIB_PAL_COLORS), the
    // raster operation and the device context.
    EXPECT_EQ(StretchDIBits(canvas.dc(), 0, 0, 2, 2, 0, 0, 2, 2, nullptr, info, 0, SRCCOPY),
              GDI_ERROR);
    EXPECT_EQ(StretchDIBits(canvas.dc(), 0, 0, 2, 2, 0, 0, 2, 2, bits, nullptr, 0, SRCCOPY),
              GDI_ERROR);
    EXPECT_EQ(StretchDIBits(canvas.dc(), 0, 0, 2, 2, 0, 0, 2, 2, bits, info, 2, SRCCOPY),
              GDI_ERROR);
    EXPECT_EQ(StretchDIBits(canvas.dc(), 0, 0, 2, 2, 0, 0, 2, 2, bits, info, 0, 0x00AA0029),
              GDI_ERROR);
    EXPECT_EQ(StretchDIBits(nullptr, 0, 0, 2, 2, 0, 0, 2, 2, bits, info, 0, SRCCOPY), GDI_ERROR);
    // Nothing was painted by any of them.
    EXPECT_EQ(canvas.pixels(), std::vector<COLORREF>(16, kFill));
    // Empty rectangles paint nothing and are no error.
    EXPECT_EQ(paint(canvas.dc(), 0, 0, 0, 2, 0, 0, 2, 2, good), 0);
    EXPECT_EQ(paint(canvas.dc(), 0, 0, 2, 2, 0, 0, 2, 0, good), 0);
    EXPECT_EQ(canvas.pixels(), std::vector<COLORREF>(16, kFill));
    // Extreme coordinates are clipped, never overflow.
    EXPECT_EQ(paint(canvas.dc(), INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MIN, INT_MIN, INT_MAX,
                    INT_MAX, good),
              0);
    // The destination runs back from INT_MAX to -1 and so covers the canvas, while the source is
    // the whole DIB; hence 2 rows. It comes after the last comparison with the fill colour because
    // it may paint.
    EXPECT_EQ(paint(canvas.dc(), INT_MAX, INT_MAX, INT_MIN, INT_MIN, 0, 0, 2, 2, good), 2);
}

// A plain, separable version of both stretch modes, to check the fast
// paths on random sizes, positions, mirrorings and depths. Along each axis a
// destination pixel takes the source pixel under its centre (nearest, and
// HALFTONE at equal extents), the source area it covers weighted by
// coverage (HALFTONE shrinking), or the two source pixels around its centre
// (HALFTONE growing); source pixels outside the DIB or the source interval
// are never read.
int floorDiv(long long a, long long b) {
    // Integer division in C++ cuts towards zero, so a quotient with a remainder and differing
    // signs is one too high: -1 / 4 gives 0, but the floor is -1. Without the step down, positions
    // just before the source would count as pixel 0.
    long long q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0))) --q;
    return int(q);
}

// One source pixel that feeds a destination pixel. The weights need not add up to 1, as
// referencePixel divides by their total.
struct Tap {
    int index;
    double weight;
};

// Source taps of destination pixel d along one axis whose destination
// interval starts at d0 with extent dn and shows the source from s0 over sn.
std::vector<Tap> axisTaps(int d, int d0, int dn, int s0, int sn, int length, bool halftone) {
    // The readable range is the overlap of the DIB and the source interval, whichever way the
    // latter runs: s0 = 3 with sn = -3 gives 0 to 3. If they don't overlap, every branch below
    // returns no taps.
    const double lo = std::max(0, std::min(s0, s0 + sn));
    const double hi = std::min(length, std::max(s0, s0 + sn));
    // Maps a destination coordinate to the source axis. A negative dn or sn mirrors here without a
    // branch of its own.
    auto at = [&](double dd) { return s0 + (dd - d0) * sn / dn; };
    std::vector<Tap> taps;
    if (!halftone || std::abs(sn) == std::abs(dn)) {
        // This is floor(s0 + (d - d0 + 0.5) * sn / dn) over the common denominator 2 * dn, kept in
        // integers so that a centre right on a pixel border isn't subject to rounding. Shrinking 4
        // to 2, pixel 0 gives 4 / 4 = 1, the second source pixel.
        const int s = floorDiv(2LL * s0 * dn + (2LL * (d - d0) + 1) * sn, 2LL * dn);
        if (s >= lo && s < hi) taps.push_back({s, 1});
    } else if (std::abs(sn) > std::abs(dn)) {
        // Mirroring makes at(d + 1) the lower end, hence the min and max. The area is also cut to
        // the readable range, so a partly covered pixel averages what is left.
        const double e0 = std::max(lo, std::min(at(d), at(d + 1)));
        const double e1 = std::min(hi, std::max(at(d), at(d + 1)));
        for (int i = int(std::floor(e0)); i < e1; ++i) {
            // The weight is the part of source pixel i that is covered: shrinking 3 to 2, pixel 0
            // covers 0 to 1.5 and gets weights 1 and 0.5.
            const double wt = std::min(e1, i + 1.0) - std::max(e0, double(i));
            if (wt > 0) taps.push_back({i, wt});
        }
    } else {
        const double centre = at(d + 0.5);
        // A centre outside the readable range leaves the pixel unpainted. Passing this test also
        // means lo < hi, which std::clamp below relies on.
        if (centre < lo || centre >= hi) return taps;
        // Source pixel i has its centre at i + 0.5, so half a pixel is taken off before splitting
        // into an index and a fraction. Growing 2 to 4, pixel 1 has centre 0.75, so left is 0 and
        // f is 0.25.
        const double t = centre - 0.5;
        const int left = int(std::floor(t));
        const double f = t - left;
        auto clamp = [&](int i) { return std::clamp(i, int(lo), int(hi) - 1); };
        // At the borders both taps may clamp to the same pixel, which then gets the full weight:
        // the edge colour is repeated and not mixed with anything outside.
        taps.push_back({clamp(left), 1 - f});
        taps.push_back({clamp(left + 1), f});
    }
    return taps;
}

COLORREF referencePixel(const std::vector<COLORREF> &source, int width, const std::vector<Tap> &xs,
                        const std::vector<Tap> &ys) {
    // Both tap lists have to be non-empty, or total stays 0 and the division at the end fails. The
    // weight of a source pixel is the product of its weights along the two axes.
    double sums[3] = {0, 0, 0}, total = 0;
    for (const Tap &y : ys) {
        for (const Tap &x : xs) {
            const COLORREF c = source[size_t(y.index * width + x.index)];
            const double wt = x.weight * y.weight;
            sums[0] += wt * GetRValue(c);
            sums[1] += wt * GetGValue(c);
            sums[2] += wt * GetBValue(c);
            total += wt;
        }
    }
    return RGB(std::lround(sums[0] / total), std::lround(sums[1] / total),
               std::lround(sums[2] / total));
}

TEST(StretchDIBits, RandomStretchesMatchAPlainImplementation) {
    // The fixed seed makes a failing round repeatable with the same standard library; the
    // distribution's sequence may differ in another one.
    std::mt19937 random(12345);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    const int canvasWidth = 32, canvasHeight = 24;
    for (int round = 0; round < 400; ++round) {
        const int width = pick(1, 40), height = pick(1, 30);
        const int bits = std::vector<int>{1, 4, 8, 16, 24, 32}[size_t(pick(0, 5))];
        // Indexed depths get as many colours as their table holds (2, 16 or 256); for the deeper
        // ones the palette is capped at 256.
        const int colours = bits <= 8 ? 1 << bits : 1 << 24;
        std::vector<COLORREF> palette;
        for (int i = 0; i < std::min(colours, 256); ++i)
            palette.push_back(RGB(pick(0, 255), pick(0, 255), pick(0, 255)));
        if (bits == 16) {
            // Five bits a channel, widened as the platform widens them.
            auto five = [](int v) { return (v & 0xF8) | (v >> 5); };
            for (COLORREF &c : palette)
                c = RGB(five(GetRValue(c)), five(GetGValue(c)), five(GetBValue(c)));
        }
        std::vector<COLORREF> source;
        for (int i = 0; i < width * height; ++i)
            source.push_back(bits > 16 ? RGB(pick(0, 255), pick(0, 255), pick(0, 255))
                                       : palette[size_t(pick(0, int(palette.size()) - 1))]);
        const bool topDown = pick(0, 1);
        const Dib dib = makeDib(width, height, bits, topDown, source);
        const bool halftone = pick(0, 1);
        const int destWidth = pick(1, 50) * (pick(0, 3) ? 1 : -1);
        const int destHeight = pick(1, 40) * (pick(0, 3) ? 1 : -1);
        // Source rectangles may start 2 before the DIB and be 2 larger than it, so many overhang
        // its edges. One eighth of these extents are mirrored, and a quarter of the destination
        // ones.
        const int srcWidth = pick(1, width + 2) * (pick(0, 7) ? 1 : -1);
        const int srcHeight = pick(1, height + 2) * (pick(0, 7) ? 1 : -1);
        const int xSrc = pick(-2, width), ySrc = pick(-2, height);
        const int xDest = pick(-10, 30), yDest = pick(-10, 24);
        SCOPED_TRACE(::testing::Message()
                     << "round " << round << " bits " << bits << (halftone ? " halftone" : "")
                     << " src " << width << "x" << height << (topDown ? " top-down" : "")
                     << " rect " << xSrc << "," << ySrc << " " << srcWidth << "x" << srcHeight
                     << " dest " << xDest << "," << yDest << " " << destWidth << "x" << destHeight);
        Canvas canvas(canvasWidth, canvasHeight);
        SetStretchBltMode(canvas.dc(), halftone ? HALFTONE : COLORONCOLOR);
        StretchDIBits(canvas.dc(), xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth,
                      srcHeight, dib.bits.data(), dib.header(), DIB_RGB_COLORS, SRCCOPY);

        // In view coordinates (row 0 at the top) the source rows shown from
        // yDest on start at the far end of a bottom-up DIB's rows.
        const int top = topDown ? ySrc : height - ySrc - srcHeight;
        // Half-open in both directions: start 3 with extent -3 holds 0, 1 and 2, but not 3.
        auto inside = [](int d, int d0, int dn) {
            return dn > 0 ? d >= d0 && d < d0 + dn : d >= d0 + dn && d < d0;
        };
        int mismatches = 0;
        for (int y = 0; y < canvasHeight; ++y) {
            for (int x = 0; x < canvasWidth; ++x) {
                COLORREF want = kFill;
                if (inside(x, xDest, destWidth) && inside(y, yDest, destHeight)) {
                    const auto xs = axisTaps(x, xDest, destWidth, xSrc, srcWidth, width, halftone);
                    const auto ys =
                        axisTaps(y, yDest, destHeight, top, srcHeight, height, halftone);
                    if (!xs.empty() && !ys.empty()) want = referencePixel(source, width, xs, ys);
                }
                const COLORREF got = canvas.at(x, y);
                // HALFTONE may differ by one level per channel, as rounding of blended values may
                // vary; nearest copies colours and has to match exactly.
                const bool close = std::abs(GetRValue(got) - GetRValue(want)) <= 1 &&
                                   std::abs(GetGValue(got) - GetGValue(want)) <= 1 &&
                                   std::abs(GetBValue(got) - GetBValue(want)) <= 1;
                // The counter goes up for real mismatches alone, because && skips it otherwise;
                // the first three are described in full.
                if (!(halftone ? close : got == want) && mismatches++ < 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << " got " << std::hex << got
                                  << " want " << want;
            }
        }
        // FAIL leaves the test, so the first bad round is the last one run.
        if (mismatches) FAIL() << mismatches << " pixels differ";
    }
}

}  // namespace
