// The GIF writer, over giflib: one picture with a global colour table of the
// depth asked for, the whole canvas, not interlaced; or every frame of a
// frame list, each with a colour table of its own, its place, delay and
// disposal, and a transparent index for its see-through pixels.
#include "file/codecs/gif_writer.h"

#include <gif_lib.h>

#include <memory>
#include <new>
#include <vector>

#include "kernel/bitmap_store.h"
#include "kernel/pixel_rows.h"
#include "kernel/quantize.h"

namespace tk {
extern const Codec kGifCodec;
}

namespace tk::gif {

namespace {

int appendBytes(GifFileType *gif, const GifByteType *bytes, int length) {
    auto *out = static_cast<std::vector<uint8_t> *>(gif->UserData);
    try {
        out->insert(out->end(), bytes, bytes + length);
    } catch (const std::bad_alloc &) {
        return 0;  // giflib takes a short write as a write error
    }
    return length;
}

struct MapDeleter {
    void operator()(ColorMapObject *map) const { GifFreeMapObject(map); }
};

// giflib frees the file's state when it is closed, whatever happened.
class GifEncoder {
public:
    ~GifEncoder() {
        if (gif_) EGifCloseFile(gif_, nullptr);
    }
    bool open(std::vector<uint8_t> &out) {
        int error = 0;
        gif_ = EGifOpen(&out, appendBytes, &error);
        return gif_ != nullptr;
    }
    GifFileType *get() const { return gif_; }
    // Writes the trailer; true when everything reached the output.
    bool close() {
        int error = 0;
        const int code = EGifCloseFile(gif_, &error);
        gif_ = nullptr;
        return code == GIF_OK;
    }

private:
    GifFileType *gif_ = nullptr;
};

}  // namespace

int save(const EncodeSource &source, int32_t bitsPerPixel, int32_t /*qualityFactor*/,
         int32_t /*formatCode*/, std::vector<uint8_t> &out) {
    if (!kGifCodec.writeDepths.has(bitsPerPixel)) return TK_ERR_BPP;
    const struct_TK_Bitmap *bitmap = source.bitmap;
    if (!bitmap || !source.rowAt || !source.palette || bitmap->Width <= 0 || bitmap->Height <= 0)
        return TK_ERR_INVALID_PARAM;
    // Rows hold indices at the depth asked for, or 8-bit ones for 2 bits.
    const int32_t storedBits = bitsPerPixel == 2 ? 8 : bitsPerPixel;
    if (bitmap->BitsPerPixel != storedBits) return TK_ERR_INVALID_PARAM;
    const int32_t width = bitmap->Width, height = bitmap->Height;

    const int colors = 1 << bitsPerPixel;
    std::unique_ptr<ColorMapObject, MapDeleter> map(GifMakeMapObject(colors, nullptr));
    std::vector<GifPixelType> line;
    try {
        line.resize(size_t(width));
        out.clear();
    } catch (const std::bad_alloc &) {
        return TK_ERR_NO_MEMORY;
    }
    if (!map) return TK_ERR_NO_MEMORY;
    const uint32_t used = bitmap->ColorsUsed < uint32_t(colors) ? bitmap->ColorsUsed : colors;
    for (int i = 0; i < colors; ++i) {
        const RGBQUAD c = uint32_t(i) < used ? source.palette[i] : RGBQUAD{0, 0, 0, 0};
        map->Colors[i] = GifColorType{c.rgbRed, c.rgbGreen, c.rgbBlue};
    }

    GifEncoder encoder;
    if (!encoder.open(out)) return TK_ERR_NO_MEMORY;
    GifFileType *gif = encoder.get();
    bool written = EGifPutScreenDesc(gif, width, height, bitsPerPixel, 0, map.get()) == GIF_OK &&
                   EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
    const uint32_t largest = uint32_t(colors - 1);
    for (int32_t y = 0; y < height && written; ++y) {
        const uint8_t *row = source.row(y);
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t index = indexAt(row, x, storedBits);
            line[size_t(x)] = GifPixelType(index > largest ? largest : index);
        }
        written = EGifPutLine(gif, line.data(), width) == GIF_OK;
    }
    written = encoder.close() && written;
    if (!written) {
        out.clear();
        return TK_ERR_NO_MEMORY;
    }
    return TK_SUCCESS;
}

namespace {

// Pixels of alpha below this show what lies under the frame.
constexpr uint8_t kSeeThrough = 128;
// The index a frame with see-through pixels gives them.
constexpr uint32_t kTransparentIndex = 255;

bool hasSeeThroughPixels(const struct_TK_Bitmap &frame, BitmapMemory *memory) {
    for (int32_t y = 0; y < frame.Height; ++y) {
        const uint8_t *row = displayRow(&frame, memory, y);
        for (int32_t x = 0; x < frame.Width; ++x)
            if (row[size_t(x) * 4 + 3] < kSeeThrough) return true;
    }
    return false;
}

// The entry of the palette nearest to colour `index`, among the others.
uint32_t nearestOther(const std::vector<RGBQUAD> &colors, uint32_t index) {
    const RGBQUAD &c = colors[index];
    uint32_t best = 0, bestDistance = UINT32_MAX;
    for (uint32_t i = 0; i < colors.size(); ++i) {
        if (i == index) continue;
        const int dr = c.rgbRed - colors[i].rgbRed, dg = c.rgbGreen - colors[i].rgbGreen,
                  db = c.rgbBlue - colors[i].rgbBlue;
        const uint32_t distance = uint32_t(dr * dr + dg * dg + db * db);
        if (distance < bestDistance) bestDistance = distance, best = i;
    }
    return best;
}

// GIF's disposal codes in the graphic control block.
int gifDisposal(uint32_t disposal) {
    switch (disposal) {
        case TK_DISPOSE_BACKGROUND:
            return DISPOSE_BACKGROUND;
        case TK_DISPOSE_PREVIOUS:
            return DISPOSE_PREVIOUS;
        default:
            return DISPOSE_DO_NOT;
    }
}

// One frame: its control block, descriptor, colour table and indices.
int putFrame(GifFileType *gif, const struct_TK_Bitmap &frame, std::vector<GifPixelType> &line) {
    MemoryRef memory = resolve(&frame);
    if (!memory || frame.BitsPerPixel != 32) return TK_ERR_INVALID_PARAM;
    // A frame disposed to the background names a transparent index too:
    // readers clear its area to that, where without one some take the
    // first colour of the table instead.
    const bool seeThrough =
        frame.FrameDisposal == TK_DISPOSE_BACKGROUND || hasSeeThroughPixels(frame, memory);
    ChosenPalette palette = choosePalette(&frame, memory, 256);
    struct_TK_Bitmap indices{};
    int status = allocate(&indices, frame.Width, frame.Height, 8, TK_ORDER_BGR, TK_TOP_LEFT,
                          palette.colors.data(), uint32_t(palette.colors.size()));
    if (status != TK_SUCCESS) return status;
    MemoryRef indexMemory = resolve(&indices);
    if (!indexMemory) {
        release(&indices);
        return TK_ERR_NO_MEMORY;
    }
    mapToPalette(&frame, memory, palette, &indices, indexMemory);
    // The last entry becomes the transparent one; pixels that used it take
    // the nearest other colour.
    uint32_t stand_in = kTransparentIndex;
    if (seeThrough && palette.colors.size() > kTransparentIndex)
        stand_in = nearestOther(palette.colors, kTransparentIndex);
    palette.colors.resize(256, RGBQUAD{0, 0, 0, 0});

    std::unique_ptr<ColorMapObject, MapDeleter> map(GifMakeMapObject(256, nullptr));
    if (!map) {
        release(&indices);
        return TK_ERR_NO_MEMORY;
    }
    for (int i = 0; i < 256; ++i) {
        const RGBQUAD &c = palette.colors[size_t(i)];
        map->Colors[i] = GifColorType{c.rgbRed, c.rgbGreen, c.rgbBlue};
    }
    GraphicsControlBlock control{};
    control.DisposalMode = gifDisposal(frame.FrameDisposal);
    control.DelayTime = int((frame.FrameDelay + 5) / 10);  // hundredths of a second
    control.TransparentColor = seeThrough ? int(kTransparentIndex) : NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    bool written =
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_OK &&
        EGifPutImageDesc(gif, frame.FrameLeft, frame.FrameTop, frame.Width, frame.Height, false,
                         map.get()) == GIF_OK;
    for (int32_t y = 0; y < frame.Height && written; ++y) {
        const uint8_t *pixels = displayRow(&frame, memory, y);
        const uint8_t *row = displayRow(&indices, indexMemory, y);
        for (int32_t x = 0; x < frame.Width; ++x) {
            uint32_t index = row[x];
            if (seeThrough) {
                if (pixels[size_t(x) * 4 + 3] < kSeeThrough)
                    index = kTransparentIndex;
                else if (index == kTransparentIndex)
                    index = stand_in;
            }
            line[size_t(x)] = GifPixelType(index);
        }
        written = EGifPutLine(gif, line.data(), frame.Width) == GIF_OK;
    }
    release(&indices);
    return written ? TK_SUCCESS : TK_ERR_NO_MEMORY;
}

// The application block that asks viewers to play the animation over and
// over.
bool putLoopForever(GifFileType *gif) {
    static const GifByteType kName[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType kLoop[] = {1, 0, 0};  // sub-block 1, count 0: for ever
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif, sizeof(kName), kName) == GIF_OK &&
           EGifPutExtensionBlock(gif, sizeof(kLoop), kLoop) == GIF_OK &&
           EGifPutExtensionTrailer(gif) == GIF_OK;
}

}  // namespace

int saveFrames(std::span<const struct_TK_Bitmap> frames, int32_t /*qualityFactor*/,
               const PictureMetadata * /*metadata*/, std::vector<uint8_t> &out) {
    if (frames.empty()) return TK_ERR_INVALID_PARAM;
    // The first frame is the size of the screen.
    const int32_t width = frames[0].Width, height = frames[0].Height;
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535) return TK_ERR_INVALID_PARAM;
    std::vector<GifPixelType> line;
    try {
        line.resize(size_t(width));
        out.clear();
    } catch (const std::bad_alloc &) {
        return TK_ERR_NO_MEMORY;
    }
    GifEncoder encoder;
    if (!encoder.open(out)) return TK_ERR_NO_MEMORY;
    GifFileType *gif = encoder.get();
    // Graphic control blocks need the 89a version.
    EGifSetGifVersion(gif, true);
    bool written =
        EGifPutScreenDesc(gif, width, height, 8, 0, nullptr) == GIF_OK && putLoopForever(gif);
    int status = written ? TK_SUCCESS : TK_ERR_NO_MEMORY;
    for (const struct_TK_Bitmap &frame : frames) {
        if (status != TK_SUCCESS) break;
        // A frame that shows nothing (kept 1 x 1 just off the screen for its
        // timing) goes see-through at the corner; GIF places frames with
        // 16-bit fields inside the screen.
        struct_TK_Bitmap placed = frame;
        if (placed.FrameLeft < 0 || placed.FrameTop < 0 ||
            placed.FrameLeft > width - placed.Width || placed.FrameTop > height - placed.Height)
            placed.FrameLeft = placed.FrameTop = 0;
        if (placed.Width > width || placed.Height > height)
            status = TK_ERR_INVALID_PARAM;
        else
            status = putFrame(gif, placed, line);
    }
    written = encoder.close() && status == TK_SUCCESS;
    if (!written) {
        out.clear();
        return status == TK_SUCCESS ? TK_ERR_NO_MEMORY : status;
    }
    return TK_SUCCESS;
}

}  // namespace tk::gif
