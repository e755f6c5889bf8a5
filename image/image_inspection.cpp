// Reading a picture's size and kind without loading it.
#include <algorithm>
#include <cstring>

#include "extImage.h"
#include "internal/wbmp_format.h"
#include "internal/wbmp_header.h"
#include "path_rules.h"
#include "toolkit.h"

namespace {

// The WBMP header of the file at `path`, judged by the codec's reader from
// the header area; Incomplete when the file cannot be opened. Read from the
// job's source, so that a pipe or FIFO whose information read came first
// gives the same bytes.
wbmpformat::WbmpHeader readWbmpHeader(const TkSource &source, const unsigned short *path) {
    TkFileReader file(source, path);
    if (file.require(wbmpformat::kHeaderAreaBytes) != TK_SUCCESS) return {};
    return wbmpformat::readHeader(file.data(), std::min(file.size(), wbmpformat::kHeaderAreaBytes));
}

// Writes an output a caller asked for; a null one is passed over rather
// than written through.
void put(int *output, int value) {
    if (output) *output = value;
}

}  // namespace

int extImage::GetImageInfo(int *width, int *height) {
    put(width, bitmap.Width);
    put(height, bitmap.Height);
    return fileInfo.Format;
}

int extImage::GetImageInfo(unsigned short *path, int *width, int *height) {
    if (_waccess(path, 0) != 0) {
        put(width, -1);
        put(height, -1);
        return -1;
    }
    struct_file_information info;
    std::memset(&info, 0, sizeof(info));
    const int result = toolkit().readFileInfo(path, &info, sizeof(info), 0, nullptr);
    const bool read = result == TK_SUCCESS;
    put(width, read ? info.Width : -1);
    put(height, read ? info.Height : -1);
    return result;
}

int extImage::GetFileDemention(unsigned short *path, int &width, int &height, int &bitsPerPixel,
                               int *format) {
    // The information read and the WBMP header read open the path in turn:
    // they read the job's one source, so a pipe or FIFO is read once for
    // both.
    const TkSource source(path);
    struct_load_options options;
    std::memset(&options, 0, sizeof(options));
    toolkit().defaultLoadOptions(&options, sizeof(options));
    options.Flags = TK_LOAD_COUNT_FRAMES;
    source.useIn(&options);

    struct_file_information info;
    std::memset(&info, 0, sizeof(info));
    const int result = toolkit().readFileInfo(path, &info, sizeof(info), 0, &options);
    if (info.TotalPages > 1) animate = true;

    if (result == TK_SUCCESS) {
        width = info.Width;
        height = info.Height;
        bitsPerPixel = info.BitsPerPixel;
        if (format) *format = info.Format;
        return 1;
    }

    switch (imagepaths::classify(path)) {
        case imagepaths::Extension::None:
            width = 0;
            height = 0;
            bitsPerPixel = 0;
            return 0;
        case imagepaths::Extension::Other:
            return 0;
        case imagepaths::Extension::Wbmp:
            break;
    }
    const wbmpformat::WbmpHeader header = readWbmpHeader(source, path);
    if (header.verdict == wbmpformat::HeaderVerdict::Incomplete) return 0;
    width = header.width;
    height = header.height;
    bitsPerPixel = 1;
    return header.accepted() ? 1 : 0;
}
