/*
 * Scales a decoded RGB picture down into a 24-bit bitmap, working from its separate colour planes.
 * planesOf checks the libheif image and records where its planes lie; reduceInto then allocates
 * the sink and splits the output rows into bands. In each band the scaler pulls B, G, R rows from
 * a PlaneRows and hands finished pixels to a BitmapRows, which writes them into the sink. The
 * bands share the planes, the column mapping and the sink, but each has its own row mapping,
 * source and target.
 */
#include "file/codecs/heif_reduce.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "kernel/work_pool.h"
#include "raster/axis_mapping.h"
#include "raster/scaler.h"

namespace tk::heif {

namespace {

// Borrowed pointers into the heif_image, valid only while that image lives. Strides are in bytes
// and may exceed the width.
struct Planes {
    const uint8_t *red = nullptr, *green = nullptr, *blue = nullptr;
    int redStride = 0, greenStride = 0, blueStride = 0;
    int width = 0, height = 0;
};

// Rows of the picture as the scaler takes them (B, G, R), put together from
// its three planes as it asks for them.
class PlaneRows : public raster::ScaleSource {
public:
    explicit PlaneRows(const Planes &planes) : planes_(planes) {}
    int channels() const override { return 3; }
    const uint8_t *row(int y, int first, int count) override {
        uint8_t *out = rows_.next(size_t(count) * 3);
        if (!out) return nullptr;
        // Widened before multiplying, since an int product can overflow: row 40000 at a stride of
        // 60000 is 2,400,000,000 bytes in.
        const uint8_t *red = planes_.red + ptrdiff_t(y) * planes_.redStride + first;
        const uint8_t *green = planes_.green + ptrdiff_t(y) * planes_.greenStride + first;
        const uint8_t *blue = planes_.blue + ptrdiff_t(y) * planes_.blueStride + first;
        for (int i = 0; i < count; ++i) {
            out[3 * i] = blue[i];
            out[3 * i + 1] = green[i];
            out[3 * i + 2] = red[i];
        }
        return out;
    }

private:
    const Planes &planes_;
    // Buffers belong to one instance, so bands running at once must not share a PlaneRows.
    raster::DecodedRows rows_;
};

// The bitmap's rows, in the colour order it is loaded in.
class BitmapRows : public raster::ScaleTarget {
public:
    BitmapRows(BitmapSink &sink, bool rgb) : sink_(sink), rgb_(rgb) {}
    int channels() const override { return 3; }
    bool keepsFourth() const override { return false; }
    uint8_t fourthFill() const override { return 255; }
    void put(int y, int x, int count, const uint8_t *pixels) override {
        uint8_t *to = sink_.row(y) + size_t(x) * 3;
        // The pixels arrive as B, G, R, so only an RGB bitmap needs its bytes swapped.
        if (!rgb_) {
            std::memcpy(to, pixels, size_t(count) * 3);
            return;
        }
        for (int i = 0; i < count; ++i, to += 3, pixels += 3) {
            to[0] = pixels[2];
            to[1] = pixels[1];
            to[2] = pixels[0];
        }
    }

private:
    BitmapSink &sink_;
    bool rgb_;
};

// Spans the full length on both sides. A band narrows only the clip, so its scale stays that of
// the whole picture.
raster::AxisRequest axis(int sourceLength, int destLength) {
    raster::AxisRequest request;
    request.sourceExtent = request.sourceLength = sourceLength;
    request.destExtent = request.destLength = destLength;
    return request;
}

// On false, `planes` may be partly filled and must not be used.
bool planesOf(const heif_image *decoded, Planes *planes) {
    if (heif_image_get_colorspace(decoded) != heif_colorspace_RGB ||
        heif_image_get_chroma_format(decoded) != heif_chroma_444 ||
        heif_image_has_channel(decoded, heif_channel_Alpha))
        return false;
    planes->width = heif_image_get_width(decoded, heif_channel_R);
    planes->height = heif_image_get_height(decoded, heif_channel_R);
    if (planes->width <= 0 || planes->height <= 0) return false;
    const struct {
        heif_channel channel;
        const uint8_t **plane;
        int *stride;
    } channels[] = {{heif_channel_R, &planes->red, &planes->redStride},
                    {heif_channel_G, &planes->green, &planes->greenStride},
                    {heif_channel_B, &planes->blue, &planes->blueStride}};
    for (const auto &c : channels) {
        // PlaneRows reads one byte per sample and uses one width and height for all three planes,
        // so each must match red's size.
        if (heif_image_get_bits_per_pixel_range(decoded, c.channel) != 8 ||
            heif_image_get_width(decoded, c.channel) != planes->width ||
            heif_image_get_height(decoded, c.channel) != planes->height)
            return false;
        *c.plane = heif_image_get_plane_readonly(decoded, c.channel, c.stride);
        if (!*c.plane || *c.stride < planes->width) return false;
    }
    return true;
}

}  // namespace

bool canReduce(const heif_image *decoded) {
    Planes planes;
    return planesOf(decoded, &planes);
}

// A failure after the sink is allocated leaves it allocated, perhaps with some bands written.
int reduceInto(const heif_image *decoded, int32_t width, int32_t height, int32_t order,
               BitmapSink &sink) {
    Planes planes;
    if (!planesOf(decoded, &planes) || width <= 0 || height <= 0) return TK_ERR_FILE_FORMAT;
    if (int status = sink.allocate(width, height, 24, order); status != TK_SUCCESS) return status;
    try {
        raster::AxisMapping columns;
        const raster::AxisFilter across = raster::resampleFilter(planes.width, width);
        const raster::AxisFilter down = raster::resampleFilter(planes.height, height);
        if (!raster::buildAxisMapping(axis(planes.width, width), across, columns))
            return TK_ERR_NO_MEMORY;
        // Bands of the reduced picture's rows, made side by side on the
        // library's workers; each reads only the source rows it covers.
        WorkPool &pool = WorkPool::shared();
        // No more bands than rows, so none is empty: 8 workers and 5 rows give 5 bands.
        const int bands = int(std::min<size_t>(pool.parallelism(), size_t(height)));
        std::atomic<bool> failed{false};
        auto band = [&](size_t index) {
            try {
                raster::AxisRequest rowsRequest = axis(planes.height, height);
                // Each band ends where the next begins, so rounding neither skips nor repeats a
                // row: 10 rows in 4 bands split at 0, 2, 5, 7, 10.
                rowsRequest.destClipLo = int64_t(height) * int64_t(index) / bands;
                rowsRequest.destClipHi = int64_t(height) * int64_t(index + 1) / bands;
                raster::AxisMapping rows;
                PlaneRows source(planes);
                BitmapRows target(sink, order == TK_ORDER_RGB);
                if (!raster::buildAxisMapping(rowsRequest, down, rows) ||
                    !raster::scaleRows(source, columns, rows, target))
                    failed = true;
            } catch (const std::bad_alloc &) {
                // Caught within the band and passed on through the flag, so the exception does not
                // leave the pool's task.
                failed = true;
            }
        };
        pool.forEach(size_t(bands), band);
        return failed ? TK_ERR_NO_MEMORY : TK_SUCCESS;
    } catch (const std::bad_alloc &) {
        return TK_ERR_NO_MEMORY;
    }
}

}  // namespace tk::heif
