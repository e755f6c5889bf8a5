// The framework's exceptions, CDC and the memory-validity check.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "kernel/memory_probe.h"
#include "platform_fixtures.h"

namespace {

// Checks thrown exception objects, the ownership rules of CDC, and AfxIsValidAddress. Exceptions
// arrive as pointers, and each handler ends them with Delete(). The CDC cases sit in brace scopes
// because what counts is the state of the raw handle once the destructor has run. The address
// cases use pages of known protection from Pages and compare the public call with mapsAllow, which
// must agree with it on ordinary ranges.
TEST(Framework, ExceptionsAreThrownAsPointersAndDeleteThemselves) {
    try {
        AfxThrowMemoryException();
    } catch (CMemoryException *e) {
        e->Delete();
    }
    try {
        AfxThrowOleException(E_OUTOFMEMORY);
    } catch (COleException *e) {
        EXPECT_EQ(e->m_sc, E_OUTOFMEMORY);
        e->Delete();
    }
    try {
        AfxThrowInvalidArgException();
    } catch (CException *e) {  // caught by the base class
        // The thrown object is a COleException carrying E_INVALIDARG, so handlers for either class
        // can take it.
        auto *ole = dynamic_cast<COleException *>(e);
        ASSERT_NE(ole, nullptr);
        EXPECT_EQ(ole->m_sc, E_INVALIDARG);
        e->Delete();
    }
    // Without auto-delete the object stays the owner's.
    CMemoryException kept(false);
    // This object lives on the stack, so Delete() must leave its storage alone; freeing it would
    // corrupt the heap.
    kept.Delete();
}

TEST(Framework, CdcOwnsAttachedMemoryDcs) {
    HDC memory = CreateCompatibleDC(nullptr);
    HDC screen = GetDC(nullptr);
    {
        CDC dc;
        EXPECT_FALSE(dc.Attach(nullptr));
        EXPECT_TRUE(dc.Attach(memory));
        // A refused Attach leaves the first handle in place, as the next two checks show.
        EXPECT_FALSE(dc.Attach(screen));  // already attached
        EXPECT_EQ(dc.GetSafeHdc(), memory);
        EXPECT_EQ(static_cast<HDC>(dc), memory);
    }
    EXPECT_EQ(GetObjectType(memory), 0u);  // deleted with the CDC
    {
        CDC dc;
        EXPECT_TRUE(dc.Attach(screen));
    }
    EXPECT_EQ(GetObjectType(screen), DWORD(OBJ_DC));  // the screen DC is not the CDC's
    HDC kept = CreateCompatibleDC(nullptr);
    {
        CDC dc;
        dc.Attach(kept);
        // Detach empties the CDC, so its destructor has nothing to delete and the caller must call
        // DeleteDC, as happens at the end of the test.
        EXPECT_EQ(dc.Detach(), kept);
        EXPECT_EQ(dc.m_hDC, nullptr);
    }
    EXPECT_EQ(GetObjectType(kept), DWORD(OBJ_MEMDC));
    {
        CDC dc;
        EXPECT_FALSE(dc.Attach(memory));  // a deleted DC
    }
    DeleteDC(kept);
    ReleaseDC(nullptr, screen);
}

// Four neighbouring pages: writable, read-only, unmapped and without access. Being adjacent, they
// let one range straddle two kinds of protection.
struct Pages {
    Pages() {
        page = size_t(sysconf(_SC_PAGESIZE));
        auto *base = static_cast<uint8_t *>(
            mmap(nullptr, 4 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        writable = base;
        readOnly = base + page;
        mprotect(readOnly, page, PROT_READ);
        unmapped = base + 2 * page;
        munmap(unmapped, page);
        none = base + 3 * page;
        mprotect(none, page, PROT_NONE);
    }
    ~Pages() {
        // The first two pages form one run and go in one call. The hole is skipped, since
        // something else may have been mapped there in the meantime.
        munmap(writable, 2 * page);
        munmap(none, page);
    }
    size_t page;
    uint8_t *writable, *readOnly, *none, *unmapped;
};

TEST(Framework, ValidAddressAsksWithoutTouching) {
    Pages pages;
    int onStack[41] = {};
    static const char kConstant[] = "read only";
    // The straddling rows catch a check that looks at the first byte only: readOnly - 8 with 16
    // bytes covers 8 writable bytes and 8 read-only ones, so reading is valid and writing is not.
    // An empty range is valid at a real address but not at null.
    struct Case {
        const char *name;
        const void *address;
        size_t bytes;
        BOOL readWrite;
        BOOL valid;
    } cases[] = {
        {"stack object", onStack, sizeof onStack, TRUE, TRUE},
        {"null", nullptr, 4, FALSE, FALSE},
        {"null, no bytes", nullptr, 0, FALSE, FALSE},
        {"no bytes", onStack, 0, TRUE, TRUE},
        {"constant, read", kConstant, sizeof kConstant, FALSE, TRUE},
        {"constant, write", kConstant, sizeof kConstant, TRUE, FALSE},
        {"writable page", pages.writable, pages.page, TRUE, TRUE},
        {"read-only page, read", pages.readOnly, 16, FALSE, TRUE},
        {"read-only page, write", pages.readOnly, 16, TRUE, FALSE},
        {"writable into read-only", pages.readOnly - 8, 16, TRUE, FALSE},
        {"writable into read-only, read", pages.readOnly - 8, 16, FALSE, TRUE},
        {"no-access page", pages.none, 1, FALSE, FALSE},
        {"unmapped page", pages.unmapped, 164, TRUE, FALSE},
        {"read-only into unmapped", pages.unmapped - 4, 8, FALSE, FALSE},
        {"wraps around", pages.writable, ~size_t(0), FALSE, FALSE},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(AfxIsValidAddress(c.address, c.bytes, c.readWrite), c.valid) << c.name;
        // Null and empty ranges are left out, and the limit of 2^40 bytes drops the row that wraps
        // around, because start + c.bytes must be a true end address here.
        if (c.address && c.bytes && c.bytes < (size_t(1) << 40)) {
            // The memory map gives the same answers where the kernel probes are refused.
            const auto start = reinterpret_cast<uintptr_t>(c.address);
            EXPECT_EQ(platform_internal::mapsAllow(start, start + c.bytes, c.readWrite),
                      bool(c.valid))
                << c.name << " (memory map)";
        }
    }
    // The write probe leaves the memory as it was.
    onStack[0] = 1234;
    EXPECT_TRUE(AfxIsValidAddress(onStack, sizeof onStack, TRUE));
    EXPECT_EQ(onStack[0], 1234);
}

}  // namespace
