// Telling a file's format by its first bytes alone, for callers that sort
// pictures from other files before loading any of them.
#include "file/source.h"
#include "toolkit.h"

int32_t tk_format_of_file(const unsigned short *path) {
    tk::PathSource opened;
    if (const int status = opened.open(path, nullptr); status != TK_SUCCESS) return status;
    tk::Source &source = opened.source();
    const int32_t format = tk::formatOfBytes(source.prefix(tk::kSniffBytes));
    return source.error() == TK_SUCCESS ? format : source.error();
}
