// The JPEG writer, over libjpeg-turbo: 24-bit colour with the chroma
// subsampling of the format code, and 8-bit pictures as gray JPEG files (a
// palette picture is written as the gray levels of its colours), with the
// picture's Exif block when it has one.
//
// The rows go to libjpeg straight from the picture's memory in its own
// colour order; the compressed bytes grow in the caller's buffer. The bands
// of a picture written by rows are files of this writer too, with the same
// settings and a restart marker at every row of MCUs (jpeg_bands.cpp).
//
// libjpeg reports errors by calling a function that must not return; here it
// jumps back into JpegEncoder::encode. That jump never leaves this file, and
// no object with a destructor lives in the frames it crosses.

// libjpeg's headers need FILE and size_t declared before them.
// clang-format off
#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <new>

#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "file/codecs/jpeg_writer.h"

#include "file/codecs/exif_payload.h"
#include "file/codecs/quality_factor.h"
#include "kernel/pixel_rows.h"

namespace tk {
extern const Codec kJpegCodec;
}

namespace tk::jpeg {

namespace {

// Quality when the caller asks for the codec's default.
constexpr int32_t kDefaultQuality = 90;
// Rows handed to libjpeg per call: a whole 4:2:0 band of 16 rows.
constexpr int kRowBatch = 16;

struct ErrorState {
    jpeg_error_mgr manager;  // first: libjpeg's pointer to it is one to the whole
    std::jmp_buf jump;
};

[[noreturn]] void onFatalError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorState *>(cinfo->err)->jump, 1);
}

// Nothing is ever printed.
void onOutputMessage(j_common_ptr) {}

// A destination that writes into a byte vector, doubling it when it is full.
struct VectorDestination {
    jpeg_destination_mgr manager;  // first, as above
    std::vector<uint8_t> *bytes;
};

VectorDestination &destinationOf(j_compress_ptr cinfo) {
    return *reinterpret_cast<VectorDestination *>(cinfo->dest);
}

void startDestination(j_compress_ptr cinfo) {
    VectorDestination &dest = destinationOf(cinfo);
    dest.manager.next_output_byte = dest.bytes->data();
    dest.manager.free_in_buffer = dest.bytes->size();
}

boolean growDestination(j_compress_ptr cinfo) {
    VectorDestination &dest = destinationOf(cinfo);
    // libjpeg calls this only when the whole buffer is used.
    const size_t used = dest.bytes->size();
    bool grown = true;
    try {
        dest.bytes->resize(used * 2);
    } catch (const std::bad_alloc &) {
        grown = false;
    }
    if (!grown) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    dest.manager.next_output_byte = dest.bytes->data() + used;
    dest.manager.free_in_buffer = dest.bytes->size() - used;
    return TRUE;
}

void endDestination(j_compress_ptr cinfo) {
    VectorDestination &dest = destinationOf(cinfo);
    dest.bytes->resize(dest.bytes->size() - dest.manager.free_in_buffer);
}

int statusAfterError(const jpeg_error_mgr &manager) {
    switch (manager.msg_code) {
        case JERR_OUT_OF_MEMORY:
        case JERR_IMAGE_TOO_BIG:  // wider or higher than a JPEG file can be
        case JERR_WIDTH_OVERFLOW:
            return TK_ERR_NO_MEMORY;
        default:
            return TK_FAILURE;
    }
}

class JpegEncoder {
public:
    JpegEncoder(const EncodeSource &source, bool gray, bool rowRestarts)
        : source_(source), gray_(gray), rowRestarts_(rowRestarts) {}
    ~JpegEncoder() {
        if (created_) jpeg_destroy_compress(&cinfo_);
    }
    JpegEncoder(const JpegEncoder &) = delete;
    JpegEncoder &operator=(const JpegEncoder &) = delete;

    // Everything that may throw is made before libjpeg starts.
    int prepare(std::vector<uint8_t> &out);
    int encode(int32_t quality, ChromaSubsampling chroma);

private:
    void setUp(int32_t quality, ChromaSubsampling chroma);
    void writeMetadata();
    void writeRows();
    void writeProfile();
    // Gray levels of the 8-bit rows [first, first + count) into the scratch rows.
    void grayRows(int32_t first, int32_t count);

    const EncodeSource &source_;
    const bool gray_;
    const bool rowRestarts_;  // a restart marker before every row of MCUs but the first
    jpeg_compress_struct cinfo_{};
    ErrorState error_{};
    VectorDestination destination_{};
    bool created_ = false;
    uint8_t levels_[256] = {};      // gray level of each palette index
    std::vector<uint8_t> scratch_;  // kRowBatch gray rows
};

int JpegEncoder::prepare(std::vector<uint8_t> &out) {
    const struct_TK_Bitmap &bitmap = *source_.bitmap;
    // About two bits per pixel at the usual qualities; the buffer doubles
    // when a picture needs more.
    const size_t estimate = size_t(bitmap.Width) * size_t(bitmap.Height) / 4 + 65536;
    try {
        out.resize(estimate);
        if (gray_) scratch_.resize(size_t(bitmap.Width) * kRowBatch);
    } catch (const std::bad_alloc &) {
        return TK_ERR_NO_MEMORY;
    }
    destination_.bytes = &out;
    if (gray_) {
        for (uint32_t i = 0; i < 256; ++i) {
            const RGBQUAD c = i < bitmap.ColorsUsed ? source_.palette[i] : RGBQUAD{0, 0, 0, 0};
            levels_[i] = luma(c.rgbRed, c.rgbGreen, c.rgbBlue);
        }
    }
    return TK_SUCCESS;
}

void JpegEncoder::setUp(int32_t quality, ChromaSubsampling chroma) {
    const struct_TK_Bitmap &bitmap = *source_.bitmap;
    cinfo_.err = jpeg_std_error(&error_.manager);
    error_.manager.error_exit = onFatalError;
    error_.manager.output_message = onOutputMessage;
    jpeg_create_compress(&cinfo_);
    created_ = true;
    destination_.manager.init_destination = startDestination;
    destination_.manager.empty_output_buffer = growDestination;
    destination_.manager.term_destination = endDestination;
    cinfo_.dest = &destination_.manager;

    cinfo_.image_width = JDIMENSION(bitmap.Width);
    cinfo_.image_height = JDIMENSION(bitmap.Height);
    if (gray_) {
        cinfo_.input_components = 1;
        cinfo_.in_color_space = JCS_GRAYSCALE;
    } else {
        cinfo_.input_components = 3;
        cinfo_.in_color_space = bitmap.Order == TK_ORDER_RGB ? JCS_EXT_RGB : JCS_EXT_BGR;
    }
    jpeg_set_defaults(&cinfo_);
    jpeg_set_quality(&cinfo_, quality, TRUE);
    cinfo_.dct_method = JDCT_ISLOW;
    if (rowRestarts_) cinfo_.restart_in_rows = 1;
    if (!gray_) {
        cinfo_.comp_info[0].h_samp_factor = chroma.across;
        cinfo_.comp_info[0].v_samp_factor = chroma.down;
        for (int i = 1; i < 3; ++i) {
            cinfo_.comp_info[i].h_samp_factor = 1;
            cinfo_.comp_info[i].v_samp_factor = 1;
        }
    }
    if (bitmap.XResolution > 0 && bitmap.YResolution > 0 && bitmap.XResolution <= 65535 &&
        bitmap.YResolution <= 65535) {
        cinfo_.density_unit = 1;  // dots per inch
        cinfo_.X_density = UINT16(bitmap.XResolution);
        cinfo_.Y_density = UINT16(bitmap.YResolution);
    }
}

void JpegEncoder::grayRows(int32_t first, int32_t count) {
    const int32_t width = source_.bitmap->Width;
    const int32_t bits = source_.bitmap->BitsPerPixel;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t *in = source_.row(first + i);
        uint8_t *out = scratch_.data() + size_t(i) * size_t(width);
        for (int32_t x = 0; x < width; ++x) out[x] = levels_[indexAt(in, x, bits)];
    }
}

// The Exif block is an APP1 segment as it stands, right after the JFIF
// header, where readers look for it.
void JpegEncoder::writeMetadata() {
    const PictureMetadata *metadata = source_.metadata;
    if (!metadata) return;
    const std::vector<uint8_t> &exif = metadata->exif;
    if (!exif.empty() && exif.size() <= kMaxExifBlock &&
        startsWithExifHeader(exif.data(), exif.size()))
        jpeg_write_marker(&cinfo_, JPEG_APP0 + 1, exif.data(), unsigned(exif.size()));
}

void JpegEncoder::writeRows() {
    const int32_t height = source_.bitmap->Height;
    JSAMPROW rows[kRowBatch];
    while (cinfo_.next_scanline < JDIMENSION(height)) {
        const int32_t first = int32_t(cinfo_.next_scanline);
        const int32_t count = height - first < kRowBatch ? height - first : kRowBatch;
        if (gray_) grayRows(first, count);
        for (int32_t i = 0; i < count; ++i)
            rows[i] = gray_ ? scratch_.data() + size_t(i) * size_t(source_.bitmap->Width)
                            : const_cast<JSAMPROW>(source_.row(first + i));
        jpeg_write_scanlines(&cinfo_, rows, JDIMENSION(count));
    }
}

// The colour profile in APP2 segments of at most 65519 bytes of it each,
// every one with the signature, its sequence number and the count; written
// byte by byte, so nothing is allocated while libjpeg may jump out.
void JpegEncoder::writeProfile() {
    if (!source_.metadata) return;
    const std::vector<uint8_t> &profile = source_.metadata->iccProfile;
    if (profile.empty()) return;
    static constexpr uint8_t kSignature[12] = {'I', 'C', 'C', '_', 'P', 'R',
                                               'O', 'F', 'I', 'L', 'E', 0};
    constexpr size_t kChunkBytes = 65519;
    const size_t chunks = (profile.size() + kChunkBytes - 1) / kChunkBytes;
    if (chunks > 255) return;  // more than the sequence numbers can count
    for (size_t i = 0; i < chunks; ++i) {
        const size_t first = i * kChunkBytes;
        const size_t length = std::min(kChunkBytes, profile.size() - first);
        jpeg_write_m_header(&cinfo_, JPEG_APP0 + 2, unsigned(sizeof(kSignature) + 2 + length));
        for (uint8_t byte : kSignature) jpeg_write_m_byte(&cinfo_, byte);
        jpeg_write_m_byte(&cinfo_, int(i + 1));
        jpeg_write_m_byte(&cinfo_, int(chunks));
        for (size_t k = 0; k < length; ++k) jpeg_write_m_byte(&cinfo_, profile[first + k]);
    }
}

int JpegEncoder::encode(int32_t quality, ChromaSubsampling chroma) {
    if (setjmp(error_.jump)) return statusAfterError(error_.manager);
    setUp(quality, chroma);
    jpeg_start_compress(&cinfo_, TRUE);
    writeMetadata();
    writeProfile();
    writeRows();
    jpeg_finish_compress(&cinfo_);
    return TK_SUCCESS;
}

}  // namespace

namespace {

int encodeFile(const EncodeSource &source, int32_t bitsPerPixel, int32_t qualityFactor,
               int32_t formatCode, bool rowRestarts, std::vector<uint8_t> &out) {
    if (!kJpegCodec.writeDepths.has(bitsPerPixel)) return TK_ERR_BPP;
    const struct_TK_Bitmap *bitmap = source.bitmap;
    if (!bitmap || !source.rowAt || bitmap->BitsPerPixel != bitsPerPixel)
        return TK_ERR_INVALID_PARAM;
    if (bitmap->Width <= 0 || bitmap->Height <= 0) return TK_ERR_INVALID_PARAM;
    const bool gray = bitsPerPixel == 8;
    if (gray && !source.palette) return TK_ERR_INVALID_PARAM;
    if (!gray && bitmap->Order != TK_ORDER_BGR && bitmap->Order != TK_ORDER_RGB)
        return TK_ERR_INVALID_PARAM;
    int32_t quality = 0;
    if (!qualityPercent(qualityFactor, kDefaultQuality, &quality)) return TK_ERR_INVALID_PARAM;

    JpegEncoder encoder(source, gray, rowRestarts);
    int status = encoder.prepare(out);
    if (status == TK_SUCCESS) status = encoder.encode(quality, jpegSubsampling(formatCode));
    if (status != TK_SUCCESS) out.clear();
    return status;
}

}  // namespace

int save(const EncodeSource &source, int32_t bitsPerPixel, int32_t qualityFactor,
         int32_t formatCode, std::vector<uint8_t> &out) {
    return encodeFile(source, bitsPerPixel, qualityFactor, formatCode, false, out);
}

int saveWithRowRestarts(const EncodeSource &source, int32_t qualityFactor, int32_t formatCode,
                        std::vector<uint8_t> &out) {
    return encodeFile(source, 24, qualityFactor, formatCode, true, out);
}

}  // namespace tk::jpeg
