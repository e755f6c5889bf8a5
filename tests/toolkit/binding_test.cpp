// The binding table and the guard that swaps its entries for a test.
#include <gtest/gtest.h>

#include <cstring>

#include "kernel/kernel_operations.h"
#include "toolkit.h"

namespace {

int g_recordedWidth = 0;
int recordingCreate(struct_TK_Bitmap *, uint32_t, uint32_t, int32_t width, int32_t, int32_t,
                    int32_t, const RGBQUAD *, int32_t, const void *, uint32_t) {
    g_recordedWidth = width;
    return TK_FAILURE;
}

TEST(Binding, ScopedBindingSwapsAnEntryAndPutsItBack) {
    EXPECT_EQ(toolkit().createBitmap, &tk::createBitmap);
    {
        ScopedToolkitBinding binding;
        binding.table().createBitmap = &recordingCreate;
        struct_TK_Bitmap bitmap;
        std::memset(&bitmap, 0, sizeof(bitmap));
        EXPECT_EQ(toolkit().createBitmap(&bitmap, sizeof(bitmap), 1, 42, 1, 24, TK_ORDER_BGR,
                                         nullptr, TK_TOP_LEFT, nullptr, 0),
                  TK_FAILURE);
        EXPECT_EQ(g_recordedWidth, 42);
        EXPECT_EQ(binding.real().createBitmap, &tk::createBitmap);
        EXPECT_EQ(toolkit().freeBitmap, &tk::freeBitmap);  // other entries untouched
    }
    EXPECT_EQ(toolkit().createBitmap, &tk::createBitmap);
}

// Every entry of the real table points at an operation: an entry declared
// but never filled would crash its first caller.
TEST(Binding, EveryEntryIsFilled) {
    static_assert(sizeof(ToolkitBinding) % sizeof(void (*)()) == 0,
                  "the table holds function pointers only");
    void (*entries[sizeof(ToolkitBinding) / sizeof(void (*)())])();
    std::memcpy(entries, &toolkit(), sizeof(ToolkitBinding));
    for (size_t i = 0; i < sizeof(entries) / sizeof(entries[0]); ++i)
        EXPECT_NE(entries[i], nullptr) << "entry " << i;
}

}  // namespace
