// Every public member of extImage and CExtWbmp called the way a careless or
// hostile caller calls it: null pointers where the type allows one, empty,
// deleted and foreign handles, zero, negative and extreme sizes and
// rectangles, paths that cannot be read and folders. Each call gives its own
// result or an error code, and none crashes or leaks (the sanitizer build
// runs this with leak detection).
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "CExtWbmp.h"
#include "extImage.h"
#include "picture_bytes.h"
#include "test_support.h"
#include "toolkit.h"

namespace {

// GetMagicNumber gives this value for an object that holds a picture and 0 for one that holds
// nothing, so the checks below use it to tell the two apart.
constexpr int kLoaded = extImage::kLoadedMarker;

// What the calls are made with, made afresh for every call.
struct Scene {
    // Declared first, so it is ready before the constructor body writes into it and goes last,
    // after both images.
    testsupport::ScratchDir dir;
    std::string picture;    // a readable 24-bit BMP of 9 x 7
    std::string folder;     // a folder
    std::string missing;    // nothing there
    std::string underFile;  // a path through a file, which no call can open
    std::string dangling;   // a link to nothing
    extImage held;          // holds the picture
    extImage empty;         // holds nothing
    HDC dc = nullptr;       // a memory device context with a bitmap in it
    HDC deletedDc = nullptr;
    HBITMAP deviceBitmap = nullptr;
    HBITMAP deletedBitmap = nullptr;
    HPALETTE palette = nullptr;
    HPALETTE deletedPalette = nullptr;

    // The order matters: the picture must be on disk before held loads it, and missing must never
    // be created, since both the unreadable path and the dangling link rely on its absence.
    Scene() {
        picture = dir.file("picture.bmp");
        testsupport::writeFile(picture, testsupport::makeBmp24(9, 7));
        folder = dir.path();
        missing = dir.file("missing.jpg");
        // The picture is an ordinary file, so no path can lead through it. Both reading and
        // creating fail here, whatever the user's permissions are.
        underFile = picture + "/inside.png";
        dangling = dir.file("dangling.png");
        // Making a link succeeds even when its target does not exist; the failure comes only when
        // a call follows it.
        EXPECT_EQ(symlink(missing.c_str(), dangling.c_str()), 0);
        EXPECT_EQ(held.loadFile(WideString(picture).get(), 0), 1);

        dc = CreateCompatibleDC(nullptr);
        deviceBitmap = CreateCompatibleBitmap(dc, 16, 16);
        // The handle of the 32 x 32 bitmap is not stored. The destructor gets it back by selecting
        // another bitmap into dc.
        SelectObject(dc, CreateCompatibleBitmap(dc, 32, 32));
        deletedDc = CreateCompatibleDC(nullptr);
        // The handle value stays in deletedDc after the object is gone, which gives the calls a
        // handle that was once good. deletedBitmap and deletedPalette are made the same way.
        DeleteDC(deletedDc);
        deletedBitmap = CreateCompatibleBitmap(dc, 4, 4);
        DeleteObject(deletedBitmap);
        // One description with a single colour entry serves for both the live palette and the
        // deleted one.
        LOGPALETTE two{0x300, 1, {{1, 2, 3, 0}}};
        palette = CreatePalette(&two);
        deletedPalette = CreatePalette(&two);
        DeleteObject(deletedPalette);
    }
    ~Scene() {
        // Selecting deviceBitmap hands back the 32 x 32 bitmap that the constructor put into dc.
        // It must be out of the device context before it can be deleted.
        DeleteObject(SelectObject(dc, deviceBitmap));
        DeleteDC(dc);
        DeleteObject(palette);
    }

    // The handles of another kind or that name nothing, as each type.
    std::vector<HDC> badDcs() const {
        // Null, a deleted handle, two live handles of other kinds, and the number 1, which no
        // create call gave. A live device context is not in the list; the painting calls add dc
        // themselves.
        return {nullptr, deletedDc, reinterpret_cast<HDC>(deviceBitmap),
                reinterpret_cast<HDC>(palette), reinterpret_cast<HDC>(uintptr_t(1))};
    }
    // Here dc stands for the foreign kind, because deviceBitmap is a good bitmap and would be
    // accepted.
    std::vector<HBITMAP> badBitmaps() const {
        return {nullptr, deletedBitmap, reinterpret_cast<HBITMAP>(dc),
                reinterpret_cast<HBITMAP>(palette), reinterpret_cast<HBITMAP>(uintptr_t(1))};
    }
    // All five fail to load. For writing they are not all bad: missing could simply be created, so
    // the saving calls choose their own list.
    std::vector<std::string> badPaths() const { return {"", folder, missing, underFile, dangling}; }
};

// Rectangles no caller should pass: empty, inverted, at the ends of the int
// range, and spanning it.
const std::vector<CRect> kBadRects = {
    CRect(0, 0, 0, 0),
    CRect(10, 10, 0, 0),
    CRect(-5, -5, 3, 3),
    CRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX),
    CRect(INT_MAX, INT_MAX, INT_MIN, INT_MIN),
    CRect(INT_MAX - 1, INT_MAX - 1, INT_MAX, INT_MAX),
    CRect(INT_MIN, INT_MIN, INT_MIN + 1, INT_MIN + 1),
    CRect(0, 0, INT_MAX, INT_MAX),
};

// Sizes no caller should ask for.
const std::vector<int> kBadSizes = {0, -1, -65536, INT_MIN, INT_MAX, 65536, 1 << 20};

// Only 1 and negative codes pass. A result of 0 or 2 is neither success nor an error code and
// fails the check.
bool isResultOrError(int result) { return result == 1 || result < 0; }

// One named set of calls. Each run gets a Scene of its own, so it may delete or change held and
// empty without any effect on the next entry.
struct Call {
    const char *name;
    std::function<void(Scene &)> run;
};

// The number of bitmaps and device objects alive must come back to where it
// was once the scene is gone.
void expectNothingLeftBehind(const Call &call) {
    // The inner block ends the scene before the count is read again. Read inside the block, the
    // bitmaps that the scene itself still holds would look like leaks.
    const uint32_t bitmaps = tk_live_bitmap_count();
    {
        Scene scene;
        call.run(scene);
    }
    EXPECT_EQ(tk_live_bitmap_count(), bitmaps) << call.name;
}

const Call kLifecycle[] = {
    {"copies and assignments of empty, deleted and held objects, and to themselves",
     [](Scene &s) {
         extImage fromEmpty(s.empty);
         EXPECT_EQ(fromEmpty.GetMagicNumber(), 0);
         // Even with all three flags off the copy reports the width of the picture, 9.
         extImage fromHeld(s.held, false, false, false);
         EXPECT_EQ(fromHeld.GetWidth(), 9);
         // The reference makes source and target the same object. An assignment that freed the old
         // bitmap before copying would have nothing left to copy, and the width of 9 would be
         // lost.
         extImage &self = fromHeld;
         fromHeld = self;
         EXPECT_EQ(fromHeld.GetWidth(), 9);
         fromEmpty = s.held;
         // With held deleted, the next assignment copies an object without a picture over one that
         // has a picture, so the old bitmap of fromHeld has to be released on the way.
         s.held.Delete();
         fromHeld = s.held;
         fromHeld.InitDataGroup();
         // fromEmpty holds its copy of the picture by now. A reset that dropped the bitmap without
         // freeing it would show in the live count.
         fromEmpty.InitDataGroup();
         fromEmpty.AniDelete();
         // Constructors return nothing to check, so these two pass by not crashing and by leaving
         // the bitmap count as it was.
         extImage sized(ULONG_MAX, ULONG_MAX, ULONG_MAX, ULONG_MAX);
         extImage none(0, 0, 0, 0);
     }},
};

const Call kLoading[] = {
    {"loadFile, Load, loadThumbFile and the path constructors with unreadable paths",
     [](Scene &s) {
         for (const std::string &path : s.badPaths()) {
             SCOPED_TRACE(path);
             extImage image;
             WideString wide(path);
             // A load that works gives 1, as for held in Scene, so anything below 1 is a failure,
             // whether 0 or a negative code.
             EXPECT_LT(image.loadFile(wide.get(), 0), 1);
             EXPECT_FALSE(image.Load(wide.get(), 0));
             EXPECT_LT(image.loadThumbFile(wide.get()), 1);
             // Three failed loads on the same object must leave it without the marker.
             EXPECT_EQ(image.GetMagicNumber(), 0);
             extImage byPath(wide.get(), 0);
             EXPECT_EQ(byPath.GetMagicNumber(), 0);
             CStringT text(path.c_str());
             extImage byString(text, 0);
             EXPECT_EQ(byString.GetMagicNumber(), 0);
             EXPECT_EQ(image.CreateWBMPImage(text), 0);
         }
     }},
    {"loadFileByResize and the sized constructor with bad paths and sizes",
     [](Scene &s) {
         std::vector<std::string> paths = s.badPaths();
         // The readable picture joins the list so that the bad sizes also meet a file that opens.
         // With the bad paths alone, a call could fail before it ever looked at the size.
         paths.push_back(s.picture);
         for (const std::string &path : paths)
             for (int size : kBadSizes) {
                 // The bad size is passed for both dimensions, then for the first alone with 5 as
                 // the second, then for the second alone with 5 as the first. A check of only one
                 // dimension would therefore not be enough.
                 extImage image;
                 WideString wide(path);
                 // 1 for a picture, else the toolkit's failure code.
                 EXPECT_TRUE(isResultOrError(image.loadFileByResize(wide.get(), size, size)))
                     << path << size;
                 EXPECT_TRUE(isResultOrError(image.loadFileByResize(wide.get(), size, 5)))
                     << path << size;
                 extImage sized(wide.get(), 5, size);
             }
     }},
    {"CreateFromMemory and the memory constructor with null and short buffers",
     [](Scene &s) {
         // The first two bytes are the signature of a BMP file and the other 62 are zero, so the
         // data looks like a bitmap but has no usable header. No count is larger than the array: 2
         // covers just the signature and 64 all of it.
         unsigned char bytes[64] = {'B', 'M'};
         for (int count : {0, -1, 2, 64, INT_MIN}) {
             extImage image;
             EXPECT_FALSE(image.CreateFromMemory(nullptr, count)) << count;
             EXPECT_FALSE(image.CreateFromMemory(bytes, count)) << count;
             EXPECT_EQ(image.GetMagicNumber(), 0);
             extImage fromNothing(nullptr, count);
             extImage fromBytes(bytes, count);
         }
         // Unlike the objects in the loop, held already has a picture when the call fails.
         EXPECT_FALSE(s.held.CreateFromMemory(nullptr, 10));
         EXPECT_EQ(s.held.GetMagicNumber(), kLoaded);  // a failed one keeps the marker
     }},
    {"CreateFromHBITMAP with foreign and deleted handles",
     [](Scene &s) {
         for (HBITMAP bitmap : s.badBitmaps()) {
             extImage image;
             // Both a deleted palette and no palette at all go with each bad bitmap; the bitmap
             // alone must make the call fail.
             EXPECT_FALSE(image.CreateFromHBITMAP(bitmap, s.deletedPalette));
             EXPECT_FALSE(image.CreateFromHBITMAP(bitmap, nullptr));
         }
         extImage image;
         // The reverse case: the bitmap is good and the palette is really a device context. A bad
         // palette does not make the call fail.
         EXPECT_TRUE(image.CreateFromHBITMAP(s.deviceBitmap, reinterpret_cast<HPALETTE>(s.dc)));
     }},
    {"AniLoadFile with bad paths and device contexts",
     [](Scene &s) {
         for (const std::string &path : s.badPaths())
             for (HDC dc : s.badDcs()) {
                 extImage image;
                 // For AniLoadFile 0 is success, so any other value is the expected failure.
                 // AniDelete still gives 0 afterwards, as there is nothing to destroy.
                 EXPECT_NE(image.AniLoadFile(dc, WideString(path).get()), 0) << path;
                 EXPECT_EQ(image.AniDelete(), 0);
             }
         for (HDC dc : s.badDcs()) {
             extImage image;
             // With a readable picture the load succeeds on every bad device context. The image
             // goes out of scope with what it loaded, and the bitmap count shows whether that was
             // released.
             EXPECT_EQ(image.AniLoadFile(dc, WideString(s.picture).get()), 0);
         }
     }},
};

const Call kInspecting[] = {
    {"GetImageInfo and GetFileDemention with bad paths and null outputs",
     [](Scene &s) {
         for (const std::string &path : s.badPaths()) {
             // The variables start at 7 so that the calls with a bad path are handed defined
             // values.
             int width = 7, height = 7, bits = 7, format = 7;
             WideString wide(path);
             EXPECT_LT(s.empty.GetImageInfo(wide.get(), &width, &height), 1) << path;
             EXPECT_LT(s.empty.GetFileDemention(wide.get(), width, height, bits, &format), 1)
                 << path;
             // Null outputs together with a path that fails; the results are ignored because only
             // surviving the call matters.
             s.empty.GetImageInfo(wide.get(), nullptr, nullptr);
             s.empty.GetFileDemention(wide.get(), width, height, bits, nullptr);
         }
         s.held.GetImageInfo(nullptr, nullptr);
         s.empty.GetImageInfo(nullptr, nullptr);
         int width = 0, height = 0;
         // Here the file can be read, so there are real values to deliver. The null width has to
         // be skipped while the height is still a valid target.
         s.held.GetImageInfo(WideString(s.picture).get(), nullptr, &height);
         s.held.GetImageInfo(&width, nullptr);
     }},
    {"the state queries of an empty object and a deleted one",
     [](Scene &s) {
         // One object never held anything and the other loses its picture here, so the queries
         // meet both ways of being empty.
         for (extImage *image : {&s.empty, &s.held}) {
             image->Delete();
             image->GetWidth();
             image->GetHeight();
             image->GetImageSize();
             // Despite the name, 1 is the answer of an object with nothing in it.
             EXPECT_EQ(image->IsValid(), 1);
             image->GetBpp();
             image->GetNumFrames();
             image->IsAnimate();
             // The object is already empty, so both calls must give the same result, whichever of
             // them the compiler runs first.
             EXPECT_EQ(image->Delete(), image->Delete());
         }
     }},
};

const Call kPainting[] = {
    {"Draw, DrawPart and Stretch onto bad device contexts and through bad rectangles",
     [](Scene &s) {
         std::vector<HDC> dcs = s.badDcs();
         // The good device context is added so that the bad rectangles also reach one that can be
         // painted on.
         dcs.push_back(s.dc);
         for (HDC dc : dcs)
             for (CRect rect : kBadRects) {
                 // rect is the loop's own copy and other a second one, so the calls get two
                 // separate rectangles and cannot change kBadRects through the pointers.
                 CRect other = rect;
                 // The result depends only on whether there is a picture: 1 for the empty object
                 // and 0 for held, even with a null device context or an inverted rectangle.
                 EXPECT_EQ(s.empty.Draw(dc, &rect, nullptr, 0), 1);
                 EXPECT_EQ(s.empty.DrawPart(dc, &rect, &other, 0), 1);
                 EXPECT_EQ(s.held.Draw(dc, &rect, &other, 1), 0);
                 EXPECT_EQ(s.held.DrawPart(dc, &rect, &other, 0), 0);
                 s.held.DrawPart(dc, nullptr, &other, 0);
                 s.held.DrawPart(dc, &rect, nullptr, 0);
                 s.held.Draw(dc, nullptr, nullptr, 0);
                 s.held.Stretch(dc, rect, SRCCOPY);
                 s.held.Stretch(dc, rect.left, rect.top, rect.right, rect.bottom, SRCCOPY);
                 // held came from loadFile, not from AniLoadFile, so the animation paint is asked
                 // of an object that has no frame list.
                 s.held.AniDraw(dc, &rect, nullptr, 0);
             }
     }},
    {"DrawTrasparent, GradientFill and DrawAlphaBlending with bad handles and rectangles",
     [](Scene &s) {
         std::vector<HDC> dcs = s.badDcs();
         dcs.push_back(s.dc);
         for (HDC handle : dcs)
             for (CRect rect : kBadRects) {
                 CDC dc;
                 dc.m_hDC = handle;
                 s.held.DrawTrasparent(&dc, rect, RGB(1, 2, 3));
                 s.empty.DrawTrasparent(&dc, rect, RGB(1, 2, 3));
                 // The CDC only borrows the handle. A CDC deletes the handle it still has when it
                 // is destroyed, and s.dc is needed again for the next rectangle.
                 dc.m_hDC = nullptr;
                 // Zero steps would break a division by the step count, and UINT_MAX would keep a
                 // loop over every step running for very long. Every combination must still give
                 // 1.
                 for (unsigned style : {0u, 1u, 2u, 99u})
                     for (unsigned steps : {0u, 1u, 256u, UINT_MAX})
                         EXPECT_EQ(s.held.GradientFill(handle, rect, style, 0, 0xFFFFFF, steps), 1);
             }
         // Here the CDC pointer itself is null, while the loop above passes a CDC whose handle is
         // bad.
         s.held.DrawTrasparent(nullptr, CRect(0, 0, 5, 5), 0);
         for (CRect rect : kBadRects) {
             // The three calls put the empty object second, then first, and then use held for
             // both. held is also the object called, so it is its own source each time.
             s.held.DrawAlphaBlending(&s.held, &s.empty, nullptr, &rect);
             s.held.DrawAlphaBlending(&s.empty, &s.held, &rect, &rect);
             s.held.DrawAlphaBlending(&s.held, &s.held, nullptr, &rect);
         }
         s.held.DrawAlphaBlending(nullptr, &s.held, nullptr, nullptr);
         s.held.DrawAlphaBlending(&s.held, nullptr, nullptr, nullptr);
     }},
    {"PlayAnimate with bad paths, no window and bad rectangles",
     [](Scene &s) {
         for (const std::string &path : s.badPaths()) {
             extImage image;
             image.PlayAnimate(WideString(path).get(), nullptr, CRect(0, 0, 5, 5));
         }
         for (CRect rect : kBadRects) {
             extImage image;
             // With no window to play in, the call must still return by itself for a file that can
             // be read.
             image.PlayAnimate(WideString(s.picture).get(), nullptr, rect);
         }
     }},
};

const Call kSaving[] = {
    {"Save, SaveEx and MakeThumbNailFile to folders and unwritable paths",
     [](Scene &s) {
         // These three cannot be created as files. missing and dangling are left out because
         // writing to them could succeed.
         for (const std::string &path : {s.folder, s.underFile, std::string()}) {
             CStringT text(path.c_str());
             EXPECT_NE(s.held.Save(text, 0), 6) << path;
             EXPECT_LT(s.held.SaveEx(text, TK_FMT_PNG), 1) << path;
             EXPECT_LT(s.empty.SaveEx(text, TK_FMT_JPEG), 1) << path;
             EXPECT_NE(s.empty.Save(text, 0), 6) << path;
             // The thumbnail is made from a file, not from the object, so the empty object is
             // enough. The source is readable here, which leaves the target as the only reason for
             // the 0.
             EXPECT_EQ(s.empty.MakeThumbNailFile(WideString(s.picture).get(),
                                                 WideString(path).get(), 10, 10, TK_FMT_PNG, 75),
                       0)
                 << path;
         }
         // Now the target can be written and the sources are the bad ones.
         const std::string out = s.dir.file("out.png");
         for (const std::string &path : s.badPaths())
             EXPECT_EQ(s.empty.MakeThumbNailFile(WideString(path).get(), WideString(out).get(), 10,
                                                 10, TK_FMT_PNG, 75),
                       0)
                 << path;
         // Seven sizes, four formats and four qualities make 112 calls. Their results are not
         // checked; they must only return and leave no bitmap behind.
         for (int size : kBadSizes)
             for (int format : {-1, 0, 999, int(TK_FMT_GIF)})
                 for (int quality : {-1, 0, 101, INT_MAX})
                     s.empty.MakeThumbNailFile(WideString(s.picture).get(), WideString(out).get(),
                                               size, size, format, quality);
         // The picture and the path are both good, so only the format number can make these two
         // fail.
         EXPECT_LT(s.held.SaveEx(CStringT(out.c_str()), 999), 1);
         EXPECT_LT(s.held.SaveEx(CStringT(out.c_str()), -1), 1);
     }},
    {"GetBits of an empty object", [](Scene &s) { EXPECT_EQ(s.empty.GetBits(), nullptr); }},
};

const Call kTransforming[] = {
    {"geometry and tone with extreme amounts and sizes, on an empty object too",
     [](Scene &s) {
         // The changes add up: each call works on what the one before left, so held passes through
         // many odd states on its way to the last check.
         for (extImage *image : {&s.empty, &s.held}) {
             // INT_MIN is the case to watch, since its negative does not fit in an int.
             for (int degrees : {0, -90, 45, 360, INT_MAX, INT_MIN}) image->Rotate(degrees, true);
             image->RotateLeft();
             image->RotateRight();
             image->FlipVert();
             image->FlipHorz();
             for (int size : kBadSizes) {
                 image->Resample(size, size, 0);
                 image->Resample(5, size, 1);
             }
             for (unsigned long bits : {0ul, 3ul, 64ul, ULONG_MAX}) image->IncreaseBpp(bits);
             for (int amount : {INT_MIN, -256, 0, 256, INT_MAX}) {
                 image->bright(amount);
                 image->contrast(amount);
                 image->Concentration(CHANNEL(amount), amount);
                 image->Smoothing(amount);
             }
             for (unsigned direction : {0u, 5u, UINT_MAX}) image->AntiAlias(direction);
             for (CRect rect : kBadRects) image->RedEyeRemove(rect);
             // 1e30 is far beyond the range of int, so converting it without a check would be
             // undefined.
             for (float size : {0.0f, -1.0f, 1e30f}) {
                 image->Resample(nullptr, CPoint(0, 0), size, size);
                 // In the second round image is held itself, so source and target are the same
                 // object.
                 image->Resample(&s.held, CPoint(0, 0), size, size);
             }
             tagRGBQUAD colour{};
             // -1 and 101 lie just outside 0 to 100, and the other two at the ends of the int
             // range.
             for (int percent : {INT_MIN, -1, 101, INT_MAX})
                 image->get_transcolor_fromnum(colour, percent);
             image->SetTransColor(0xFFFFFFFFul);
         }
         EXPECT_TRUE(s.held.Resample(3, 3, 0));  // still a picture after all that
     }},
    {"the members that do nothing, with nulls and extreme values",
     [](Scene &s) {
         for (CRect rect : kBadRects) {
             s.held.CopyPixel(rect, nullptr);
             s.held.CopyPixelWithTrans(nullptr, rect);
             s.held.Crop(rect, nullptr);
             s.held.SelectionAddRect(rect);
         }
         s.held.CopyPixel(INT_MIN, INT_MIN, INT_MAX, INT_MAX, nullptr);
         s.held.CopyPixelDiff(INT_MIN, INT_MAX, nullptr, -1, -1, -1, -1);
         s.held.CopyData(nullptr);
         s.held.Crop(LONG_MIN, LONG_MIN, LONG_MAX, LONG_MAX, nullptr);
         // A Create that did any work would have to replace the picture. The width of 9 at the end
         // shows that it does not.
         s.held.Create(ULONG_MAX, ULONG_MAX, ULONG_MAX, ULONG_MAX);
         s.held.Filter(nullptr, -1, 0, LONG_MIN);
         s.held.Lut(nullptr, nullptr);
         s.held.Saturate(INT_MIN, nullptr, nullptr);
         tagRGBQUAD *table = nullptr;
         s.held.PreCalcHSL(table);
         s.held.Pixelate(INT_MIN, true, nullptr);
         s.held.loadFileProgressive(nullptr, nullptr);
         s.held.Draw(nullptr);
         EXPECT_EQ(s.held.GetWidth(), 9);  // the picture is untouched
     }},
};

const Call kWbmp[] = {
    {"CExtWbmp decoding and encoding bad paths, and asking an empty one",
     [](Scene &s) {
         for (const std::string &path : s.badPaths()) {
             // After the failed Decode the new object has nothing to write, so Encode fails even
             // for missing, which could otherwise be created.
             CExtWbmp wbmp;
             CStringT text(path.c_str());
             EXPECT_FALSE(wbmp.Decode(text)) << path;
             EXPECT_FALSE(wbmp.Encode(text)) << path;
         }
         CExtWbmp empty;
         EXPECT_FALSE(empty.IsValid());
         EXPECT_EQ(empty.GetDib(), nullptr);
         EXPECT_EQ(empty.GetBits(0), nullptr);
         EXPECT_EQ(empty.GetBits(UINT32_MAX), nullptr);
         empty.GetSize();
         empty.GetPaletteSize();
         empty.GetPalette();
         empty.SetGrayPalette();
         // Starting from a value that is not null proves that GetBitmapHandle itself wrote the
         // null.
         HBITMAP out = reinterpret_cast<HBITMAP>(uintptr_t(1));
         empty.GetBitmapHandle(out);
         EXPECT_EQ(out, nullptr);
         CExtWbmp copy(empty);
         copy = empty;
         CStringT picture(s.picture.c_str());
         EXPECT_FALSE(empty.Encode(picture));  // nothing to write
     }},
    {"CExtWbmp SaveImage with bad headers and null bits",
     [](Scene &) {
         // Room for the rows of every header below that is drawn at all.
         std::vector<uint8_t> rows(size_t(1) << 18);
         // The largest image here that is not absurd is 65536 x 1 at 24 bits, or 196608 bytes,
         // which fits into the 262144 allocated.
         uint8_t *bits = rows.data();
         struct Header {
             int32_t width, height;
             uint16_t bitCount;
             uint32_t compression, colours;
         };
         // Zero and negative sizes, sizes that overflow when a row length is computed (INT_MAX +
         // 31 does not fit in an int), a height of INT_MIN that cannot be negated, a depth of 7,
         // far too many colours, an unknown compression, and bit fields whose masks are all zero.
         const Header headers[] = {
             {0, 0, 1, BI_RGB, 0},
             {-1, 8, 1, BI_RGB, 0},
             {8, 0, 1, BI_RGB, 0},
             {INT_MAX, INT_MAX, 1, BI_RGB, 0},
             {INT_MIN, INT_MIN, 24, BI_RGB, 0},
             {8, 8, 7, BI_RGB, 0},
             {8, 8, 8, BI_RGB, 100000},
             {8, 8, 16, 99, 0},
             {8, 8, 32, BI_BITFIELDS, 0},
             {65536, 1, 24, BI_RGB, 0},
         };
         for (const Header &h : headers) {
             CExtWbmp wbmp;
             // A packed DIB: the colour entries its header announces follow it.
             struct {
                 tagBITMAPINFOHEADER header;
                 // There is room for 256 entries, or 1024 bytes. The header that announces 100000
                 // would need 400000, so reading them all would run out of the struct.
                 tagRGBQUAD colours[256];
             } packed{};
             // A reference and not a copy, because the colours are found right behind the header
             // in memory.
             tagBITMAPINFOHEADER &header = packed.header;
             header.biSize = sizeof(header);
             header.biWidth = h.width;
             header.biHeight = h.height;
             header.biPlanes = 1;
             header.biBitCount = h.bitCount;
             header.biCompression = h.compression;
             header.biClrUsed = h.colours;
             wbmp.SaveImage(header, nullptr);
             // The same object is used again, so this call also meets whatever the one with null
             // bits left in it.
             wbmp.SaveImage(header, bits);
         }
     }},
};

// The tables differ in length, so each is passed as a pointer and a count. They have static
// storage and outlive the test.
struct Group {
    const char *name;
    const Call *calls;
    size_t count;
};

// N is deduced from the array, so the count follows the table when entries are added or removed.
template <size_t N>
constexpr Group group(const char *name, const Call (&calls)[N]) {
    return {name, calls, N};
}

TEST(HostileCalls, EveryMemberGivesItsResultOrAnErrorAndLeavesNothingBehind) {
    // A new table of calls runs only once it is listed here.
    const Group groups[] = {
        group("lifecycle", kLifecycle),
        group("loading", kLoading),
        group("inspecting", kInspecting),
        group("painting", kPainting),
        group("saving", kSaving),
        group("transforming", kTransforming),
        group("wbmp", kWbmp),
    };
    for (const Group &g : groups) {
        SCOPED_TRACE(g.name);
        // The two traces put the group and the entry into every failure message, since the checks
        // inside the lambdas do not name them.
        for (size_t i = 0; i < g.count; ++i) {
            SCOPED_TRACE(g.calls[i].name);
            expectNothingLeftBehind(g.calls[i]);
        }
    }
}

// A plain right minus left overflows for the widest rectangles, so the extents are held at the
// limits of int.
TEST(HostileCalls, RectangleExtentsHoldAtTheEndsOfTheRange) {
    struct Case {
        CRect rect;
        int width, height;
    };
    // INT_MAX - INT_MIN is 4294967295 and is held at INT_MAX; the inverted rectangle is held at
    // INT_MIN. The third case is ordinary: 3 - (-5) = 8 and 2 - 10 = -8, so an inverted side stays
    // negative. The last one fits exactly.
    const Case cases[] = {
        {CRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX), INT_MAX, INT_MAX},
        {CRect(INT_MAX, INT_MAX, INT_MIN, INT_MIN), INT_MIN, INT_MIN},
        {CRect(-5, 10, 3, 2), 8, -8},
        {CRect(0, 0, INT_MAX, INT_MAX), INT_MAX, INT_MAX},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.rect.Width(), c.width);
        EXPECT_EQ(c.rect.Height(), c.height);
    }
}

}  // namespace
