#include "path_rules.h"

#include <cstdint>
#include <cstdio>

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

bool hasJpegName(const CStringT &path) {
    static const WCHAR kJpg[] = {u'.', u'j', u'p', u'g', 0};
    static const WCHAR kJpeg[] = {u'.', u'j', u'p', u'e', u'g', 0};
    const int length = path.GetLength();
    return (length >= 4 && path.Right(4).CompareNoCase(kJpg) == 0) ||
           (length >= 5 && path.Right(5).CompareNoCase(kJpeg) == 0);
}

bool posterFileName(const CStringT &moviePath, CStringT *fileName) {
    const int dot = moviePath.ReverseFind(u'.');
    if (dot < 0) return false;
    static const WCHAR kBmp[] = {u'.', u'b', u'm', u'p', 0};
    const CStringT renamed = moviePath.Left(dot) + kBmp;
    const int separator = renamed.ReverseFind(kPathSeparator);
    if (separator < 0) return false;
    *fileName = renamed.Mid(separator + 1);
    return true;
}

CStringT posterFolder(const CStringT &applicationData) {
    static const WCHAR kVendor[] = {u'T', u'h', u'a', u'l', u'v', u'e', u'k', kPathSeparator, 0};
    static const WCHAR kProduct[] = {u'T', u'h', u'a', u'l', u'v', u'e', u'k', u' ', u'M',
                                     u'i', u'r', u'o', u'w', u'e', u'n', u' ', u'3', 0};
    static const WCHAR kTemp[] = {kPathSeparator, u'T', u'e', u'm', u'p', 0};
    CStringT folder = applicationData;
    const int length = folder.GetLength();
    if (length == 0 || folder.GetAt(length - 1) != kPathSeparator) folder += kPathSeparator;
    folder += kVendor;
    folder += kProduct;
    folder += kTemp;
    return folder;
}

namespace {

// A multi-byte integer: 7 bits a byte, most significant group first, the top
// bit set on every byte but the last. Accumulated in 32 bits; groups that no
// longer fit fall off the top.
// A field longer than this is no header a writer produces; reading stops
// there instead of walking a huge file byte by byte.
constexpr int kMaxFieldBytes = 4096;

bool readMultiByte(FILE *file, int *value) {
    uint32_t accumulated = 0;
    for (int count = 0;; ++count) {
        if (count == kMaxFieldBytes) return false;
        const int byte = std::fgetc(file);
        if (byte == EOF) return false;
        accumulated = accumulated * 128u + uint32_t(byte & 0x7F);
        if ((byte & 0x80) == 0) break;
    }
    *value = int(int32_t(accumulated));
    return true;
}

}  // namespace

bool readWbmpHeader(const unsigned short *path, WbmpHeader *header) {
    static const WCHAR kReadBinary[] = {u'r', u'b', 0};
    FILE *file = _wfopen(path, kReadBinary);
    if (!file) return false;
    const int type = std::fgetc(file);
    const int fixedHeader = std::fgetc(file);
    int width = 0;
    int height = 0;
    const bool complete = type != EOF && fixedHeader != EOF && readMultiByte(file, &width) &&
                          readMultiByte(file, &height);
    std::fclose(file);
    if (!complete) return false;
    header->type = type;
    header->width = width;
    header->height = height;
    return true;
}

}  // namespace imagepaths
