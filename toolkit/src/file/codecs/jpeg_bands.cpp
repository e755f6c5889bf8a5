// JPEG files written by bands of rows. Each band of whole rows of MCUs is
// encoded apart, on the toolkit's pool of workers, as a file of its own with
// the same settings as a whole picture's (jpeg_writer.cpp) and a restart
// marker before every row of MCUs but its first. A restart starts the
// entropy coder afresh (the DC predictions at zero, the bits padded to a
// byte), as the start of a scan does, so the bands' coded data follow one
// another as the rows of one scan would: the file is the first band's
// headers with the whole picture's height, the bands' data joined by
// restart markers, and the end marker.
//
// The restart markers count 0 to 7 and again over the whole picture; a
// band's own count starts at 0, so its markers are renumbered from its first
// row of MCUs. Within coded data a 0xFF byte is always followed by 0x00
// (byte stuffing) or by a marker, so a 0xFF followed by 0xD0..0xD7 is a
// restart marker and nothing else. The coefficients are those of the whole
// picture's file, so the picture decodes to the same pixels.
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <new>

#include "file/codecs/jpeg_writer.h"
#include "file/codecs/quality_factor.h"
#include "kernel/work_pool.h"

namespace tk::jpeg {

namespace {

constexpr uint8_t kMarker = 0xFF;
constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kEndOfImage = 0xD9;
constexpr uint8_t kStartOfScan = 0xDA;
constexpr uint8_t kBaselineFrame = 0xC0;
constexpr uint8_t kExtendedFrame = 0xC1;
constexpr uint8_t kFirstRestart = 0xD0;
constexpr int32_t kRestartNumbers = 8;

// A band holds at least this many bytes of rows, so that the encoder started
// for it and the headers it writes are small beside its work.
constexpr size_t kFewestBandBytes = size_t(256) << 10;
// Bands per core: more, smaller bands even out the cores' work.
constexpr size_t kBandsPerCore = 4;

// Where the parts of a band's file are: its headers end where the coded
// data of its scan begin, which end at the end marker.
struct BandLayout {
    size_t dataStart = 0;
    size_t dataEnd = 0;
    size_t heightAt = 0;  // the frame header's two bytes of height
};

bool layoutOf(const std::vector<uint8_t> &file, BandLayout *layout) {
    const size_t n = file.size();
    if (n < 4 || file[0] != kMarker || file[1] != kStartOfImage) return false;
    if (file[n - 2] != kMarker || file[n - 1] != kEndOfImage) return false;
    size_t at = 2, heightAt = 0;
    while (at + 4 <= n) {
        if (file[at] != kMarker) return false;
        const uint8_t code = file[at + 1];
        const size_t length = size_t(file[at + 2]) << 8 | file[at + 3];
        if (length < 2 || at + 2 + length > n - 2) return false;
        if (code == kBaselineFrame || code == kExtendedFrame) {
            if (length < 7) return false;
            heightAt = at + 5;  // after the length and the sample precision
        }
        at += 2 + length;
        if (code == kStartOfScan) {
            if (heightAt == 0) return false;
            *layout = {at, n - 2, heightAt};
            return true;
        }
    }
    return false;
}

struct Band {
    const uint8_t *const *rows = nullptr;
    int32_t count = 0;
    int32_t firstMcuRow = 0;  // in the whole picture
    int status = TK_SUCCESS;
    std::vector<uint8_t> file;
};

const uint8_t *rowOfBand(const void *context, int32_t y) {
    return static_cast<const Band *>(context)->rows[y];
}

class JpegBands final : public RowEncoder {
public:
    JpegBands(const RowPicture &picture, int32_t mcuHeight)
        : picture_(picture), mcuHeight_(mcuHeight) {}

    int32_t rowsPerUnit() const override { return mcuHeight_; }
    int32_t fewestRows() const override { return mcuHeight_; }
    int encode(const uint8_t *const *rows, const uint8_t *above, int32_t first, int32_t count,
               std::vector<uint8_t> &out) override;
    int finish(std::vector<uint8_t> &out) override;

private:
    void encodeBand(Band &band) const;
    int append(Band &band, bool opensFile, std::vector<uint8_t> &out) const;

    const RowPicture picture_;
    const int32_t mcuHeight_;  // rows of one row of MCUs
};

void JpegBands::encodeBand(Band &band) const {
    struct_TK_Bitmap record{};
    record.uStructSize = sizeof(record);
    record.Width = picture_.width;
    record.Height = band.count;
    record.BitsPerPixel = 24;
    record.Order = TK_ORDER_BGR;
    const EncodeSource source{&record, &rowOfBand, &band, nullptr, nullptr};
    band.status =
        saveWithRowRestarts(source, picture_.qualityFactor, picture_.formatCode, band.file);
}

// The band's coded data after the marker that joins it to the band above
// (or, for the picture's first band, after its headers), its restart
// markers renumbered in the whole picture's count.
int JpegBands::append(Band &band, bool opensFile, std::vector<uint8_t> &out) const {
    BandLayout layout;
    if (!layoutOf(band.file, &layout)) return TK_FAILURE;
    const uint8_t *file = band.file.data();
    const size_t start = out.size();
    try {
        if (opensFile) {
            out.insert(out.end(), file, file + layout.dataStart);
            out[start + layout.heightAt] = uint8_t(picture_.height >> 8);
            out[start + layout.heightAt + 1] = uint8_t(picture_.height);
        } else {
            const int32_t number = (band.firstMcuRow - 1) % kRestartNumbers;
            out.push_back(kMarker);
            out.push_back(uint8_t(kFirstRestart + number));
        }
        out.insert(out.end(), file + layout.dataStart, file + layout.dataEnd);
    } catch (const std::bad_alloc &) {
        return TK_ERR_NO_MEMORY;
    }
    const size_t dataAt = out.size() - (layout.dataEnd - layout.dataStart);
    for (size_t i = dataAt; i + 1 < out.size(); ++i) {
        if (out[i] != kMarker) continue;
        const uint8_t next = out[i + 1];
        if ((next & 0xF8) == kFirstRestart)
            out[i + 1] = uint8_t(kFirstRestart +
                                 (next - kFirstRestart + band.firstMcuRow) % kRestartNumbers);
        ++i;  // past the stuffed zero or the marker's code
    }
    std::vector<uint8_t>().swap(band.file);
    return TK_SUCCESS;
}

int JpegBands::encode(const uint8_t *const *rows, const uint8_t * /*above*/, int32_t first,
                      int32_t count, std::vector<uint8_t> &out) {
    if (count <= 0 || first % mcuHeight_ != 0) return TK_ERR_INVALID_PARAM;
    const size_t mcuRows = size_t((count + mcuHeight_ - 1) / mcuHeight_);
    const size_t mcuRowBytes = size_t(picture_.width) * 3 * size_t(mcuHeight_);
    const size_t pieces = WorkPool::shared().parallelism() * kBandsPerCore;
    const size_t fewest = (kFewestBandBytes + mcuRowBytes - 1) / mcuRowBytes;
    const size_t perBand = std::min(mcuRows, std::max((mcuRows + pieces - 1) / pieces, fewest));
    std::vector<Band> bands;
    try {
        bands.resize((mcuRows + perBand - 1) / perBand);
    } catch (const std::bad_alloc &) {
        return TK_ERR_NO_MEMORY;
    }
    for (size_t i = 0; i < bands.size(); ++i) {
        const int32_t firstRow = int32_t(i * perBand) * mcuHeight_;
        bands[i].rows = rows + firstRow;
        bands[i].count = std::min(int32_t(perBand) * mcuHeight_, count - firstRow);
        bands[i].firstMcuRow = (first + firstRow) / mcuHeight_;
    }
    // A call of one band is encoded on the caller's thread alone.
    auto encodeOne = [&](size_t i) { encodeBand(bands[i]); };
    if (bands.size() == 1)
        encodeOne(0);
    else
        WorkPool::shared().forEach(bands.size(), encodeOne);
    for (size_t i = 0; i < bands.size(); ++i) {
        if (bands[i].status != TK_SUCCESS) return bands[i].status;
        const int status = append(bands[i], first == 0 && i == 0, out);
        if (status != TK_SUCCESS) return status;
    }
    return TK_SUCCESS;
}

int JpegBands::finish(std::vector<uint8_t> &out) {
    try {
        out.push_back(kMarker);
        out.push_back(kEndOfImage);
    } catch (const std::bad_alloc &) {
        return TK_ERR_NO_MEMORY;
    }
    return TK_SUCCESS;
}

}  // namespace

int openRows(const RowPicture &picture, std::unique_ptr<RowEncoder> *encoder) {
    if (picture.width <= 0 || picture.height <= 0) return TK_ERR_INVALID_PARAM;
    // The frame header holds 16-bit sides, and libjpeg takes no more than this.
    if (picture.width > JPEG_MAX_DIMENSION || picture.height > JPEG_MAX_DIMENSION)
        return TK_ERR_NO_MEMORY;
    int32_t percent = 0;
    if (!qualityPercent(picture.qualityFactor, 0, &percent)) return TK_ERR_INVALID_PARAM;
    const ChromaSubsampling chroma = jpegSubsampling(picture.formatCode);
    try {
        encoder->reset(new JpegBands(picture, 8 * chroma.down));
    } catch (const std::bad_alloc &) {
        return TK_ERR_NO_MEMORY;
    }
    return TK_SUCCESS;
}

}  // namespace tk::jpeg
