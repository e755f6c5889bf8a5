// The frame-list load on arbitrary bytes (GIF, WebP and TIFF files; the
// toolkit makes a list of one of any other picture): the caller's whole road
// from a path through the codec's frame reader into the frame sink, then
// every frame of the list read back, checked against the list's promises
// (32-bit frames, the first one the size of the picture at its origin, as
// many as counted) and their pixels touched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "kernel/bitmap_store.h"
#include "memory_file.h"
#include "toolkit.h"

namespace {

// Reads the first and last byte of every row of the frame, so that the
// sanitizer sees a frame whose memory is shorter than its shape.
unsigned touchFrame(const struct_TK_Bitmap &frame) {
    tk::MemoryRef memory = tk::resolve(&frame);
    if (!memory) std::abort();  // a frame handed out names its pixels
    unsigned sum = 0;
    const size_t rowBytes = size_t(frame.Width) * 4;
    for (int32_t y = 0; y < frame.Height; ++y) {
        const uint8_t *row = tk::displayRow(&frame, memory, y);
        sum += row[0] + row[rowBytes - 1];
    }
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static fuzzharness::MemoryFile input;
    input.write(data, size);

    // The last byte chooses the colour order.
    const int32_t order = size && (data[size - 1] & 1) ? TK_ORDER_RGB : TK_ORDER_BGR;
    HBITMAPLIST list = 0;
    struct_file_information info{};
    info.uStructSize = sizeof(info);
    if (toolkit().loadFrameList(input.widePath(), &list, 0, order, nullptr, &info) != TK_SUCCESS)
        return 0;
    if (info.TotalPages < 1) std::abort();

    volatile unsigned sink = 0;
    for (uint32_t index = 0; index < uint32_t(info.TotalPages); ++index) {
        struct_TK_Bitmap frame;
        if (toolkit().getFrameListItem(list, index, &frame, sizeof(frame)) != TK_SUCCESS)
            std::abort();  // every frame counted is in the list
        if (frame.BitsPerPixel != 32 || frame.Width < 1 || frame.Height < 1) std::abort();
        if (index == 0 && (frame.FrameLeft != 0 || frame.FrameTop != 0 ||
                           frame.Width != info.Width || frame.Height != info.Height))
            std::abort();  // the first frame is the whole picture
        sink = sink + touchFrame(frame);
        toolkit().freeBitmap(&frame);
    }
    struct_TK_Bitmap past;
    if (toolkit().getFrameListItem(list, uint32_t(info.TotalPages), &past, sizeof(past)) ==
        TK_SUCCESS)
        std::abort();  // nothing past the last frame
    toolkit().destroyFrameList(list);
    if (tk::liveCount() != 0) std::abort();  // the list's frames are freed with it
    return 0;
}
