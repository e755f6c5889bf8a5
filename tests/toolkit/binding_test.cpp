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

}  // namespace
