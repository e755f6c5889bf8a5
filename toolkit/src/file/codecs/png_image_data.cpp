#include "file/codecs/png_image_data.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "kernel/work_pool.h"
#include "toolkit_records.h"

namespace tk::png {

namespace {

// zlib's level 6 with the strategy meant for filtered rows: the files come
// out a little smaller than the usual default's and are made faster.
constexpr int kLevel = 6;
constexpr int kStrategy = Z_FILTERED;
constexpr int kWindowBits = 15;
constexpr int kMemoryLevel = 8;

// A band holds at least this many bytes of rows (smaller pictures are one
// band, compressed on the caller's thread; bands that take every core are
// evened out over the cores, which may halve them) and at most the larger
// one, so that its compressed bytes always fit one chunk.
constexpr size_t kMinBandBytes = size_t(1) << 20;
constexpr size_t kMaxBandBytes = size_t(256) << 20;
// Bands per core: more, smaller bands even out the cores' work.
constexpr size_t kBandsPerCore = 3;

enum Filter : uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

inline uint8_t paeth(uint8_t a, uint8_t b, uint8_t c) {
    const int p = int(b) - int(c);  // p - a
    const int q = int(a) - int(c);  // p - b
    const int pa = p < 0 ? -p : p;
    const int pb = q < 0 ? -q : q;
    const int pc = p + q < 0 ? -(p + q) : p + q;
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// The filtered bytes are read as signed; the smallest sum of their sizes
// picks the filter (the usual heuristic: it favours runs of small values).
inline uint32_t cost(uint8_t v) { return v < 128 ? v : 256u - v; }

// Writes the row filtered with `filter` into out (rowBytes bytes) and returns
// its cost.
uint32_t filterRow(Filter filter, const uint8_t *row, const uint8_t *prior, size_t rowBytes,
                   size_t bpp, uint8_t *out) {
    uint32_t sum = 0;
    size_t i = 0;
    switch (filter) {
        case kNone:
            std::memcpy(out, row, rowBytes);
            for (; i < rowBytes; ++i) sum += cost(row[i]);
            break;
        case kSub:
            for (; i < bpp && i < rowBytes; ++i) sum += cost(out[i] = row[i]);
            for (; i < rowBytes; ++i) sum += cost(out[i] = uint8_t(row[i] - row[i - bpp]));
            break;
        case kUp:
            for (; i < rowBytes; ++i) sum += cost(out[i] = uint8_t(row[i] - prior[i]));
            break;
        case kAverage:
            for (; i < bpp && i < rowBytes; ++i)
                sum += cost(out[i] = uint8_t(row[i] - prior[i] / 2));
            for (; i < rowBytes; ++i)
                sum += cost(out[i] = uint8_t(row[i] - (unsigned(row[i - bpp]) + prior[i]) / 2));
            break;
        case kPaeth:
            for (; i < bpp && i < rowBytes; ++i) sum += cost(out[i] = uint8_t(row[i] - prior[i]));
            for (; i < rowBytes; ++i)
                sum +=
                    cost(out[i] = uint8_t(row[i] - paeth(row[i - bpp], prior[i], prior[i - bpp])));
            break;
    }
    return sum;
}

// Scratch rows of one band's worker.
struct RowBuffers {
    std::vector<uint8_t> prior, current;
    std::vector<uint8_t> candidates[5];  // each a filter byte and the filtered row
};

// The filtered line of row y (filter byte first) in one of the candidates.
const std::vector<uint8_t> &filteredLine(const ImageDataShape &shape, RowBuffers &rows) {
    const size_t n = shape.rowBytes;
    if (!shape.adaptive) {
        rows.candidates[0][0] = kNone;
        std::memcpy(rows.candidates[0].data() + 1, rows.current.data(), n);
        return rows.candidates[0];
    }
    uint32_t best = UINT32_MAX;
    int chosen = 0;
    for (int f = kNone; f <= kPaeth; ++f) {
        std::vector<uint8_t> &line = rows.candidates[f];
        line[0] = uint8_t(f);
        const uint32_t sum = filterRow(Filter(f), rows.current.data(), rows.prior.data(), n,
                                       shape.pixelBytes, line.data() + 1);
        if (sum < best) {
            best = sum;
            chosen = f;
        }
    }
    return rows.candidates[chosen];
}

struct BandWork {
    int32_t first = 0;
    int32_t count = 0;
    bool last = false;
    uLong adler = 1;      // Adler-32 of the band's filtered bytes
    size_t rawBytes = 0;  // filtered bytes in the band
    int status = TK_SUCCESS;
    CompressedBand result;
};

// The band's compressed bytes, grown when deflate needs more room than the
// first guess gave it.
class BandOutput {
public:
    explicit BandOutput(CompressedBand &result) : result_(result) {}
    bool reserve(size_t capacity) {
        auto *grown = static_cast<uint8_t *>(std::realloc(result_.bytes.get(), capacity));
        if (!grown) return false;
        result_.bytes.release();
        result_.bytes.reset(grown);
        capacity_ = capacity;
        return true;
    }
    // Runs deflate over the stream's input with the flush mode until it is
    // all taken in (and, for a flush, all given out). False when out of memory
    // or when zlib fails.
    bool deflateAll(z_stream &stream, int flush) {
        for (;;) {
            if (result_.size == capacity_ && !reserve(capacity_ * 2)) return false;
            stream.next_out = result_.bytes.get() + result_.size;
            stream.avail_out = uInt(std::min<size_t>(capacity_ - result_.size, UINT32_MAX));
            const uInt room = stream.avail_out;
            const int code = deflate(&stream, flush);
            result_.size += room - stream.avail_out;
            if (code == Z_STREAM_END) return true;
            if (code != Z_OK && code != Z_BUF_ERROR) return false;
            // Done once the input is taken and zlib left room to spare.
            if (stream.avail_in == 0 && stream.avail_out > 0) return true;
        }
    }

private:
    CompressedBand &result_;
    size_t capacity_ = 0;
};

struct Deflater {
    z_stream stream{};
    bool open = false;
    ~Deflater() {
        if (open) deflateEnd(&stream);
    }
};

int compressBand(const ImageDataShape &shape, BandWork &band) {
    RowBuffers rows;
    try {
        rows.prior.assign(shape.rowBytes, 0);
        rows.current.resize(shape.rowBytes);
        for (int f = 0; f < (shape.adaptive ? 5 : 1); ++f)
            rows.candidates[f].resize(shape.rowBytes + 1);
    } catch (const std::bad_alloc &) {
        return TK_ERR_NO_MEMORY;
    }
    // Raw deflate: the zlib header and sum belong to the whole stream.
    Deflater deflater;
    if (deflateInit2(&deflater.stream, kLevel, Z_DEFLATED, -kWindowBits, kMemoryLevel, kStrategy) !=
        Z_OK)
        return TK_ERR_NO_MEMORY;
    deflater.open = true;
    z_stream &stream = deflater.stream;
    band.rawBytes = size_t(band.count) * (shape.rowBytes + 1);
    // Room for the worst case: the pages are only touched as far as the
    // compressed data reaches.
    BandOutput output(band.result);
    if (!output.reserve(size_t(deflateBound(&stream, uLong(band.rawBytes))) + 64))
        return TK_ERR_NO_MEMORY;

    // The filters of the band's first row look at the row above it.
    if (band.first > 0) shape.prepare(shape.context, band.first - 1, rows.prior.data());
    for (int32_t y = band.first; y < band.first + band.count; ++y) {
        shape.prepare(shape.context, y, rows.current.data());
        const std::vector<uint8_t> &line = filteredLine(shape, rows);
        band.adler = adler32(band.adler, line.data(), uInt(line.size()));
        stream.next_in = const_cast<Bytef *>(line.data());
        stream.avail_in = uInt(line.size());
        if (!output.deflateAll(stream, Z_NO_FLUSH)) return TK_ERR_NO_MEMORY;
        rows.prior.swap(rows.current);
    }
    if (!output.deflateAll(stream, band.last ? Z_FINISH : Z_SYNC_FLUSH)) return TK_ERR_NO_MEMORY;
    band.result.crc = uint32_t(crc32(0, band.result.bytes.get(), uInt(band.result.size)));
    return TK_SUCCESS;
}

uint8_t zlibLevelFlag(int level) {
    if (level < 2) return 0;
    if (level < 6) return 1;
    return level == 6 ? 2 : 3;
}

}  // namespace

int32_t rowsOfSmallestBand(size_t rowBytes) {
    const size_t rows = kMinBandBytes / (rowBytes + 1);
    return rows < 1 ? 1 : rows > size_t(INT32_MAX) ? INT32_MAX : int32_t(rows);
}

int compressImageData(const ImageDataShape &shape, ImageData *data) {
    if (shape.height <= 0 || shape.rowBytes == 0 || !shape.prepare) return TK_ERR_INVALID_PARAM;
    if (shape.first < 0 || shape.first >= shape.height || shape.count < 0 ||
        shape.count > shape.height - shape.first)
        return TK_ERR_INVALID_PARAM;
    const int32_t end = shape.count == 0 ? shape.height : shape.first + shape.count;
    const size_t lineBytes = shape.rowBytes + 1;
    const size_t totalBytes = lineBytes * size_t(end - shape.first);
    const size_t cores = usableProcessors();

    size_t bandBytes = std::max(kMinBandBytes, totalBytes / (cores * kBandsPerCore) + 1);
    bandBytes = std::min(bandBytes, kMaxBandBytes);
    size_t rowsPerBand = std::max<size_t>(1, bandBytes / lineBytes);
    // Once the bands take every core, as many more as fill the last round
    // of bands as the others: 22 bands on 15 cores would leave 8 idle while
    // the last 7 run.
    const size_t rows = size_t(end - shape.first);
    const size_t bandCount = (rows + rowsPerBand - 1) / rowsPerBand;
    if (bandCount > cores) {
        const size_t rounded = (bandCount + cores - 1) / cores * cores;
        rowsPerBand = std::max<size_t>(1, (rows + rounded - 1) / rounded);
    }
    std::vector<BandWork> bands;
    try {
        for (size_t first = size_t(shape.first); first < size_t(end); first += rowsPerBand) {
            BandWork band;
            band.first = int32_t(first);
            band.count = int32_t(std::min(rowsPerBand, size_t(end) - first));
            bands.push_back(std::move(band));
        }
    } catch (const std::bad_alloc &) {
        return TK_ERR_NO_MEMORY;
    }
    bands.back().last = end == shape.height;

    // Bands run on the library's one pool, the caller's thread among its
    // workers; a picture of one band is compressed on the caller's thread
    // alone and never starts the pool.
    auto compress = [&](size_t i) { bands[i].status = compressBand(shape, bands[i]); };
    if (bands.size() == 1)
        compress(0);
    else
        WorkPool::shared().forEach(bands.size(), compress);

    uLong adler = data->adler;
    for (BandWork &band : bands) {
        if (band.status != TK_SUCCESS) return band.status;
        adler = adler32_combine(adler, band.adler, z_off_t(band.rawBytes));
    }
    const uint8_t cmf = 0x78;  // deflate with a 32 KiB window
    uint8_t flg = uint8_t(zlibLevelFlag(kLevel) << 6);
    flg = uint8_t(flg + 31 - (unsigned(cmf) * 256 + flg) % 31);
    data->adler = uint32_t(adler);
    data->header[0] = cmf;
    data->header[1] = flg;
    for (int i = 0; i < 4; ++i) data->checksum[i] = uint8_t(adler >> (24 - 8 * i));
    try {
        data->bands.clear();
        data->bands.reserve(bands.size());
    } catch (const std::bad_alloc &) {
        return TK_ERR_NO_MEMORY;
    }
    for (BandWork &band : bands) data->bands.push_back(std::move(band.result));
    return TK_SUCCESS;
}

}  // namespace tk::png
