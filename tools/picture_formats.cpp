/*
 * Both lookups end in one search of a lower-case table, with 0 for no match; a path is first cut
 * down to its extension.
 */
#include "picture_formats.h"

#include <cctype>
#include <cstdlib>

#include "toolkit_records.h"

namespace {

struct NamedFormat {
    const char *name;
    int code;
};

const NamedFormat kNames[] = {
    {"jpg", TK_FMT_JPEG}, {"jpeg", TK_FMT_JPEG}, {"jpe", TK_FMT_JPEG},  {"png", TK_FMT_PNG},
    {"gif", TK_FMT_GIF},  {"tif", TK_FMT_TIFF},  {"tiff", TK_FMT_TIFF}, {"webp", TK_FMT_WEBP},
    {"bmp", TK_FMT_BMP},  {"dib", TK_FMT_BMP},
};

std::string lowered(const std::string &text) {
    std::string out;
    // tolower takes only unsigned char values or EOF, so a negative char must be converted first.
    for (char c : text) out += char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

int formatCodeForName(const std::string &name) {
    const std::string key = lowered(name);
    for (const NamedFormat &entry : kNames)
        if (key == entry.name) return entry.code;
    if (!key.empty() && key.find_first_not_of("0123456789") == std::string::npos)
        return std::atoi(key.c_str());
    return 0;
}

int formatCodeForPath(const std::string &path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "a.b/sheet" gives 0.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return 0;
    const std::string extension = path.substr(dot + 1);
    // Stops "scan.12" from being read as format code 12; an empty extension, as in "sheet.", also
    // ends here.
    if (extension.find_first_not_of("0123456789") == std::string::npos) return 0;
    return formatCodeForName(extension);
}
