#include "picture_formats.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "picture_limits.h"
#include "toolkit.h"

namespace {

// The code of the written format with `name` as its name or one of its
// endings, in any letter case; 0 when none has.
int writtenFormatNamed(const std::string &name) {
    size_t count = 0;
    const TkFormatFacts *formats = tk_formats(&count);
    for (size_t i = 0; i < count; ++i) {
        if (!formats[i].writes) continue;
        if (strcasecmp(name.c_str(), formats[i].name) == 0) return formats[i].code;
        for (const char *const *ending = formats[i].endings; *ending; ++ending)
            if (strcasecmp(name.c_str(), *ending) == 0) return formats[i].code;
    }
    return 0;
}

}  // namespace

int formatCodeForName(const std::string &name) {
    if (const int code = writtenFormatNamed(name)) return code;
    if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos)
        return std::atoi(name.c_str());
    return 0;
}

int formatCodeForPath(const std::string &path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return 0;
    return writtenFormatNamed(path.substr(dot + 1));
}

std::string writtenEndingsText() {
    size_t count = 0;
    const TkFormatFacts *formats = tk_formats(&count);
    std::string text;
    size_t listed = 0, written = 0;
    for (size_t i = 0; i < count; ++i) written += formats[i].writes && formats[i].endings[0];
    for (size_t i = 0; i < count; ++i) {
        if (!formats[i].writes || !formats[i].endings[0]) continue;
        if (listed > 0) text += listed + 1 == written ? " or " : ", ";
        text += std::string(".") + formats[i].endings[0];
        ++listed;
    }
    return text;
}

int largestSideFor(int format) {
    // The formats whose writers hold less than the toolkit's bitmaps do:
    // libjpeg stops a little under 64K (JPEG's own field holds 65535), the
    // WebP bitstream at 14 bits. JPEG has a code for each subsampling.
    const char *name = tk_format_name(format), *jpeg = tk_format_name(TK_FMT_JPEG);
    if (name && jpeg && std::strcmp(name, jpeg) == 0) return 65500;
    if (format == TK_FMT_WEBP) return 16383;
    return PictureLimits::maxSide;
}
