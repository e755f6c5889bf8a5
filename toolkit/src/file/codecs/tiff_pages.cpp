// libtiff counts directories by walking the whole chain, which in a file of
// a million pages is a million reads, and reading each directory in full to
// count it costs more still. A count only needs each directory's entry count
// and its link to the next, so this walks those, and no further than the
// most pages anything here will take.
#include "file/codecs/tiff_pages.h"

#include <unordered_set>

namespace tk {

namespace {

// The byte order and offset width the header gives.
struct ChainReader {
    Source &source;
    bool bigEndian = false;
    bool big = false;  // 64-bit offsets and counts

    uint64_t number(const uint8_t *bytes, int width) const {
        uint64_t value = 0;
        for (int i = 0; i < width; ++i)
            value |= uint64_t(bytes[bigEndian ? width - 1 - i : i]) << (8 * i);
        return value;
    }
    bool read(uint64_t offset, int width, uint64_t *value) {
        uint8_t bytes[8];
        if (!source.readExact(offset, bytes, size_t(width))) return false;
        *value = number(bytes, width);
        return true;
    }
    // The offset of the directory after the one at `at`; false when it
    // cannot be read.
    bool next(uint64_t at, uint64_t *following) {
        const int countWidth = big ? 8 : 2, entryWidth = big ? 20 : 12, offsetWidth = big ? 8 : 4;
        uint64_t entries = 0;
        if (!read(at, countWidth, &entries)) return false;
        // An entry count past any file makes the link unreadable.
        if (entries > (uint64_t(1) << 40)) return false;
        return read(at + uint64_t(countWidth) + entries * uint64_t(entryWidth), offsetWidth,
                    following);
    }
};

}  // namespace

int32_t countTiffPages(Source &source, uint32_t limit) {
    uint8_t header[8];
    if (!source.readExact(0, header, sizeof(header))) return 1;
    ChainReader chain{source, header[0] == 'M'};
    const uint64_t version = chain.number(header + 2, 2);
    chain.big = version == 43;
    uint64_t at = chain.number(header + 4, 4);
    if (chain.big && !chain.read(8, 8, &at)) return 1;

    std::unordered_set<uint64_t> seen;
    uint32_t pages = 0;
    while (at != 0 && pages < limit && seen.insert(at).second) {
        ++pages;
        if (!chain.next(at, &at)) break;
    }
    return pages < 1 ? 1 : int32_t(pages);
}

}  // namespace tk
