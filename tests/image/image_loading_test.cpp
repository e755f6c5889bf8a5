// Loading real files and buffers through the real toolkit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "extImage.h"
#include "picture_bytes.h"
#include "test_support.h"
#include "toolkit.h"

namespace {

// What GetMagicNumber must give once an object has taken in a picture; an object whose first
// CreateWBMPImage fails must still give 0.
constexpr int kMarker = 0x12348765;

// gtest builds a new Loading, and with it a new ScratchDir, for each test, so the tests hand
// nothing to one another through the fixture.
class Loading : public ::testing::Test {
protected:
    // Returns the full path, so a test can write a file and pass its name on in one expression.
    std::string put(const std::string &name, const testsupport::Bytes &bytes) {
        const std::string path = dir.file(name);
        testsupport::writeFile(path, bytes);
        return path;
    }
    testsupport::ScratchDir dir;
};

TEST_F(Loading, BmpFileLoadsWithItsPixels) {
    const std::string path = put("p.bmp", testsupport::makeBmp24(37, 23));
    extImage image;
    ASSERT_TRUE(image.Load(WideString(path).get(), 0));
    EXPECT_EQ(image.GetMagicNumber(), kMarker);
    EXPECT_EQ(image.GetWidth(), 37);
    EXPECT_EQ(image.GetHeight(), 23);
    EXPECT_EQ(image.GetBpp(), 24);
    EXPECT_EQ(image.GetNumFrames(), 1);
    // The first, middle and last rows and columns are sampled, where flipped rows or a wrong row
    // length would show. A 24-bit row of 37 pixels is 111 bytes, which BMP pads to 112, so a
    // reader that ignored the padding would slip one byte further with each row.
    for (int y : {0, 11, 22})
        for (int x : {0, 18, 36}) {
            uint32_t argb = 0;
            ASSERT_TRUE(tk_get_pixel(&image.bitmap, x, y, &argb));
            // The mask drops the alpha byte, because the expected value holds red, green and blue
            // alone.
            EXPECT_EQ(argb & 0xFFFFFF, testsupport::bmp24ExpectedRgb(x, y)) << x << "," << y;
        }
}

TEST_F(Loading, LoadingConstructorsAndAMissingFile) {
    const std::string path = put("p.bmp", testsupport::makeBmp24(5, 4));
    WideString wide(path);
    extImage byPointer(wide.get(), 0);
    // IsValid answers 0 for an object that holds a picture and 1 for one that does not, the
    // reverse of what its name suggests; the tests below rely on this.
    EXPECT_EQ(byPointer.IsValid(), 0);
    CStringT text(wide.get());
    extImage byString(text, 99);
    EXPECT_EQ(byString.GetWidth(), 5);
    extImage missing(WideString(dir.file("missing.png")).get(), 0);
    EXPECT_EQ(missing.IsValid(), 1);
    // A constructor has no result to return, so the same path goes through loadFile to see the
    // error code.
    EXPECT_EQ(missing.loadFile(WideString(dir.file("missing.png")).get(), 0), TK_ERR_FILE_OPEN);
}

TEST_F(Loading, ReloadingReleasesTheEarlierPicture) {
    const uint32_t before = tk_live_bitmap_count();
    {
        extImage image;
        const std::string a = put("a.bmp", testsupport::makeBmp24(8, 8));
        const std::string b = put("b.bmp", testsupport::makeBmp24(16, 4));
        ASSERT_EQ(image.loadFile(WideString(a).get(), 0), 1);
        ASSERT_EQ(image.loadFile(WideString(b).get(), 0), 1);
        EXPECT_EQ(image.GetWidth(), 16);
        // Two loads went into one object, yet one bitmap more than at the start is alive: the
        // second load must free the 8 x 8 picture.
        EXPECT_EQ(tk_live_bitmap_count(), before + 1);
    }
    EXPECT_EQ(tk_live_bitmap_count(), before);
}

TEST_F(Loading, FailedLoadsLeaveNoBitmapBehind) {
    // A file that ends halfway through its rows: every load reports it
    // incomplete, with the rows it has.
    testsupport::Bytes half = testsupport::makeBmp24(40, 30);
    // 30 rows of 40 pixels at 3 bytes take 3600 bytes, far more than the header, so half the file
    // keeps the whole header and stops among the rows.
    half.resize(half.size() / 2);
    const std::string truncated = put("growing.bmp", half);
    const std::string whole = put("whole.bmp", testsupport::makeBmp24(8, 8));
    const uint32_t before = tk_live_bitmap_count();
    {
        extImage empty;
        EXPECT_EQ(empty.loadFile(WideString(truncated).get(), 0), TK_ERR_INCOMPLETE);
        EXPECT_EQ(empty.IsValid(), 1);
        EXPECT_EQ(tk_live_bitmap_count(), before);

        extImage loaded(WideString(whole).get(), 0);
        ASSERT_EQ(loaded.IsValid(), 0);
        // A failed loadFile also gives up the picture held before: IsValid goes from 0 to 1 and
        // the live count falls back to its start.
        EXPECT_EQ(loaded.loadFile(WideString(truncated).get(), 0), TK_ERR_INCOMPLETE);
        EXPECT_EQ(loaded.IsValid(), 1);
        EXPECT_EQ(tk_live_bitmap_count(), before);

        extImage fromMemory(half.data(), int(half.size()));
        EXPECT_EQ(fromMemory.IsValid(), 1);
        EXPECT_FALSE(fromMemory.CreateFromMemory(half.data(), int(half.size())));
        EXPECT_EQ(tk_live_bitmap_count(), before);

        // An object holding a picture keeps the marker and what the toolkit
        // left in its bitmap, and frees that when it ends.
        extImage holding(WideString(whole).get(), 0);
        EXPECT_FALSE(holding.CreateFromMemory(half.data(), int(half.size())));
        EXPECT_EQ(holding.IsValid(), 0);
    }
    // Counted after the block, since the objects in it may own bitmaps until their destructors
    // run.
    EXPECT_EQ(tk_live_bitmap_count(), before);
}

TEST_F(Loading, WbmpFifoIsReadOnceByEachJob) {
    // The toolkit's information read comes first, then the WBMP header or
    // the decoder: the FIFO is opened and read once for both. One writer
    // after another fills it; each job gets the picture of its own writer.
    const std::string path = dir.file("sign.wbmp");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // The widths all differ, so a picture left over from an earlier writer would show as a wrong
    // width.
    struct Case {
        int width;
        bool load;  // loadFile, else GetFileDemention
    } cases[] = {{9, true}, {17, true}, {12, false}, {30, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        // Rows are whole bytes: 9 pixels take (9 + 7) / 8 = 2 bytes, so 4 for the two rows, and 17
        // pixels take 3, so 6. The writer is local to the pass and is destroyed before the next
        // one is built.
        testsupport::FifoWriter writer(
            path, testsupport::makeWbmp(c.width, 2, testsupport::Bytes((c.width + 7) / 8 * 2, 0)));
        extImage image;
        if (c.load) {
            EXPECT_EQ(image.loadFile(WideString(path).get(), 0), 1);
            EXPECT_EQ(image.GetWidth(), c.width);
            EXPECT_EQ(image.GetHeight(), 2);
        } else {
            int width = 0, height = 0, bits = 0;
            EXPECT_EQ(image.GetFileDemention(WideString(path).get(), width, height, bits, nullptr),
                      1);
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, 2);
        }
    }
}

TEST_F(Loading, WbmpFileTakesTheSideRoad) {
    // 9 x 2: row 0 all white, row 1 black but its first pixel.
    const std::string path =
        put("sign.WBMP", testsupport::makeWbmp(9, 2, {0xFF, 0x80, 0x80, 0x00}));
    extImage image;
    EXPECT_EQ(image.loadFile(WideString(path).get(), 0), 1);
    EXPECT_EQ(image.GetMagicNumber(), kMarker);
    EXPECT_EQ(image.GetWidth(), 9);
    EXPECT_EQ(image.GetHeight(), 2);
    // A one-bit picture, and the file's own depth as the object reports it.
    EXPECT_EQ(image.bitmap.BitsPerPixel, 1);
    EXPECT_EQ(image.GetBpp(), 1);
    EXPECT_EQ(image.GetNumFrames(), 1);
    uint32_t argb = 0;
    // x = 8 is the ninth pixel, the top bit of the row's second byte, so this checks the step from
    // one byte to the next.
    ASSERT_TRUE(tk_get_pixel(&image.bitmap, 8, 0, &argb));
    EXPECT_EQ(argb & 0xFFFFFF, 0xFFFFFFu);
    ASSERT_TRUE(tk_get_pixel(&image.bitmap, 1, 1, &argb));
    EXPECT_EQ(argb & 0xFFFFFF, 0u);
    ASSERT_TRUE(tk_get_pixel(&image.bitmap, 0, 1, &argb));
    EXPECT_EQ(argb & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(Loading, CreateWbmpImageDirectly) {
    extImage image;
    CStringT white(WideString(put("w.wbmp", {0, 0, 1, 1, 0x80})).get());
    EXPECT_EQ(image.CreateWBMPImage(white), 1);
    EXPECT_EQ(image.GetMagicNumber(), kMarker);
    EXPECT_EQ(image.GetWidth(), 1);

    extImage other;
    // Differs from the good file above in its first byte alone, which is enough for a refusal that
    // leaves the marker unset.
    CStringT bad(WideString(put("bad.wbmp", {1, 0, 1, 1, 0x80})).get());
    EXPECT_EQ(other.CreateWBMPImage(bad), 0);
    EXPECT_EQ(other.GetMagicNumber(), 0);
}

// Both WBMP roads: through loadFile, and CreateWBMPImage called directly.
enum class WbmpRoad { LoadFile, CreateWbmpImage };

// Hands back the called member's own result, so a test can expect the same code from either road.
// The string is a named local because its buffer must last through the call.
int openWbmp(extImage &image, WbmpRoad road, const std::string &path) {
    WideString wide(path);
    if (road == WbmpRoad::LoadFile) return image.loadFile(wide.get(), 0);
    CStringT text(wide.get());
    return image.CreateWBMPImage(text);
}

TEST_F(Loading, WbmpAfterAPngWithAlphaKeepsNothingOfThePng) {
    const std::string png = std::string(EXTIMAGE_TEST_DATA) + "/png/valid/rgba8.png";
    const std::string wbmp = put("sign.wbmp", testsupport::makeWbmp(9, 2, {0xFF, 0x80, 0x80, 0}));
    for (WbmpRoad road : {WbmpRoad::LoadFile, WbmpRoad::CreateWbmpImage}) {
        SCOPED_TRACE(road == WbmpRoad::LoadFile ? "loadFile" : "CreateWBMPImage");
        const uint32_t before = tk_live_bitmap_count();
        {
            extImage image;
            ASSERT_EQ(image.loadFile(WideString(png).get(), 0), 1);
            // These two must hold first; otherwise the checks after the WBMP load would pass
            // without anything having been cleared.
            ASSERT_TRUE(tk_has_bitmap(&image.alphaBitmap));
            ASSERT_TRUE(tk_has_region(&image.bitmap));

            EXPECT_EQ(openWbmp(image, road, wbmp), 1);
            EXPECT_FALSE(tk_has_bitmap(&image.alphaBitmap));
            EXPECT_FALSE(tk_has_region(&image.bitmap));
            EXPECT_EQ(image.GetBpp(), 1);
            int width = 0, height = 0;
            EXPECT_EQ(image.GetImageInfo(&width, &height), 0) << "no toolkit format";
            EXPECT_EQ(width, 9);
            EXPECT_EQ(height, 2);
            // The PNG's picture and alpha bitmaps are both gone, and the one-bit picture is the
            // one left.
            EXPECT_EQ(tk_live_bitmap_count(), before + 1);
        }
        EXPECT_EQ(tk_live_bitmap_count(), before);
    }
}

// Pictures over the size limits are refused with the toolkit's size code,
// from the header, and the object keeps what it held.
TEST_F(Loading, WbmpOverTheSizeLimitsIsRefusedWithTheSizeCode) {
    // WBMP writes a size seven bits to a byte, with the top bit set on all but the last byte: 0x83
    // 0xFF 0x7F is 3 x 16384 + 127 x 128 + 127 = 65535.
    struct Case {
        const char *name;
        testsupport::Bytes bytes;
    } cases[] = {
        {"square_65535.wbmp", {0, 0, 0x83, 0xFF, 0x7F, 0x83, 0xFF, 0x7F}},
        {"wide_2147483647.wbmp", {0, 0, 0x87, 0xFF, 0xFF, 0xFF, 0x7F, 0x01}},
        {"side_65536.wbmp", {0, 0, 0x84, 0x80, 0x00, 0x01}},
        {"memory_over_budget.wbmp", {0, 0, 0x87, 0xFF, 0xFF, 0xFF, 0x7F, 0x04}},
    };
    const std::string bmp = put("p.bmp", testsupport::makeBmp24(5, 4));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = put(c.name, c.bytes);
        for (WbmpRoad road : {WbmpRoad::LoadFile, WbmpRoad::CreateWbmpImage}) {
            extImage image;
            ASSERT_EQ(image.loadFile(WideString(bmp).get(), 0), 1);
            // Taken after the BMP has loaded, so it includes the picture held. An equal count
            // after the refusal means that no bitmap was added and the held one was not freed.
            const uint32_t before = tk_live_bitmap_count();
            EXPECT_EQ(openWbmp(image, road, path), TK_ERR_NO_MEMORY);
            EXPECT_EQ(image.GetMagicNumber(), kMarker);
            EXPECT_EQ(image.GetWidth(), 5);
            EXPECT_EQ(image.GetBpp(), 24) << "the facts of the picture held";
            EXPECT_EQ(tk_live_bitmap_count(), before);
        }
    }
}

// A header of eight bytes claiming 16384 x 16384 loads at one bit a pixel:
// 32 MiB of bitmap, not a 32-bit drawing converted to 24 bits.
TEST_F(Loading, LargeWbmpLoadsAtOneBitAPixel) {
    const std::string path = put("large.wbmp", {0, 0, 0x81, 0x80, 0x00, 0x81, 0x80, 0x00});
    extImage image;
    ASSERT_EQ(image.loadFile(WideString(path).get(), 0), 1);
    EXPECT_EQ(image.bitmap.BitsPerPixel, 1);
    // 16384 / 8 = 2048 bytes a row, times 16384 rows, is 33554432 bytes.
    EXPECT_EQ(image.GetImageSize(), 16384 / 8 * 16384);
    // Starts at 1, so the 0 expected below has to come from tk_get_pixel.
    uint32_t argb = 1;
    ASSERT_TRUE(tk_get_pixel(&image.bitmap, 16383, 16383, &argb));
    EXPECT_EQ(argb & 0xFFFFFF, 0u) << "rows the file does not supply are black";
}

TEST_F(Loading, CreateFromMemory) {
    testsupport::Bytes bytes = testsupport::makeBmp24(320, 240);
    extImage image;
    EXPECT_TRUE(image.CreateFromMemory(bytes.data(), int(bytes.size())));
    EXPECT_EQ(image.IsValid(), 0);
    EXPECT_EQ(image.GetWidth(), 320);
    EXPECT_EQ(image.GetHeight(), 240);

    testsupport::Bytes zeros(100, 0);
    extImage empty;
    EXPECT_FALSE(empty.CreateFromMemory(zeros.data(), 100));
    EXPECT_EQ(empty.IsValid(), 1);

    // The memory constructor counts as holding a picture only when the
    // bytes could be loaded.
    extImage fromZeros(zeros.data(), 100);
    EXPECT_EQ(fromZeros.IsValid(), 1);
    extImage fromBmp(bytes.data(), int(bytes.size()));
    EXPECT_EQ(fromBmp.IsValid(), 0);
    EXPECT_EQ(fromBmp.GetWidth(), 320);
}

TEST_F(Loading, CreateFromMemoryKeepsTheFileFactsOfTheLastLoad) {
    extImage image;
    const std::string path = put("p.bmp", testsupport::makeBmp24(4, 4));
    ASSERT_EQ(image.loadFile(WideString(path).get(), 0), 1);
    image.fileInfo.BitsPerPixel = 8;  // as after loading an 8-bit file
    testsupport::Bytes bytes = testsupport::makeBmp24(6, 6);
    EXPECT_TRUE(image.CreateFromMemory(bytes.data(), int(bytes.size())));
    // GetBpp answers from fileInfo, which a memory load leaves alone, while GetWidth follows the
    // new bitmap. The depth can therefore be that of an earlier file: 8 here, for a 24-bit
    // picture.
    EXPECT_EQ(image.GetBpp(), 8);
    EXPECT_EQ(image.GetWidth(), 6);
}

TEST_F(Loading, CreateFromHBITMAP) {
    HDC screen = GetDC(nullptr);
    HBITMAP device = CreateCompatibleBitmap(screen, 16, 16);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ previous = SelectObject(memory, device);
    SetPixel(memory, 3, 4, RGB(200, 100, 50));
    // The bitmap is taken out of the DC before it is imported, because GDI does not allow the bits
    // of a bitmap to be fetched while it is selected.
    SelectObject(memory, previous);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);

    extImage image;
    EXPECT_TRUE(image.CreateFromHBITMAP(device, nullptr));
    EXPECT_EQ(image.GetWidth(), 16);
    uint32_t argb = 0;
    ASSERT_TRUE(tk_get_pixel(&image.bitmap, 3, 4, &argb));
    // 200, 100 and 50 are 0xC8, 0x64 and 0x32. RGB() keeps red in its lowest byte but the pixel
    // read here has it above green, so swapped channels would give 0x3264C8.
    EXPECT_EQ(argb & 0xFFFFFF, 0xC86432u);

    extImage withPalette;
    // 77 is not a palette made here; passing it must change neither the result nor the pixel.
    EXPECT_TRUE(withPalette.CreateFromHBITMAP(device, reinterpret_cast<HPALETTE>(uintptr_t(77))));
    ASSERT_TRUE(tk_get_pixel(&withPalette.bitmap, 3, 4, &argb));
    EXPECT_EQ(argb & 0xFFFFFF, 0xC86432u);
    DeleteObject(device);

    extImage refused;
    EXPECT_FALSE(refused.CreateFromHBITMAP(nullptr, nullptr));
    EXPECT_FALSE(refused.CreateFromHBITMAP(device, nullptr));  // deleted: a stale handle
    EXPECT_FALSE(refused.CreateFromHBITMAP(reinterpret_cast<HBITMAP>(uintptr_t(0x1234)), nullptr));
    EXPECT_EQ(refused.IsValid(), 1);
}

}  // namespace
