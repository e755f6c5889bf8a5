// The JPEG reader, over libjpeg-turbo: baseline, extended, progressive and
// arithmetic-coded files in gray, YCbCr, RGB, CMYK and YCCK.
//
// Gray, YCbCr and RGB pictures are decoded by libjpeg straight into the
// sink's rows in the order the caller asked for, several rows per call, so a
// full-size load makes no second pass over the pixels. CMYK and YCCK go
// through a small batch of scratch rows and are turned into BGR here: through
// the file's embedded CMYK profile when the picture is wanted as shown and
// the file has one, else by the plain ink formula.
//
// libjpeg reports errors by calling a function that must not return; here it
// jumps back into the one method that started the work. That jump never
// leaves this file, and no object with a destructor lives in the frames it
// crosses.

// libjpeg's headers need FILE and size_t declared before them, and jerror.h
// (the message codes the handlers look at) comes after jpeglib.h.
// clang-format off
#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "file/codecs/codec.h"
#include "file/codecs/exif_payload.h"
#include "file/codecs/format_codes.h"
#include "file/codecs/icc_payload.h"
#include "file/codecs/jpeg_writer.h"
#include "file/codecs/signatures.h"
#include "file/source.h"
#include "kernel/bitmap_store.h"
#include "ops/colour_profile.h"

namespace tk {

extern const Codec kJpegCodec;

namespace {

// Legitimate progressive files have about ten scans; a file of thousands of
// tiny scans makes the decoder walk the whole picture for each of them.
constexpr int kMaxScans = 1000;
// libjpeg's tables, pools and marker copies, apart from its rows and
// coefficients.
constexpr uint64_t kFixedWorkingMemory = uint64_t(1) << 20;
// Rows handed to libjpeg per call: enough for a 4:2:0 iMCU row of 16 pixel
// rows, so one call turns a whole decoded band into output.
constexpr int kRowBatch = 16;
// Bytes libjpeg is handed per fill of its input buffer.
constexpr size_t kInputChunk = size_t(64) << 10;

// libjpeg hands its handlers a pointer to `manager`; being the first member,
// it is also a pointer to the whole state.
struct ErrorState {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    bool endedEarly = false;  // the data ran out before the picture was complete
    uint32_t rowsAtEnd = 0;   // output rows up to the end of the band the data ran out in
    bool tooManyScans = false;
};

ErrorState &stateOf(j_common_ptr cinfo) { return *reinterpret_cast<ErrorState *>(cinfo->err); }

[[noreturn]] void onFatalError(j_common_ptr cinfo) { std::longjmp(stateOf(cinfo).jump, 1); }

// Warnings (level -1) about corrupt data are recovered from by libjpeg, as
// every viewer does; only the end of the data matters here. Nothing is
// printed, ever.
void onMessage(j_common_ptr cinfo, int level) {
    if (level >= 0 || cinfo->err->msg_code != JWRN_JPEG_EOF) return;
    ErrorState &state = stateOf(cinfo);
    if (state.endedEarly) return;
    state.endedEarly = true;
    // A single-scan file is decoded one band of blocks at a time; the band
    // being decoded when the data ran out holds the blocks read before it.
    const auto *decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
    state.rowsAtEnd =
        (decompress->input_iMCU_row + 1) * uint32_t(decompress->max_v_samp_factor) * DCTSIZE;
}

void onOutputMessage(j_common_ptr) {}

void onProgress(j_common_ptr cinfo) {
    auto *decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (decompress->input_scan_number > kMaxScans) {
        stateOf(cinfo).tooManyScans = true;
        onFatalError(cinfo);
    }
}

// libjpeg's input, pulled from the source a chunk at a time as the decoder
// asks for it, from `offset` up to `end`. libjpeg hands the manager's
// address back; being the first member, it is also the whole state's.
struct SourceInput {
    jpeg_source_mgr manager;
    Source *source = nullptr;
    uint64_t offset = 0;        // of the next byte to read
    uint64_t end = UINT64_MAX;  // the input stops here
    uint64_t endedAt = 0;       // where the data ran out, once it has
    bool ended = false;
    uint8_t buffer[kInputChunk];
};

SourceInput &inputOf(j_decompress_ptr cinfo) {
    return *reinterpret_cast<SourceInput *>(cinfo->src);
}

void startInput(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr cinfo) {
    SourceInput &input = inputOf(cinfo);
    size_t got = 0;
    if (input.offset < input.end)
        got = input.source->readAt(
            input.offset, input.buffer,
            size_t(std::min<uint64_t>(sizeof(input.buffer), input.end - input.offset)));
    if (got == 0) {
        // The data ends here: libjpeg is told so, and reads an end marker
        // in place of the missing bytes, as it does for memory.
        if (!input.ended) {
            input.ended = true;
            input.endedAt = input.offset;
        }
        WARNMS(cinfo, JWRN_JPEG_EOF);
        input.buffer[0] = 0xFF;
        input.buffer[1] = JPEG_EOI;
        got = 2;
    } else {
        input.offset += got;
    }
    input.manager.next_input_byte = input.buffer;
    input.manager.bytes_in_buffer = got;
    return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    SourceInput &input = inputOf(cinfo);
    const size_t inBuffer = input.manager.bytes_in_buffer;
    if (size_t(count) <= inBuffer) {
        input.manager.next_input_byte += count;
        input.manager.bytes_in_buffer -= size_t(count);
        return;
    }
    // Past the buffer: the bytes skipped are never read.
    input.offset += uint64_t(count) - inBuffer;
    input.manager.bytes_in_buffer = 0;
}

void endInput(j_decompress_ptr) {}

// The picture a load at the file's own depth produces, and how libjpeg is
// asked to produce it.
struct OutputPlan {
    J_COLOR_SPACE colorSpace = JCS_UNKNOWN;
    int32_t bitsPerPixel = 0;
    int32_t order = TK_ORDER_BGR;
    bool fromCmyk = false;  // libjpeg delivers CMYK; turned into BGR/RGB here
};

bool planOutput(const jpeg_decompress_struct &cinfo, int32_t requestedOrder, OutputPlan *plan) {
    const bool rgbOrder = requestedOrder == TK_ORDER_RGB;
    switch (cinfo.jpeg_color_space) {
        case JCS_GRAYSCALE:
            *plan = {JCS_GRAYSCALE, 8, TK_ORDER_GRAY, false};
            return true;
        case JCS_YCbCr:
        case JCS_RGB:
            // A caller that wants gray gets the luma plane, which costs
            // libjpeg less than colour.
            if (requestedOrder == TK_ORDER_GRAY)
                *plan = {JCS_GRAYSCALE, 8, TK_ORDER_GRAY, false};
            else
                *plan = {rgbOrder ? JCS_EXT_RGB : JCS_EXT_BGR, 24,
                         rgbOrder ? TK_ORDER_RGB : TK_ORDER_BGR, false};
            return true;
        case JCS_CMYK:
        case JCS_YCCK:
            *plan = {JCS_CMYK, 24, rgbOrder ? TK_ORDER_RGB : TK_ORDER_BGR, true};
            return true;
        default:
            return false;
    }
}

uint64_t roundUp(uint64_t value, uint64_t step) { return (value + step - 1) / step * step; }

// The memory libjpeg works in while it decodes the file at its own size:
// the coefficients of the whole picture (two bytes each, every block of
// every component) when the file holds several scans, since every scan adds
// to them before the first row comes out; a few rows of blocks of each
// component for the decoding pipeline; the scratch rows of CMYK output.
// Call after the header is read.
uint64_t workingMemory(jpeg_decompress_struct &cinfo, const OutputPlan &plan) {
    const bool wholePicture = jpeg_has_multiple_scans(&cinfo);
    uint64_t bytes = kFixedWorkingMemory;
    for (int i = 0; i < cinfo.num_components; ++i) {
        const jpeg_component_info &c = cinfo.comp_info[i];
        const uint64_t columns = roundUp(c.width_in_blocks, uint64_t(c.h_samp_factor));
        const uint64_t rows = roundUp(c.height_in_blocks, uint64_t(c.v_samp_factor));
        if (wholePicture) bytes += columns * rows * DCTSIZE2 * sizeof(JCOEF);
        // Sample rows of one band with its context above and below, and
        // the upsampled rows made from them.
        bytes += columns * DCTSIZE * uint64_t(c.v_samp_factor) * DCTSIZE * 4;
    }
    if (plan.fromCmyk) bytes += uint64_t(cinfo.image_width) * 4 * kRowBatch;
    return bytes;
}

const char *compressionText(const jpeg_decompress_struct &cinfo) {
    if (cinfo.progressive_mode) return cinfo.arith_code ? "progressive arithmetic" : "progressive";
    return cinfo.arith_code ? "arithmetic" : "baseline";
}

// Dots per inch from the JFIF density (unit 1: per inch, 2: per centimetre;
// 0 gives only the aspect ratio).
int32_t densityToDpi(UINT16 density, UINT8 unit) {
    if (unit == 1) return density;
    if (unit == 2) return int32_t((uint32_t(density) * 254 + 50) / 100);
    return 0;
}

// x * y / 255, rounded, for 8-bit x and y.
inline uint8_t mulDiv255(uint32_t x, uint32_t y) {
    const uint32_t product = x * y + 128;
    return uint8_t((product + (product >> 8)) >> 8);
}

// CMYK to 24-bit colour. Files with an Adobe marker store the four inks
// inverted (255 is no ink), as the programs that write such files do; the
// others store them plainly.
void cmykRowToColor(const uint8_t *cmyk, uint8_t *out, uint32_t width, bool inverted,
                    bool rgbOrder) {
    const int redAt = rgbOrder ? 0 : 2, blueAt = rgbOrder ? 2 : 0;
    for (uint32_t x = 0; x < width; ++x, cmyk += 4, out += 3) {
        uint32_t c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        out[redAt] = mulDiv255(c, k);
        out[1] = mulDiv255(m, k);
        out[blueAt] = mulDiv255(y, k);
    }
}

class JpegDecoder {
public:
    // Reads `source` up to `end`.
    explicit JpegDecoder(Source &source, uint64_t end = UINT64_MAX) {
        input_->source = &source;
        input_->end = end;
    }
    ~JpegDecoder() {
        if (created_) jpeg_destroy_decompress(&cinfo_);
    }
    JpegDecoder(const JpegDecoder &) = delete;
    JpegDecoder &operator=(const JpegDecoder &) = delete;

    int readHeader(const DecodeRequest &request, ImageInfo *info);
    int decode(const DecodeRequest &request, BitmapSink &sink, ImageInfo *info);
    // The first APP1 segment that holds an Exif block, as the capture-date
    // reader takes it; empty when there is none before the first scan.
    int readExif(std::vector<uint8_t> *exif);
    // The ICC profile the APP2 segments before the first scan carry; empty
    // when there is none, or its chunks do not make one whole profile.
    int readIccProfile(std::vector<uint8_t> *profile);
    // Where the data ran out, when it did.
    bool ended() const { return input_->ended; }
    uint64_t endedAt() const { return input_->endedAt; }

private:
    int start();
    void chooseReduction(const DecodeRequest &request);
    void describe(const OutputPlan &plan, ImageInfo *info) const;
    int statusAfterError() const;
    // Takes the first APP1 segment saved that holds an Exif block; false
    // when none was saved.
    bool takeSavedExif(std::vector<uint8_t> *exif) const;
    void takeSavedProfile(std::vector<uint8_t> *profile) const;
    // Sets up the conversion of CMYK samples through the file's profile.
    void convertInksThroughProfile(const OutputPlan &plan);
    bool readRows(const OutputPlan &plan, BitmapSink &sink);

    std::unique_ptr<SourceInput> input_ = std::make_unique<SourceInput>();
    jpeg_decompress_struct cinfo_{};
    ErrorState error_{};
    jpeg_progress_mgr progress_{};
    bool created_ = false;
    bool saveExif_ = false;
    bool saveProfile_ = false;
    CmykToSrgb inksToSrgb_;  // empty: the plain ink formula
};

// Creates the decompressor and reads the header. Called with the error jump
// armed by the caller.
int JpegDecoder::start() {
    cinfo_.err = jpeg_std_error(&error_.manager);
    error_.manager.error_exit = onFatalError;
    error_.manager.emit_message = onMessage;
    error_.manager.output_message = onOutputMessage;
    jpeg_create_decompress(&cinfo_);
    created_ = true;
    progress_.progress_monitor = onProgress;
    cinfo_.progress = &progress_;
    SourceInput &input = *input_;
    input.manager.init_source = startInput;
    input.manager.fill_input_buffer = fillInput;
    input.manager.skip_input_data = skipInput;
    input.manager.resync_to_restart = jpeg_resync_to_restart;
    input.manager.term_source = endInput;
    input.manager.next_input_byte = nullptr;
    input.manager.bytes_in_buffer = 0;
    cinfo_.src = &input.manager;
    if (saveExif_) jpeg_save_markers(&cinfo_, JPEG_APP0 + 1, 0xFFFF);
    if (saveProfile_) jpeg_save_markers(&cinfo_, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&cinfo_, TRUE);
    return TK_SUCCESS;
}

// libjpeg scales by M/8 inside the inverse DCT, so a reduced picture costs
// a fraction of a full decode. The smallest M whose output still covers the
// size asked for, times the request's margin, is taken; the caller resizes
// the rest of the way.
void JpegDecoder::chooseReduction(const DecodeRequest &request) {
    if (request.reduceToWidth <= 0 && request.reduceToHeight <= 0) return;
    const uint64_t width = cinfo_.image_width, height = cinfo_.image_height;
    const uint64_t margin = uint64_t(std::max(request.reduceMargin, 1));
    const uint64_t wantWidth = margin * uint64_t(std::max(request.reduceToWidth, 1));
    const uint64_t wantHeight = margin * uint64_t(std::max(request.reduceToHeight, 1));
    for (unsigned eighths = 1; eighths < 8; ++eighths) {
        const uint64_t outWidth = (width * eighths + 7) / 8;
        const uint64_t outHeight = (height * eighths + 7) / 8;
        if (outWidth >= wantWidth && outHeight >= wantHeight) {
            cinfo_.scale_num = eighths;
            cinfo_.scale_denom = 8;
            return;
        }
    }
}

void JpegDecoder::describe(const OutputPlan &plan, ImageInfo *info) const {
    *info = ImageInfo{};
    info->format = TK_FMT_JPEG;
    info->width = int32_t(cinfo_.image_width);
    info->height = int32_t(cinfo_.image_height);
    info->bitsPerPixel = plan.bitsPerPixel;
    info->order = plan.order;
    info->frameCount = 1;
    info->compression = compressionText(cinfo_);
    if (cinfo_.saw_JFIF_marker) {
        info->xResolution = densityToDpi(cinfo_.X_density, cinfo_.density_unit);
        info->yResolution = densityToDpi(cinfo_.Y_density, cinfo_.density_unit);
    }
}

int JpegDecoder::statusAfterError() const {
    switch (error_.manager.msg_code) {
        case JERR_OUT_OF_MEMORY:
        case JERR_NO_BACKING_STORE:  // libjpeg's memory would pass the budget
        case JERR_IMAGE_TOO_BIG:
        case JERR_WIDTH_OVERFLOW:
            return TK_ERR_NO_MEMORY;
        // Kinds of JPEG that libjpeg-turbo does not decode: lossless and
        // hierarchical frames, 12-bit samples, codings left out of the build.
        case JERR_SOF_UNSUPPORTED:
        case JERR_BAD_PRECISION:
        case JERR_NOT_COMPILED:
        case JERR_ARITH_NOTIMPL:
        case JERR_CONVERSION_NOTIMPL:
            return TK_ERR_FILE_FORMAT;
        default:
            break;
    }
    // Any other error after the data ran out comes from libjpeg meeting the
    // end marker it puts in place of the missing bytes.
    if (error_.endedEarly && !error_.tooManyScans) return TK_ERR_INCOMPLETE;
    return TK_ERR_FILE_CORRUPT;
}

int JpegDecoder::readHeader(const DecodeRequest &request, ImageInfo *info) {
    if (setjmp(error_.jump)) return statusAfterError();
    start();
    OutputPlan plan;
    if (!planOutput(cinfo_, request.order, &plan)) return TK_ERR_FILE_FORMAT;
    describe(plan, info);
    return TK_SUCCESS;
}

int JpegDecoder::readExif(std::vector<uint8_t> *exif) {
    // A file that breaks off after its Exif segment, before its first
    // scan, still hands over the block its segments held.
    if (setjmp(error_.jump)) return takeSavedExif(exif) ? TK_SUCCESS : statusAfterError();
    saveExif_ = true;
    start();
    takeSavedExif(exif);
    return TK_SUCCESS;
}

bool JpegDecoder::takeSavedExif(std::vector<uint8_t> *exif) const {
    if (!created_) return false;
    for (jpeg_saved_marker_ptr marker = cinfo_.marker_list; marker; marker = marker->next) {
        if (marker->marker != JPEG_APP0 + 1 ||
            !startsWithExifHeader(marker->data, marker->data_length))
            continue;
        takeExifBlock(marker->data + kExifHeaderSize, marker->data_length - kExifHeaderSize,
                      ExifFit::Whole, exif);
        return true;
    }
    return false;
}

int JpegDecoder::readIccProfile(std::vector<uint8_t> *profile) {
    if (setjmp(error_.jump)) {
        takeSavedProfile(profile);
        return profile->empty() ? statusAfterError() : TK_SUCCESS;
    }
    saveProfile_ = true;
    start();
    takeSavedProfile(profile);
    return TK_SUCCESS;
}

// A profile too large for one segment is cut into chunks, each in an APP2
// segment that begins "ICC_PROFILE\0", then its sequence number (from 1)
// and the count of chunks. They are joined in sequence order, and only when
// every chunk is there once and every one names the same count.
void JpegDecoder::takeSavedProfile(std::vector<uint8_t> *profile) const {
    profile->clear();
    if (!created_) return;
    static constexpr uint8_t kSignature[12] = {'I', 'C', 'C', '_', 'P', 'R',
                                               'O', 'F', 'I', 'L', 'E', 0};
    constexpr size_t kChunkHeader = sizeof(kSignature) + 2;
    const uint8_t *chunks[256] = {};
    size_t sizes[256] = {};
    unsigned count = 0;
    size_t total = 0;
    for (jpeg_saved_marker_ptr marker = cinfo_.marker_list; marker; marker = marker->next) {
        if (marker->marker != JPEG_APP0 + 2 || marker->data_length < kChunkHeader ||
            std::memcmp(marker->data, kSignature, sizeof(kSignature)) != 0)
            continue;
        const unsigned sequence = marker->data[12], chunkCount = marker->data[13];
        if (chunkCount == 0 || sequence == 0 || sequence > chunkCount) return;
        if (count != 0 && chunkCount != count) return;
        if (chunks[sequence]) return;
        count = chunkCount;
        chunks[sequence] = marker->data + kChunkHeader;
        sizes[sequence] = marker->data_length - kChunkHeader;
        total += sizes[sequence];
        if (total > kMaxIccProfileBytes) return;
    }
    for (unsigned i = 1; i <= count; ++i)
        if (!chunks[i]) return;
    std::vector<uint8_t> joined;
    joined.reserve(total);
    for (unsigned i = 1; i <= count; ++i)
        joined.insert(joined.end(), chunks[i], chunks[i] + sizes[i]);
    takeIccProfile(joined.data(), joined.size(), profile);
}

// Calls nothing of libjpeg's that may fail, so no error jump crosses it.
void JpegDecoder::convertInksThroughProfile(const OutputPlan &plan) {
    std::vector<uint8_t> profile;
    takeSavedProfile(&profile);
    inksToSrgb_ =
        CmykToSrgb::throughProfile(profile, cinfo_.saw_Adobe_marker, plan.order == TK_ORDER_RGB);
}

// True when every row was delivered.
bool JpegDecoder::readRows(const OutputPlan &plan, BitmapSink &sink) {
    const uint32_t height = cinfo_.output_height;
    // Multi-scan files are read whole while the decompressor starts; when
    // their data ran out, what was read is still turned into every row.
    // A single-scan file is read as its rows are made, so once its data runs
    // out the bands still to come would be filler: they stay blank.
    const bool readWhole = error_.endedEarly || jpeg_input_complete(&cinfo_);
    JSAMPARRAY scratch = nullptr;
    if (plan.fromCmyk)
        scratch = (*cinfo_.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo_), JPOOL_IMAGE,
                                              cinfo_.output_width * 4, kRowBatch);
    JSAMPROW rows[kRowBatch];
    while (cinfo_.output_scanline < height) {
        const uint32_t first = cinfo_.output_scanline;
        const uint32_t count = std::min<uint32_t>(kRowBatch, height - first);
        for (uint32_t i = 0; i < count; ++i)
            rows[i] = plan.fromCmyk ? scratch[i] : sink.row(int32_t(first + i));
        const JDIMENSION got = jpeg_read_scanlines(&cinfo_, rows, count);
        if (plan.fromCmyk) {
            for (JDIMENSION i = 0; i < got; ++i) {
                if (inksToSrgb_)
                    inksToSrgb_.convert(scratch[i], sink.row(int32_t(first + i)),
                                        cinfo_.output_width);
                else
                    cmykRowToColor(scratch[i], sink.row(int32_t(first + i)), cinfo_.output_width,
                                   cinfo_.saw_Adobe_marker, plan.order == TK_ORDER_RGB);
            }
        }
        if (got == 0) break;
        if (error_.endedEarly && !readWhole && cinfo_.output_scanline >= error_.rowsAtEnd) break;
    }
    return cinfo_.output_scanline == height;
}

int JpegDecoder::decode(const DecodeRequest &request, BitmapSink &sink, ImageInfo *info) {
    if (setjmp(error_.jump)) return statusAfterError();
    // A picture wanted as shown may be CMYK, whose colours its profile gives.
    saveProfile_ = request.asShown;
    start();
    OutputPlan plan;
    if (!planOutput(cinfo_, request.order, &plan)) return TK_ERR_FILE_FORMAT;
    describe(plan, info);
    if (plan.fromCmyk && request.asShown) convertInksThroughProfile(plan);
    cinfo_.out_color_space = plan.colorSpace;
    cinfo_.dct_method = JDCT_ISLOW;
    chooseReduction(request);
    jpeg_calc_output_dimensions(&cinfo_);
    // The output's size, and with it the memory libjpeg will work in, are
    // checked before libjpeg or the sink allocates anything of the
    // picture's size.
    const int32_t width = int32_t(cinfo_.output_width), height = int32_t(cinfo_.output_height);
    if (int status = sink.checkPicture(width, height, plan.bitsPerPixel); status != TK_SUCCESS)
        return status;
    if (int status = sink.setWorkingMemory(workingMemory(cinfo_, plan)); status != TK_SUCCESS)
        return status;
    if (int status = sink.checkPicture(width, height, plan.bitsPerPixel); status != TK_SUCCESS)
        return status;
    // libjpeg holds its own allocations to what the picture leaves of the
    // budget; past it, it stops with an error instead of allocating.
    cinfo_.mem->max_memory_to_use = long(
        std::min<uint64_t>(sink.spareBeside(width, height, plan.bitsPerPixel), uint64_t(LONG_MAX)));

    jpeg_start_decompress(&cinfo_);
    const int allocated = sink.allocate(int32_t(cinfo_.output_width), int32_t(cinfo_.output_height),
                                        plan.bitsPerPixel, plan.order);
    if (allocated != TK_SUCCESS) return allocated;
    const bool complete = readRows(plan, sink);
    // The rest of the file (trailing markers up to the end marker) is not
    // needed once every row is out, so jpeg_finish_decompress is not called;
    // the destructor releases everything.
    return complete && !error_.endedEarly ? TK_SUCCESS : TK_ERR_INCOMPLETE;
}

// Files are told by the first bytes the registry knows them by.
constexpr auto sniff = &startsLikeJpeg;

bool sniffSource(Source &source) { return sniff(source.prefix(3)); }

int readInfo(Source &source, const DecodeRequest &request, ImageInfo *info) {
    if (!info || !sniffSource(source)) return TK_ERR_FILE_FORMAT;
    JpegDecoder decoder(source);
    return decoder.readHeader(request, info);
}

// Where the last marker before `end` starts. Inside entropy-coded data a
// 0xFF byte is always followed by 0x00 or a restart code, so the last 0xFF
// that is followed by anything else starts the last marker segment. The
// bytes are looked at backwards from the end, a chunk at a time; 0 when
// there is no such marker.
uint64_t lastMarkerBefore(Source &source, uint64_t end) {
    std::vector<uint8_t> chunk(kInputChunk + 1);
    uint64_t stop = end;
    while (stop > 3) {
        const uint64_t start = stop > kInputChunk ? stop - kInputChunk : 0;
        const size_t length = size_t(stop - start);
        if (!source.readExact(start, chunk.data(), length)) return 0;
        for (size_t i = length - 1; i > 0; --i) {
            const uint64_t at = start + i;
            const uint8_t code = chunk[i];
            if (at <= 2) return 0;
            if (chunk[i - 1] == 0xFF && code != 0x00 && code != 0xFF &&
                (code < 0xD0 || code > 0xD7))
                return at - 1;
        }
        // The chunk's first byte may be the second of a marker.
        stop = start + 1;
        if (start == 0) break;
    }
    return 0;
}

int load(Source &source, const DecodeRequest &request, BitmapSink &sink, ImageInfo *info) {
    if (!info || !sniffSource(source)) return TK_ERR_FILE_FORMAT;
    int status;
    uint64_t endedAt = 0;
    {
        JpegDecoder decoder(source);
        status = decoder.decode(request, sink, info);
        endedAt = decoder.endedAt();
    }
    if (status != TK_ERR_INCOMPLETE || sink.pixels()) return status;
    // A multi-scan file is read whole before its first row comes out. When it
    // ends inside a marker segment between scans, libjpeg reads the stand-in
    // end marker as part of that segment and fails, and the complete scans
    // before it are lost with it. Read again without the broken segment: the
    // picture those scans make is what the file holds so far.
    const uint64_t complete = lastMarkerBefore(source, endedAt);
    if (complete <= 2) return status;
    ImageInfo again;
    JpegDecoder decoder(source, complete);
    const int retried = decoder.decode(request, sink, &again);
    if (retried != TK_SUCCESS && retried != TK_ERR_INCOMPLETE) return status;
    *info = again;
    return TK_ERR_INCOMPLETE;
}

int readExif(Source &source, std::vector<uint8_t> *exif) {
    if (!exif) return TK_ERR_INVALID_PARAM;
    exif->clear();
    if (!sniffSource(source)) return TK_ERR_FILE_FORMAT;
    JpegDecoder decoder(source);
    return decoder.readExif(exif);
}

int readIccProfile(Source &source, std::vector<uint8_t> *profile) {
    if (!profile) return TK_ERR_INVALID_PARAM;
    profile->clear();
    if (!sniffSource(source)) return TK_ERR_FILE_FORMAT;
    JpegDecoder decoder(source);
    return decoder.readIccProfile(profile);
}

}  // namespace

const Codec kJpegCodec = {
    .format = TK_FMT_JPEG,
    .readDepths = {8, 24},
    .writeDepths = {8, 24},
    .grayWriteDepths = {8},
    .readInfo = readInfo,
    .load = load,
    .save = jpeg::save,
    .readExif = readExif,
    .readIccProfile = readIccProfile,
};

}  // namespace tk
