#include "file/codecs/tiff_source.h"

#include <cstdarg>
#include <cstring>
#include <unordered_set>

namespace tk {

namespace {

// libtiff's own buffers (raw strips, tag arrays, the general reader's
// strips) stay below this; larger requests fail as the file's error.
constexpr tmsize_t kMaxLibraryAllocation = tmsize_t(256) << 20;

tmsize_t readSource(thandle_t handle, void *buffer, tmsize_t size) {
    auto *input = static_cast<TiffInput *>(handle);
    if (size <= 0 || input->position >= input->size) return 0;
    const uint64_t available = input->size - input->position;
    const uint64_t count = uint64_t(size) < available ? uint64_t(size) : available;
    const size_t got = input->source->readAt(input->position, buffer, size_t(count));
    input->position += got;
    return tmsize_t(got);
}

tmsize_t refuseWrite(thandle_t, void *, tmsize_t) { return -1; }

toff_t seekSource(thandle_t handle, toff_t offset, int whence) {
    auto *input = static_cast<TiffInput *>(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = input->position;
    else if (whence == SEEK_END)
        base = input->size;
    else if (whence != SEEK_SET)
        return toff_t(-1);
    if (offset > UINT64_MAX - base) return toff_t(-1);
    // Seeking past the end is allowed; reads there return nothing.
    input->position = base + offset;
    return input->position;
}

int closeSource(thandle_t) { return 0; }

toff_t sizeOfSource(thandle_t handle) { return static_cast<TiffInput *>(handle)->size; }

// No mapping: libtiff then reads into buffers of its own and never touches
// the caller's bytes.
int refuseMap(thandle_t, void **, toff_t *) { return 0; }
void noUnmap(thandle_t, void *, toff_t) {}

// Problems come back to the caller as status codes; the text is not shown.
int swallowMessage(TIFF *, void *, const char *, const char *, va_list) { return 1; }

struct OptionsDeleter {
    void operator()(TIFFOpenOptions *options) const { TIFFOpenOptionsFree(options); }
};

uint32_t typeSize(uint16_t type) {
    switch (type) {
        case TIFF_BYTE:
        case TIFF_ASCII:
        case TIFF_SBYTE:
        case TIFF_UNDEFINED:
            return 1;
        case TIFF_SHORT:
        case TIFF_SSHORT:
            return 2;
        case TIFF_LONG:
        case TIFF_SLONG:
        case TIFF_FLOAT:
        case TIFF_IFD:
            return 4;
        case TIFF_RATIONAL:
        case TIFF_SRATIONAL:
        case TIFF_DOUBLE:
        case TIFF_LONG8:
        case TIFF_SLONG8:
        case TIFF_IFD8:
            return 8;
        default:
            return 0;  // unknown types are skipped by libtiff as well
    }
}

// Numbers of the file's byte order, read from the source where they lie.
class ByteReader {
public:
    ByteReader(Source &source, bool little) : source_(source), little_(little) {}
    // The number of `width` bytes at `at`; 0 where the file has none.
    uint64_t read(uint64_t at, int width) const {
        uint8_t bytes[8] = {};
        if (!source_.readExact(at, bytes, size_t(width))) return 0;
        uint64_t value = 0;
        for (int i = 0; i < width; ++i) {
            const uint64_t byte = bytes[little_ ? i : width - 1 - i];
            value |= byte << (8 * i);
        }
        return value;
    }

private:
    Source &source_;
    bool little_;
};

}  // namespace

TiffHandle openTiffSource(TiffInput &input) {
    // libtiff asks for the size often; a stream is read to its end to tell
    // it, within its bound.
    if (!input.source->size(&input.size)) return nullptr;
    std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
    if (!options) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), swallowMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), swallowMessage, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxLibraryAllocation);
    return TiffHandle(TIFFClientOpenExt("source", "rm", &input, readSource, refuseWrite, seekSource,
                                        closeSource, sizeOfSource, refuseMap, noUnmap,
                                        options.get()));
}

bool tiffDirectoryTruncated(Source &source) {
    uint64_t size = 0;
    const ByteSpan first = source.prefix(8);
    if (first.size < 8 || !source.size(&size)) return true;
    const ByteReader in(source, first.data[0] == 'I');
    const bool big = in.read(2, 2) == 43;
    if (big && size < 16) return true;
    const uint64_t directory = big ? in.read(8, 8) : in.read(4, 4);
    const uint64_t countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12, inlineBytes = big ? 8 : 4;
    if (directory == 0) return false;  // no directory at all: corrupt, not short
    if (directory > size || size - directory < countBytes) return true;
    const uint64_t entries = in.read(directory, int(countBytes));
    if (entries > (size - directory - countBytes) / entryBytes) return true;
    for (uint64_t i = 0; i < entries; ++i) {
        const uint64_t entry = directory + countBytes + i * entryBytes;
        const uint32_t width = typeSize(uint16_t(in.read(entry + 2, 2)));
        const uint64_t count = in.read(entry + 4, big ? 8 : 4);
        if (width == 0 || count > UINT64_MAX / width) continue;
        const uint64_t valueBytes = count * width;
        if (valueBytes <= inlineBytes) continue;
        const uint64_t offset = in.read(entry + (big ? 12 : 8), int(inlineBytes));
        if (offset > size || valueBytes > size - offset) return true;
    }
    return false;
}

int32_t countTiffPages(Source &source, uint32_t limit) {
    uint64_t size = 0;
    const ByteSpan first = source.prefix(8);
    if (first.size < 8 || !source.size(&size)) return 1;
    const ByteReader in(source, first.data[0] == 'I');
    const bool big = in.read(2, 2) == 43;
    const uint64_t countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12, linkBytes = big ? 8 : 4;
    uint64_t directory = big ? in.read(8, 8) : in.read(4, 4);
    std::unordered_set<uint64_t> counted;
    uint32_t pages = 0;
    while (directory != 0 && directory < size && pages < limit &&
           counted.insert(directory).second) {
        ++pages;
        const uint64_t entries = in.read(directory, int(countBytes));
        if (entries > (size - directory) / entryBytes) break;
        directory = in.read(directory + countBytes + entries * entryBytes, int(linkBytes));
    }
    return pages < 1 ? 1 : int32_t(pages);
}

bool tiffStripsTruncated(TIFF *tiff, uint64_t fileSize) {
    const uint32_t pieces = TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    for (uint32_t i = 0; i < pieces; ++i) {
        const uint64_t offset = TIFFGetStrileOffset(tiff, i);
        const uint64_t count = TIFFGetStrileByteCount(tiff, i);
        if (offset > fileSize || count > fileSize - offset) return true;
    }
    return false;
}

}  // namespace tk
