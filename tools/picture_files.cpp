#include "picture_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "picture_formats.h"
#include "toolkit.h"

namespace {

constexpr int32_t kOwnDepth = 0;
constexpr int32_t kFallbackDepth = 24;
constexpr int32_t kDefaultQuality = 0;

}  // namespace

bool loadPicture(const char *command, const char *name, extImage &image) {
    WideString path(name);
    if (!path.ok()) {
        std::fprintf(stderr, "extimg %s: %s: the name is not valid UTF-8\n", command, name);
        return false;
    }
    const int status = image.loadFile(path.get(), 0);
    if (status != TK_SUCCESS) {
        std::fprintf(stderr, "extimg %s: %s: %s\n", command, name, tk_status_text(status));
        return false;
    }
    return true;
}

int32_t formatForName(const char *name) { return formatCodeForPath(name); }

bool savePicture(const char *command, extImage &image, const char *name) {
    const int32_t format = formatForName(name);
    if (format == 0) {
        std::fprintf(stderr,
                     "extimg %s: %s: the name does not end in a picture format's extension "
                     "(.bmp, .jpg, .png, .gif, .tif, .webp)\n",
                     command, name);
        return false;
    }
    WideString path(name);
    if (!path.ok()) {
        std::fprintf(stderr, "extimg %s: %s: the name is not valid UTF-8\n", command, name);
        return false;
    }
    int status =
        toolkit().saveFile(path.get(), &image.bitmap, format, kOwnDepth, kDefaultQuality, nullptr);
    if (status == TK_ERR_BPP)
        status = toolkit().saveFile(path.get(), &image.bitmap, format, kFallbackDepth,
                                    kDefaultQuality, nullptr);
    if (status == TK_ERR_FILE_FORMAT) {
        std::fprintf(stderr, "extimg %s: %s: %s files cannot be written\n", command, name,
                     tk_format_name(format));
        return false;
    }
    if (status != TK_SUCCESS) {
        std::fprintf(stderr, "extimg %s: %s: cannot be written as %s: %s\n", command, name,
                     tk_format_name(format), tk_status_text(status));
        return false;
    }
    return true;
}

bool parseNumber(const char *text, long low, long high, long *value) {
    if (!text || !*text) return false;
    errno = 0;
    char *end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
    *value = parsed;
    return true;
}
