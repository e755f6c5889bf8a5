// The toolkit's records, status texts and the binding table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "display/display_operations.h"
#include "file/file_operations.h"
#include "kernel/kernel_operations.h"
#include "toolkit.h"
#include "toolkit_records.h"

namespace {

// Pins the sizes of the records, the texts looked up for codes, and the swapping of entries in the
// function table that toolkit() returns. The binding test depends on order: it checks the table
// before the ScopedToolkitBinding exists, calls through it while recordingCreate stands in, and
// checks it again once the scope has closed.
TEST(Records, RecordsHaveTheSizesCallersPass) {
    EXPECT_EQ(sizeof(struct_TK_Bitmap), 164u);
    EXPECT_EQ(sizeof(struct_file_information), 1176u);
    EXPECT_EQ(sizeof(struct_load_options), 44u);
}

TEST(Records, StatusAndFormatTextsNameEachCode) {
    EXPECT_STREQ(tk_status_text(TK_SUCCESS), "success");
    EXPECT_STREQ(tk_status_text(TK_ERR_FILE_FORMAT), "not a format the toolkit reads");
    EXPECT_STREQ(tk_status_text(TK_ERR_FILE_CORRUPT), "the file is damaged");
    EXPECT_STREQ(tk_status_text(TK_ERR_INCOMPLETE), "the file ends before its picture is complete");
    // 12345 is a code outside this list, so its text serves as the fallback; a listed code without
    // a text of its own would compare equal to it.
    for (int code :
         {TK_FAILURE, TK_ERR_NO_MEMORY, TK_ERR_NO_BITMAP, TK_ERR_FILE_OPEN, TK_ERR_FILE_READ,
          TK_ERR_FILE_WRITE, TK_ERR_INVALID_PARAM, TK_ERR_STRUCT_SIZE, TK_ERR_BPP})
        EXPECT_STRNE(tk_status_text(code), tk_status_text(12345)) << code;
    const std::pair<int32_t, const char *> names[] = {{TK_FMT_GIF, "GIF"}, {TK_FMT_TIFF, "TIFF"},
                                                      {TK_FMT_BMP, "BMP"}, {TK_FMT_JPEG, "JPEG"},
                                                      {TK_FMT_PNG, "PNG"}, {TK_FMT_WEBP, "WebP"}};
    for (const auto &[format, name] : names) EXPECT_STREQ(tk_format_name(format), name);
    EXPECT_STREQ(tk_format_name(77), "unknown");
}

int g_recordedWidth = 0;
// Leaves the bitmap alone and keeps only the width, which shows the test that the call arrived
// here. The parameter list has to match the table entry's type for the assignment below to
// compile.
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
        // The saved table still holds the real function, so a replacement could forward to it.
        EXPECT_EQ(binding.real().createBitmap, &tk::createBitmap);
        EXPECT_EQ(toolkit().freeBitmap, &tk::freeBitmap);  // other entries untouched
    }
    EXPECT_EQ(toolkit().createBitmap, &tk::createBitmap);
}

}  // namespace
