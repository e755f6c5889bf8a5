#include "path_rules.h"

#include <cstddef>
#include <cstdint>

#include "toolkit.h"
#include "win_kernel.h"

namespace imagepaths {

Extension classify(const unsigned short *path) {
    CStringT text(path);
    const int dot = text.ReverseFind(u'.');
    if (dot < 0) return Extension::None;
    CStringT extension = text.Mid(dot + 1);
    extension.MakeLower();
    static const WCHAR kWbmp[] = {u'w', u'b', u'm', u'p', 0};
    return extension == kWbmp ? Extension::Wbmp : Extension::Other;
}

namespace {

// A multi-byte integer: 7 bits a byte, most significant group first, the top
// bit set on every byte but the last. Accumulated in 32 bits; groups that no
// longer fit fall off the top.
// A field longer than this is no header a writer produces; reading stops
// there instead of walking a huge file byte by byte.
constexpr size_t kMaxFieldBytes = 4096;
// The type and fixed-header bytes and the two fields at their longest.
constexpr size_t kMaxHeaderBytes = 2 + 2 * kMaxFieldBytes;

bool readMultiByte(const uint8_t *bytes, size_t size, size_t *pos, int *value) {
    uint32_t accumulated = 0;
    for (size_t count = 0;; ++count) {
        if (count == kMaxFieldBytes || *pos == size) return false;
        const uint8_t byte = bytes[(*pos)++];
        accumulated = accumulated * 128u + uint32_t(byte & 0x7F);
        if ((byte & 0x80) == 0) break;
    }
    *value = int(int32_t(accumulated));
    return true;
}

}  // namespace

bool readWbmpHeader(const unsigned short *path, WbmpHeader *header) {
    // Read the way the toolkit reads files: within the caller's reading
    // scope, a pipe or FIFO whose information read came first gives the same
    // bytes instead of being opened again.
    TkFileReader file(path);
    if (file.require(kMaxHeaderBytes) != TK_SUCCESS) return false;
    const uint8_t *bytes = file.data();
    const size_t size = file.size();
    size_t pos = 2;
    int width = 0;
    int height = 0;
    const bool complete = size >= 2 && readMultiByte(bytes, size, &pos, &width) &&
                          readMultiByte(bytes, size, &pos, &height);
    if (!complete) return false;
    header->type = bytes[0];
    header->width = width;
    header->height = height;
    return true;
}

}  // namespace imagepaths
