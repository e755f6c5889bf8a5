#include "cli_args.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

bool parseCount(const char *text, int low, int high, int *value) {
    if (!text || !*text) return false;
    char *end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (*end != '\0' || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    if (parsed < low || parsed > high) return false;
    *value = int(parsed);
    return true;
}

bool parseSize(const char *text, int *width, int *height, int limit) {
    if (!text) return false;
    const char *x = std::strpbrk(text, "xX");
    if (!x) return false;
    char first[16];
    const size_t length = size_t(x - text);
    if (length == 0 || length >= sizeof(first)) return false;
    std::memcpy(first, text, length);
    first[length] = '\0';
    return parseCount(first, 1, limit, width) && parseCount(x + 1, 1, limit, height);
}

bool parseColor(const char *text, COLORREF *color) {
    if (!text) return false;
    if (*text == '#') ++text;
    if (std::strlen(text) != 6) return false;
    for (const char *p = text; *p; ++p)
        if (!std::isxdigit(static_cast<unsigned char>(*p))) return false;
    const unsigned long rgb = std::strtoul(text, nullptr, 16);
    *color = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    return true;
}
