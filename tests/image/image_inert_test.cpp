// Members that do nothing: each returns its fixed value and changes nothing,
// with null and arbitrary arguments, on an empty object and on one holding a
// picture.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "extImage.h"
#include "toolkit.h"

namespace {

struct InertCase {
    const char *name;
    std::function<long long(extImage &)> call;  // returns the member's result (0 for void)
    long long expected;
};

HDC anyDc() { return reinterpret_cast<HDC>(uintptr_t(0xDEADBEEF)); }

std::vector<InertCase> inertCases() {
    static extImage other;
    tagRGBQUAD *table = nullptr;
    static unsigned short path[] = {u'x', u'.', u'p', u'n', u'g', 0};
    return {
        {"AlphaStrip",
         [](extImage &i) {
             i.AlphaStrip();
             return 0LL;
         },
         0},
        {"AniDraw", [](extImage &i) { return (long long)i.AniDraw(anyDc(), nullptr, nullptr, 5); },
         0},
        {"Contour", [](extImage &i) { return (long long)i.Contour(-3, nullptr); }, 1},
        {"Copy()",
         [](extImage &i) {
             i.Copy();
             return 0LL;
         },
         0},
        {"Copy(other)",
         [](extImage &i) {
             i.Copy(other, true, false, true);
             return 0LL;
         },
         0},
        {"CopyData",
         [](extImage &i) {
             i.CopyData(nullptr);
             return 0LL;
         },
         0},
        {"CopyPixel(ints)",
         [](extImage &i) {
             i.CopyPixel(1, 2, 3, 4, &other);
             return 0LL;
         },
         0},
        {"CopyPixel(rect)",
         [](extImage &i) {
             i.CopyPixel(CRect(0, 0, 9, 9), nullptr);
             return 0LL;
         },
         0},
        {"CopyPixelDiff",
         [](extImage &i) {
             i.CopyPixelDiff(1, 2, nullptr, 3, 4, 5, 6);
             return 0LL;
         },
         0},
        {"CopyPixelWithTrans",
         [](extImage &i) {
             i.CopyPixelWithTrans(nullptr, CRect());
             return 0LL;
         },
         0},
        {"Create", [](extImage &i) { return (long long)(uintptr_t)i.Create(1, 2, 3, 4); }, 0},
        {"Crop()",
         [](extImage &i) {
             i.Crop();
             return 0LL;
         },
         0},
        {"Crop(longs)", [](extImage &i) { return (long long)i.Crop(0, 0, 10, 10, nullptr); }, 1},
        {"Crop(rect)",
         [](extImage &i) {
             return (long long)i.Crop(tagRECT{0, 0, 1, 1}, &other);
         },
         1},
        {"Dilate", [](extImage &i) { return (long long)i.Dilate(99, nullptr); }, 1},
        {"Draw(HDC)", [](extImage &i) { return (long long)i.Draw(anyDc()); }, 0},
        {"Erode", [](extImage &i) { return (long long)i.Erode(-1, nullptr); }, 1},
        {"Filter", [](extImage &i) { return (long long)i.Filter(nullptr, 1, 2, 3); }, 1},
        {"Flip", [](extImage &i) { return (long long)i.Flip(); }, 1},
        {"GetFrameDelay",
         [](extImage &i) {
             i.SetFrameDelay(500);
             return (long long)i.GetFrameDelay();
         },
         1},
        {"GetTransIndex", [](extImage &i) { return (long long)i.GetTransIndex(); }, 0},
        {"GetXDPI", [](extImage &i) { return (long long)i.GetXDPI(); }, 0},
        {"GetYDPI", [](extImage &i) { return (long long)i.GetYDPI(); }, 0},
        {"GrayScale24",
         [](extImage &i) {
             i.GrayScale24();
             return 0LL;
         },
         0},
        {"Jitter", [](extImage &i) { return (long long)i.Jitter(7, nullptr); }, 1},
        {"Light(2)", [](extImage &i) { return (long long)i.Light(1, 2); }, 1},
        {"Light(3)", [](extImage &i) { return (long long)i.Light(1, 2, nullptr); }, 1},
        {"loadFileProgressive",
         [](extImage &i) {
             i.loadFileProgressive(path, nullptr);
             return 0LL;
         },
         0},
        {"Lut", [](extImage &i) { return (long long)i.Lut(nullptr, nullptr); }, 1},
        {"Median", [](extImage &i) { return (long long)i.Median(3); }, 1},
        {"Mirror",
         [](extImage &i) {
             i.Mirror();
             return 0LL;
         },
         0},
        {"Noise", [](extImage &i) { return (long long)i.Noise(5, nullptr); }, 1},
        {"Pixelate",
         [](extImage &i) {
             i.Pixelate(4, true, nullptr);
             return 0LL;
         },
         0},
        {"PreCalcHSL",
         [table](extImage &i) mutable {
             i.PreCalcHSL(table);
             return (long long)(uintptr_t)table;
         },
         0},
        {"Saturate", [](extImage &i) { return (long long)i.Saturate(50, nullptr, nullptr); }, 1},
        {"SelectionAddRect",
         [](extImage &i) {
             return (long long)i.SelectionAddRect(tagRECT{-5, -5, 5, 5});
         },
         1},
        {"SetFrameDelay",
         [](extImage &i) {
             i.SetFrameDelay(0);
             return 0LL;
         },
         0},
        {"SetPaletteColor(ulong)",
         [](extImage &i) {
             i.SetPaletteColor(3, 0xFFFFFFFFul);
             return 0LL;
         },
         0},
        {"SetPaletteColor(quad)",
         [](extImage &i) {
             i.SetPaletteColor(3, tagRGBQUAD{1, 2, 3, 4});
             return 0LL;
         },
         0},
        {"SetPaletteColor(bytes)",
         [](extImage &i) {
             i.SetPaletteColor(0, 1, 2, 3, 4);
             return 0LL;
         },
         0},
        {"Stretch(longs)",
         [](extImage &i) { return (long long)i.Stretch(nullptr, 1, 2, 3, 4, SRCCOPY); }, 0},
        {"Stretch(rect)",
         [](extImage &i) {
             return (long long)i.Stretch(anyDc(), tagRECT{0, 0, 4, 4}, 0);
         },
         0},
        {"Thresold24(1)",
         [](extImage &i) {
             i.Thresold24(128);
             return 0LL;
         },
         0},
        {"Thresold24(2)",
         [](extImage &i) {
             i.Thresold24(128, nullptr);
             return 0LL;
         },
         0},
    };
}

// Every toolkit call fails the test: an inert member makes none.
int refuseFree(struct_TK_Bitmap *) {
    ADD_FAILURE() << "an inert member freed a bitmap";
    return TK_FAILURE;
}

void expectInert(extImage &image) {
    ScopedToolkitBinding binding;
    binding.table().freeBitmap = &refuseFree;
    for (const InertCase &inert : inertCases()) {
        SCOPED_TRACE(inert.name);
        std::vector<uint8_t> before(sizeof(extImage));
        std::memcpy(before.data(), static_cast<const void *>(&image), sizeof(extImage));
        EXPECT_EQ(inert.call(image), inert.expected);
        EXPECT_EQ(std::memcmp(before.data(), static_cast<const void *>(&image), sizeof(extImage)),
                  0);
    }
}

TEST(InertMembers, ReturnTheirValuesAndChangeNothingOnAnEmptyObject) {
    extImage image;
    expectInert(image);
}

TEST(InertMembers, ReturnTheirValuesAndChangeNothingOnAPicture) {
    extImage image;
    ASSERT_EQ(toolkit().createBitmap(&image.bitmap, sizeof(image.bitmap), 1, 20, 10, 24,
                                     TK_ORDER_BGR, nullptr, TK_TOP_LEFT, nullptr, 0),
              TK_SUCCESS);
    image.magicNumber = 0x12348765;
    image.fileInfo.XResolution = 300;  // a file that records a resolution
    expectInert(image);
    EXPECT_EQ(image.GetXDPI(), 0);
    EXPECT_EQ(image.GetWidth(), 20);
}

}  // namespace
