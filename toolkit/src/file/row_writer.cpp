// The row writer. A format with a row encoder (codec.h: JPEG, PNG) is
// encoded band by band as the rows come, into the temporary file that
// replaces the target at finish(), so memory holds a copy of the band in
// flight and the few rows kept between calls, never the picture. Other
// formats are held in one bitmap and saved at finish() as saveFile saves
// them.
//
// Rows reach the encoder in whole units (a JPEG file's rows of MCUs); the
// rows of a call beyond the last whole unit, or too few to be worth a band,
// are copied and kept until the next call, so that the caller may reuse its
// memory when write() returns. The row above each band is kept too, for the
// encoders whose rows depend on the one above (PNG's filters).
//
// Every band but the last is copied and encoded on the writer's own thread
// (band_in_flight.h) while the caller makes the next rows; the last is
// encoded on the caller's thread, so a picture written in one call (a tile)
// starts no thread.
#include <cstring>
#include <new>
#include <vector>

#include "atomic_file.h"
#include "file/band_in_flight.h"
#include "file/codecs/codec.h"
#include "file/file_operations.h"
#include "kernel/bitmap_store.h"
#include "toolkit_records.h"
#include "toolkit_row_writer.h"
#include "win_kernel.h"

struct TkRowWriter::State {
    int status = TK_SUCCESS;
    bool finished = false;
    int finishStatus = TK_SUCCESS;
    std::vector<unsigned short> path;  // with its terminating zero
    int32_t format = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t qualityFactor = 0;
    size_t rowBytes = 0;
    int32_t rowsTaken = 0;    // rows given by write() so far
    int32_t rowsEncoded = 0;  // of those, the rows encoded

    // Formats encoded as the rows come.
    std::unique_ptr<tk::RowEncoder> encoder;
    AtomicFile file;
    std::vector<uint8_t> kept;  // the rows taken but not yet encoded
    int32_t keptRows = 0;
    std::vector<uint8_t> above;  // the last row encoded
    std::vector<const uint8_t *> band;
    std::vector<uint8_t> out;  // the file's next bytes
    // Made after the encoder and the file, which it uses, and gone before.
    std::unique_ptr<tk::BandInFlight> inFlight;

    // Formats held whole.
    struct_TK_Bitmap picture{};

    ~State() { tk::release(&picture); }

    int open(const unsigned short *target);
    int take(const uint8_t *rows, ptrdiff_t stride, int32_t count);
    int hold(const uint8_t *rows, ptrdiff_t stride, int32_t count);
    int saveHeld();
    // The writer is done with: the first failure stays.
    int fail(int reason) {
        if (status == TK_SUCCESS) status = reason;
        inFlight.reset();
        encoder.reset();
        file.abort();
        std::vector<uint8_t>().swap(kept);
        tk::release(&picture);
        return status;
    }
};

int TkRowWriter::State::open(const unsigned short *target) {
    if (!target) return TK_ERR_INVALID_PARAM;
    if (width < 1 || height < 1) return TK_ERR_INVALID_PARAM;
    const tk::Format *entry = tk::formatForCode(format);
    if (!entry) return TK_ERR_FILE_FORMAT;
    // A format the toolkit reads only is refused as a save in it is.
    if (!entry->writes) return TK_ERR_BPP;
    const tk::Codec *codec = tk::codecForFormat(format);
    if (!codec) return TK_ERR_FILE_FORMAT;
    rowBytes = size_t(width) * 3;
    try {
        path.assign(target, target + wcslen16(target) + 1);
    } catch (const std::bad_alloc &) {
        return TK_ERR_NO_MEMORY;
    }

    if (!codec->openRows) {
        // Held whole: the bitmap is checked against the picture limits
        // before it is allocated.
        return tk::allocate(&picture, width, height, 24, TK_ORDER_BGR, TK_TOP_LEFT, nullptr, 0);
    }
    const tk::RowPicture shape{width, height, qualityFactor, format};
    int opened = codec->openRows(shape, &encoder);
    if (opened != TK_SUCCESS) return opened;
    if (!file.open(reinterpret_cast<const WCHAR *>(path.data()))) return TK_ERR_FILE_OPEN;
    inFlight.reset(new (std::nothrow) tk::BandInFlight(*encoder, file));
    return inFlight ? TK_SUCCESS : TK_ERR_NO_MEMORY;
}

int TkRowWriter::State::hold(const uint8_t *rows, ptrdiff_t stride, int32_t count) {
    tk::MemoryRef memory = tk::resolve(&picture);
    if (!memory) return TK_FAILURE;
    for (int32_t i = 0; i < count; ++i)
        std::memcpy(tk::displayRow(&picture, memory, rowsTaken + i), rows + ptrdiff_t(i) * stride,
                    rowBytes);
    rowsTaken += count;
    return TK_SUCCESS;
}

int TkRowWriter::State::take(const uint8_t *rows, ptrdiff_t stride, int32_t count) {
    const bool ends = rowsTaken + count == height;
    const int32_t available = keptRows + count;
    if (!ends && available < encoder->fewestRows()) {
        // Too few for a band: kept with the others.
        try {
            kept.resize(size_t(available) * rowBytes);
        } catch (const std::bad_alloc &) {
            return TK_ERR_NO_MEMORY;
        }
        for (int32_t i = 0; i < count; ++i)
            std::memcpy(kept.data() + size_t(keptRows + i) * rowBytes, rows + ptrdiff_t(i) * stride,
                        rowBytes);
        keptRows = available;
        rowsTaken += count;
        return TK_SUCCESS;
    }

    const int32_t unit = encoder->rowsPerUnit();
    const int32_t encoded = ends ? available : available / unit * unit;
    try {
        band.resize(size_t(available));
        if (above.empty()) above.resize(rowBytes);
    } catch (const std::bad_alloc &) {
        return TK_ERR_NO_MEMORY;
    }
    for (int32_t i = 0; i < keptRows; ++i) band[size_t(i)] = kept.data() + size_t(i) * rowBytes;
    for (int32_t i = 0; i < count; ++i) band[size_t(keptRows + i)] = rows + ptrdiff_t(i) * stride;

    const uint8_t *rowAbove = rowsEncoded > 0 ? above.data() : nullptr;
    int status = TK_SUCCESS;
    if (ends) {
        status = inFlight->wait();
        if (status == TK_SUCCESS)
            status =
                tk::encodeRows(*encoder, file, band.data(), rowAbove, rowsEncoded, encoded, out);
    } else {
        status = inFlight->start(band.data(), rowAbove, rowsEncoded, encoded, rowBytes);
    }
    if (status != TK_SUCCESS) return status;
    std::memcpy(above.data(), band[size_t(encoded) - 1], rowBytes);

    // The rows past the last whole unit wait for the next call; they come
    // from this call's rows, or from the kept ones, which are copied first.
    const int32_t left = available - encoded;
    std::vector<uint8_t> remaining;
    try {
        remaining.resize(size_t(left) * rowBytes);
    } catch (const std::bad_alloc &) {
        return TK_ERR_NO_MEMORY;
    }
    for (int32_t i = 0; i < left; ++i)
        std::memcpy(remaining.data() + size_t(i) * rowBytes, band[size_t(encoded + i)], rowBytes);
    kept.swap(remaining);
    keptRows = left;
    rowsEncoded += encoded;
    rowsTaken += count;
    return TK_SUCCESS;
}

int TkRowWriter::State::saveHeld() {
    unsigned short *target = path.data();
    int saved = tk::saveFile(target, &picture, format, 0, qualityFactor, nullptr);
    // A format that holds no 24-bit colour (GIF) takes the picture at 8 bits,
    // its colours chosen for it.
    if (saved == TK_ERR_BPP)
        saved = tk::saveFile(target, &picture, format, 8, qualityFactor, nullptr);
    return saved;
}

TkRowWriter::TkRowWriter(const unsigned short *path, int32_t format, int32_t width, int32_t height,
                         int32_t qualityFactor)
    : state_(new (std::nothrow) State) {
    if (!state_) return;
    State &s = *state_;
    s.format = format;
    s.width = width;
    s.height = height;
    s.qualityFactor = qualityFactor;
    const int opened = s.open(path);
    if (opened != TK_SUCCESS) s.fail(opened);
}

TkRowWriter::~TkRowWriter() = default;

int TkRowWriter::status() const { return state_ ? state_->status : TK_ERR_NO_MEMORY; }

bool TkRowWriter::streams() const { return state_ && state_->encoder; }

int TkRowWriter::write(const uint8_t *rows, ptrdiff_t stride, int32_t count) {
    if (!state_) return TK_ERR_NO_MEMORY;
    State &s = *state_;
    if (s.status != TK_SUCCESS) return s.status;
    // Arguments that are wrong are refused without taking anything; the
    // picture may still be written.
    if (s.finished || !rows || count < 1) return TK_ERR_INVALID_PARAM;
    const size_t reach = size_t(stride < 0 ? -stride : stride);
    if (count > 1 && reach < s.rowBytes) return TK_ERR_INVALID_PARAM;
    if (count > s.height - s.rowsTaken) return TK_ERR_INVALID_PARAM;
    const int status = s.encoder ? s.take(rows, stride, count) : s.hold(rows, stride, count);
    return status == TK_SUCCESS ? status : s.fail(status);
}

int TkRowWriter::finish() {
    if (!state_) return TK_ERR_NO_MEMORY;
    State &s = *state_;
    if (s.finished) return s.finishStatus;
    s.finished = true;
    if (s.status != TK_SUCCESS) return s.finishStatus = s.status;
    // A picture without all its rows is not a picture: nothing is written.
    if (s.rowsTaken < s.height) return s.finishStatus = s.fail(TK_ERR_INCOMPLETE);
    int status = TK_SUCCESS;
    if (s.encoder) {
        s.out.clear();
        status = s.inFlight->wait();
        if (status == TK_SUCCESS) status = s.encoder->finish(s.out);
        if (status == TK_SUCCESS && !s.file.write(s.out.data(), s.out.size()))
            status = TK_ERR_FILE_WRITE;
        if (status == TK_SUCCESS && !s.file.commit()) status = TK_ERR_FILE_WRITE;
    } else {
        status = s.saveHeld();
    }
    if (status != TK_SUCCESS) return s.finishStatus = s.fail(status);
    s.inFlight.reset();
    s.encoder.reset();
    tk::release(&s.picture);
    return s.finishStatus = TK_SUCCESS;
}
