// Handles are checked against the handle table: stale, foreign, deleted and
// wrongly typed handles are refused, never dereferenced.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <thread>

#include "gdi/surface_access.h"
#include "kernel/handle_table.h"
#include "platform_fixtures.h"

using namespace platformtest;

namespace {

// Hands stale, foreign and wrongly typed handles to the GDI, window and global memory calls, and
// checks that the objects still alive come through unharmed. One test drives a tiny HandleTable
// directly, because using up the generations of a full-sized one is impractical; the others go
// through the public calls and the surface lookups. Cleanup order matters throughout: a bitmap
// must leave its memory DC, by selecting the old one back or deleting the DC, before DeleteObject
// accepts it. The last test runs the same life cycle on several threads at once.
HGDIOBJ fromValue(uintptr_t value) { return reinterpret_cast<HGDIOBJ>(value); }

// Values no call ever issued: null, the error handle, small integers, an
// address of real memory, and a live handle with one bit of its slot,
// generation or kind changed.
std::vector<HGDIOBJ> foreignHandles(HGDIOBJ live) {
    // Static, because its address is returned in the list and must stay that of real memory after
    // the function ends.
    static int realMemory = 0;
    const uintptr_t value = reinterpret_cast<uintptr_t>(live);
    return {nullptr,
            HGDI_ERROR,
            fromValue(1),
            fromValue(0x10000),
            &realMemory,
            fromValue(value ^ (uintptr_t(1) << 19)),
            fromValue(value ^ (uintptr_t(1) << 20)),
            fromValue(value ^ (uintptr_t(1) << 44)),
            fromValue(value ^ (uintptr_t(1) << 51)),
            fromValue(value ^ (uintptr_t(1) << 53))};
}

TEST(Handles, ForeignValuesAreRefusedByEveryCall) {
    HDC screen = GetDC(nullptr);
    HBITMAP live = CreateCompatibleBitmap(screen, 2, 2);
    ASSERT_NE(live, nullptr);
    for (HGDIOBJ bad : foreignHandles(live)) {
        SCOPED_TRACE(reinterpret_cast<uintptr_t>(bad));
        BITMAP bm;
        EXPECT_EQ(GetObject(bad, sizeof bm, &bm), 0);
        EXPECT_EQ(GetObjectType(bad), 0u);
        EXPECT_FALSE(DeleteObject(bad));
        EXPECT_FALSE(DeleteDC(static_cast<HDC>(bad)));
        EXPECT_EQ(ReleaseDC(nullptr, static_cast<HDC>(bad)), 0);
        EXPECT_EQ(GetPixel(static_cast<HDC>(bad), 0, 0), CLR_INVALID);
        // Calls that take two handles get one good partner, so a refusal can only be due to the
        // bad one.
        EXPECT_EQ(SelectObject(static_cast<HDC>(bad), live), nullptr);
        EXPECT_EQ(SelectObject(screen, bad), nullptr);
        EXPECT_EQ(CreateCompatibleBitmap(static_cast<HDC>(bad), 2, 2), nullptr);
        EXPECT_EQ(GlobalLock(bad), nullptr);
        EXPECT_EQ(GlobalSize(bad), 0u);
        EXPECT_FALSE(IsWindow(static_cast<HWND>(bad)));
        EXPECT_FALSE(platform_internal::surfaceOfBitmap(static_cast<HBITMAP>(bad)));
        EXPECT_FALSE(platform_internal::surfaceOfDc(static_cast<HDC>(bad)));
        // For null the result would say nothing, since null also means success.
        if (bad) {
            EXPECT_EQ(GlobalFree(bad), bad);
        }
    }
    // The bitmap can still be deleted, so none of the values one bit away from its handle reached
    // it.
    EXPECT_TRUE(DeleteObject(live));
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
}

TEST(Handles, DeletedHandlesStayDeadEvenWhenTheirSlotIsReused) {
    HDC screen = GetDC(nullptr);
    HBITMAP first = CreateCompatibleBitmap(screen, 1, 1);
    ASSERT_TRUE(DeleteObject(first));
    EXPECT_FALSE(DeleteObject(first));  // twice: harmless
    // The next object takes the freed slot; the old handle must not name it.
    HBITMAP second = CreateCompatibleBitmap(screen, 3, 3);
    ASSERT_NE(second, nullptr);
    // The slot may be the same, but its generation has moved on, so the two values differ.
    EXPECT_NE(second, first);
    BITMAP bm;
    EXPECT_EQ(GetObject(first, sizeof bm, &bm), 0);
    EXPECT_FALSE(DeleteObject(first));
    EXPECT_EQ(GetObject(second, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 3);
    EXPECT_TRUE(DeleteObject(second));

    HDC memory = CreateCompatibleDC(screen);
    ASSERT_TRUE(DeleteDC(memory));
    EXPECT_FALSE(DeleteDC(memory));
    EXPECT_EQ(GetPixel(memory, 0, 0), CLR_INVALID);
    // A screen DC is given back once; the second release finds a dead handle and reports 0.
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    EXPECT_EQ(ReleaseDC(nullptr, screen), 0);
    EXPECT_EQ(GetPixel(screen, 0, 0), CLR_INVALID);
}

TEST(Handles, ASlotIsRetiredAfterItsLastGenerationAndNeverMatchesAgain) {
    using platform_internal::HandleKind;
    using platform_internal::HandleObject;
    // Two slots of three generations each stand for the full widths.
    platform_internal::HandleTable table(2, 3);
    std::vector<uintptr_t> stale;
    // Each pass frees the slot it took, so the next pass gets the same slot with a new generation.
    // Three passes use up all its generations.
    for (int i = 0; i < 3; ++i) {
        const uintptr_t handle = table.add(HandleKind::Bitmap, std::make_shared<HandleObject>());
        ASSERT_NE(handle, 0u);
        ASSERT_TRUE(table.remove(handle, HandleKind::Bitmap));
        stale.push_back(handle);
    }
    // The set drops duplicates, so equal sizes mean that the three handles differ.
    EXPECT_EQ(std::set<uintptr_t>(stale.begin(), stale.end()).size(), stale.size());
    // The first slot has issued its last generation: the next object takes
    // the second slot, and then the table is full.
    auto object = std::make_shared<HandleObject>();
    const uintptr_t live = table.add(HandleKind::Bitmap, object);
    ASSERT_NE(live, 0u);
    // Zero means failure. One slot is retired and the other is taken, so nothing is left even
    // though only one object is alive.
    EXPECT_EQ(table.add(HandleKind::Bitmap, std::make_shared<HandleObject>()), 0u);
    EXPECT_EQ(table.find(live, HandleKind::Bitmap), object);
    // The kind has to match as well as the slot and generation.
    EXPECT_EQ(table.find(live, HandleKind::Palette), nullptr);
    for (uintptr_t handle : stale) {
        EXPECT_NE(handle, live);
        EXPECT_EQ(table.find(handle, HandleKind::Bitmap), nullptr);
        EXPECT_EQ(table.remove(handle, HandleKind::Bitmap), nullptr);
    }
    // The removal returns the stored object, which also shows that the refused removals above did
    // not disturb the live entry.
    EXPECT_EQ(table.remove(live, HandleKind::Bitmap), object);
}

TEST(Handles, SurfacesHandedOutOutliveTheirHandles) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 3, 2);
    HGDIOBJ old = SelectObject(dc, bitmap);
    ASSERT_TRUE(SetPixel(dc, 2, 1, RGB(7, 8, 9)) != CLR_INVALID);
    auto fromDc = platform_internal::surfaceOfDc(dc);
    auto fromBitmap = platform_internal::surfaceOfBitmap(bitmap);
    ASSERT_TRUE(fromDc && fromBitmap);
    // Both lookups return the same shared surface, not copies, so a pixel set through the DC is
    // seen through the bitmap.
    EXPECT_EQ(fromDc, fromBitmap);
    // The bitmap is taken out of the DC first, because DeleteObject refuses one that is still
    // selected.
    SelectObject(dc, old);
    ASSERT_TRUE(DeleteDC(dc));
    ASSERT_TRUE(DeleteObject(bitmap));
    // Both handles are gone; the pixels held are still there to read and write.
    EXPECT_FALSE(platform_internal::surfaceOfBitmap(bitmap));
    EXPECT_EQ(fromBitmap->width, 3);
    // Row 1, pixel 2, at four bytes per pixel: the offset in the row is 8. The bytes run blue,
    // green, red, so RGB(7, 8, 9) has 9 at index 0 and 7 at index 2.
    const uint8_t *pixel = fromBitmap->row(1) + 2 * 4;
    EXPECT_EQ(pixel[0], 9);
    EXPECT_EQ(pixel[2], 7);
    // The write goes to memory that now only the two shared pointers keep alive.
    fromDc->row(0)[0] = 1;
    ReleaseDC(nullptr, screen);
}

TEST(Handles, EachCallTakesOnlyItsOwnKind) {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 2, 2);
    LOGPALETTE logical{0x300, 1, {{10, 20, 30, 0}}};
    HPALETTE palette = CreatePalette(&logical);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 16);
    HWND window = CreateClientWindow(4, 4, nullptr);
    ASSERT_TRUE(memory && bitmap && palette && block && window);

    EXPECT_EQ(GetObjectType(screen), DWORD(OBJ_DC));
    EXPECT_EQ(GetObjectType(memory), DWORD(OBJ_MEMDC));
    EXPECT_EQ(GetObjectType(bitmap), DWORD(OBJ_BITMAP));
    EXPECT_EQ(GetObjectType(palette), DWORD(OBJ_PAL));
    // Global memory and windows have handles too, but they are not GDI objects, so their type is
    // 0.
    EXPECT_EQ(GetObjectType(block), 0u);
    EXPECT_EQ(GetObjectType(window), 0u);

    EXPECT_FALSE(DeleteObject(memory));                     // a DC is no GDI object
    EXPECT_FALSE(DeleteObject(block));                      // nor is global memory
    EXPECT_FALSE(DeleteDC(reinterpret_cast<HDC>(bitmap)));  // a bitmap is no DC
    EXPECT_EQ(SelectObject(memory, palette), nullptr);      // palettes: SelectPalette
    EXPECT_EQ(SelectPalette(memory, reinterpret_cast<HPALETTE>(bitmap), FALSE), nullptr);
    EXPECT_EQ(GlobalFree(bitmap), bitmap);  // refused, handed back
    EXPECT_EQ(GlobalLock(palette), nullptr);
    EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(memory)));
    // GetDC takes null for the screen; a handle that is no window must fail rather than fall back
    // to that.
    EXPECT_EQ(GetDC(reinterpret_cast<HWND>(bitmap)), nullptr);
    EXPECT_FALSE(DeleteDC(screen));  // the screen DC goes back with ReleaseDC

    BITMAP bm;
    EXPECT_EQ(GetObject(bitmap, sizeof bm, &bm), int(sizeof bm));  // still alive after all that
    // The cleanup is a check too: after the refusals above, each object is still accepted by the
    // call meant for its kind.
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteObject(palette));
    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_TRUE(DeleteDC(memory));
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
}

TEST(Handles, SelectionRules) {
    HDC screen = GetDC(nullptr);
    HDC a = CreateCompatibleDC(screen);
    HDC b = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 2, 2);

    // A fresh memory DC holds the 1 x 1 monochrome default bitmap.
    HGDIOBJ stock = GetCurrentObject(a, OBJ_BITMAP);
    BITMAP bm;
    ASSERT_EQ(GetObject(stock, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 1);
    EXPECT_EQ(bm.bmHeight, 1);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    // Both DCs report the same default bitmap, so the rule that a bitmap sits in one DC at a time
    // does not apply to it.
    EXPECT_EQ(GetCurrentObject(b, OBJ_BITMAP), stock);

    // SelectObject returns what was selected before, or null when it refuses.
    EXPECT_EQ(SelectObject(a, bitmap), stock);
    EXPECT_EQ(GetCurrentObject(a, OBJ_BITMAP), bitmap);
    EXPECT_EQ(SelectObject(b, bitmap), nullptr);       // already in another DC
    EXPECT_EQ(SelectObject(screen, bitmap), nullptr);  // bitmaps go into memory DCs only
    EXPECT_FALSE(DeleteObject(bitmap));                // selected: not deleted
    EXPECT_EQ(SelectObject(a, bitmap), bitmap);        // selecting it again changes nothing

    // Putting the default back releases the bitmap, which is what lets the other DC take it next.
    EXPECT_EQ(SelectObject(a, stock), bitmap);
    EXPECT_NE(SelectObject(b, bitmap), nullptr);  // free again
    // Deleting the DC lets go of its bitmap, which outlives it.
    EXPECT_TRUE(DeleteDC(b));
    EXPECT_EQ(GetObject(bitmap, sizeof bm, &bm), int(sizeof bm));
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteDC(a));
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
}

TEST(Handles, BitmapDescriptions) {
    HDC screen = GetDC(nullptr);
    // The expected widthBytes rounds each row up to 2 bytes, not to the 4 of a DIB. For example,
    // 17 pixels of 1 bit need 3 bytes and take 4, and 3 pixels of 24 bits need 9 and take 10.
    struct Case {
        HBITMAP bitmap;
        LONG width, height, widthBytes;
        WORD bitsPixel;
    } cases[] = {
        {CreateCompatibleBitmap(screen, 5, 3), 5, 3, 20, 32},
        {CreateCompatibleBitmap(screen, 0, 0), 1, 1, 2, 1},  // zero size: 1 x 1 monochrome
        {CreateCompatibleBitmap(screen, 7, 0), 1, 1, 2, 1},
        {CreateBitmap(9, 2, 1, 1, nullptr), 9, 2, 2, 1},  // rows padded to 2 bytes
        {CreateBitmap(17, 1, 1, 1, nullptr), 17, 1, 4, 1},
        {CreateBitmap(3, 1, 1, 24, nullptr), 3, 1, 10, 24},
        {CreateBitmap(3, 1, 1, 8, nullptr), 3, 1, 4, 8},
        {CreateBitmap(3, 1, 1, 16, nullptr), 3, 1, 6, 16},
    };
    for (const Case &c : cases) {
        ASSERT_NE(c.bitmap, nullptr);
        BITMAP bm{};
        // Set to something other than null beforehand, so the null check below proves that the
        // call writes the field.
        bm.bmBits = &bm;
        // Without a buffer the call returns the size it needs; with a buffer one byte too short it
        // fails.
        EXPECT_EQ(GetObject(c.bitmap, 0, nullptr), int(sizeof(BITMAP)));
        EXPECT_EQ(GetObject(c.bitmap, sizeof bm - 1, &bm), 0);
        ASSERT_EQ(GetObjectW(c.bitmap, sizeof bm, &bm), int(sizeof bm));
        EXPECT_EQ(bm.bmWidth, c.width);
        EXPECT_EQ(bm.bmHeight, c.height);
        EXPECT_EQ(bm.bmWidthBytes, c.widthBytes);
        EXPECT_EQ(bm.bmPlanes, 1);
        EXPECT_EQ(bm.bmBitsPixel, c.bitsPixel);
        EXPECT_EQ(bm.bmBits, nullptr);
        EXPECT_TRUE(DeleteObject(c.bitmap));
    }
    // Sizes and depths no bitmap can have.
    EXPECT_EQ(CreateCompatibleBitmap(screen, -1, 5), nullptr);
    // This asks for 2^40 pixels. The product wraps to 0 in 32-bit arithmetic, so a size check done
    // that way would let it through.
    EXPECT_EQ(CreateCompatibleBitmap(screen, 1 << 20, 1 << 20), nullptr);
    EXPECT_EQ(CreateBitmap(4, 4, 1, 3, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(4, 4, 2, 1, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(-4, 4, 1, 1, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(0x7FFFFFFF, 0x7FFFFFFF, 1, 32, nullptr), nullptr);
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
}

TEST(Handles, WindowsAndTheirDCs) {
    HWND window = CreateClientWindow(30, 20, w(u"title"));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindow(window));
    RECT rect;
    ASSERT_TRUE(GetClientRect(window, &rect));
    EXPECT_EQ(rect.right, 30);
    EXPECT_EQ(rect.bottom, 20);
    EXPECT_FALSE(GetClientRect(window, nullptr));

    HDC dc = GetDC(window);
    ASSERT_NE(dc, nullptr);
    const auto surface = platform_internal::surfaceOfDc(dc);
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->width, 30);
    EXPECT_EQ(surface->height, 20);
    EXPECT_EQ(surface->format.bitsPerPixel, 32);
    // The size is 30 x 20, so (29, 19) is the last pixel and x = 30 already lies outside.
    EXPECT_EQ(SetPixel(dc, 29, 19, RGB(9, 8, 7)), RGB(9, 8, 7));
    EXPECT_EQ(GetPixel(dc, 29, 19), RGB(9, 8, 7));
    EXPECT_EQ(GetPixel(dc, 30, 19), CLR_INVALID);
    // A DC goes back only with the window it was taken from; the refusal leaves it valid for the
    // proper release below.
    EXPECT_EQ(ReleaseDC(nullptr, dc), 0);  // not the screen's DC
    // A DC taken before the window went away is still released properly.
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(GetDC(window), nullptr);
    // The window handle is dead by now, so the release cannot depend on the window still existing.
    EXPECT_EQ(ReleaseDC(window, dc), 1);

    EXPECT_EQ(CreateClientWindow(0, 10, nullptr), nullptr);
    EXPECT_EQ(CreateClientWindow(100000, 10, nullptr), nullptr);
}

}  // namespace

namespace {

TEST(Handles, ManyThreadsCreatePaintAndDeleteAtOnce) {
    // Each thread works on its own objects and must always see its own
    // pixels; handles freed by one thread never reach another's objects.
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    // The threads only count failures; the test's own thread checks the total once, after all of
    // them have been joined.
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            // The colour differs from thread to thread, so a pixel written by another one is
            // noticed. Thread 7 uses RGB(140, 248, 7).
            const COLORREF mine = RGB(t * 20, 255 - t, t);
            // All four source pixels are equal, so both stretch modes must give exactly this
            // colour. Odd threads use top-down rows, even ones bottom-up.
            const Dib dib = makeDib(2, 2, 24, t % 2, std::vector<COLORREF>(4, mine));
            for (int i = 0; i < 200; ++i) {
                HDC screen = GetDC(nullptr);
                HDC dc = CreateCompatibleDC(screen);
                HBITMAP bitmap = CreateCompatibleBitmap(screen, 8, 8);
                HGDIOBJ old = SelectObject(dc, bitmap);
                SetStretchBltMode(dc, i % 2 ? HALFTONE : COLORONCOLOR);
                StretchDIBits(dc, 0, 0, 8, 8, 0, 0, 2, 2, dib.bits.data(), dib.header(),
                              DIB_RGB_COLORS, SRCCOPY);
                // The far corner has the colour only if the 2 x 2 source was stretched over the
                // whole 8 x 8 bitmap.
                if (GetPixel(dc, 7, 7) != mine) failures++;
                HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 64);
                if (GlobalHandle(GlobalLock(block)) != block) failures++;
                GlobalFree(block);
                SelectObject(dc, old);
                // The first deletion must succeed and the second fail, even if another thread has
                // taken the freed slot in between.
                if (!DeleteObject(bitmap) || DeleteObject(bitmap)) failures++;
                DeleteDC(dc);
                ReleaseDC(nullptr, screen);
            }
        });
    }
    for (std::thread &thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
