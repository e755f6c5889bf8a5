/*
 * Sorts an operand into a plain path or a URI, then takes a file URI apart in order: host, leading
 * slash, percent escapes. The first check that fails returns at once with a reason phrased without
 * a subject, so a result carries either a path or a reason.
 */
#include "file_uri.h"

#include <strings.h>

#include <cctype>
#include <cstring>

namespace {

// The scheme before ':' when the operand starts with one (a letter, then
// letters, digits, '+', '-' or '.'); empty otherwise.
std::string schemeOf(const char *operand) {
    if (!std::isalpha(static_cast<unsigned char>(operand[0]))) return {};
    size_t length = 1;
    // strchr also matches the terminating NUL, so the NUL is ruled out first; otherwise the scan
    // would run past the end of the operand.
    while (std::isalnum(static_cast<unsigned char>(operand[length])) ||
           (operand[length] != '\0' && std::strchr("+-.", operand[length]) != nullptr))
        ++length;
    if (operand[length] != ':') return {};
    return std::string(operand, length);
}

int hexValue(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    return -1;
}

LocalFile refused(std::string reason) { return {.ok = false, .path = {}, .reason = reason}; }

}  // namespace

LocalFile localFileOf(const char *operand) {
    const std::string scheme = schemeOf(operand);
    const bool fileScheme = strcasecmp(scheme.c_str(), "file") == 0;
    if (!fileScheme) {
        if (scheme.empty() || std::strncmp(operand + scheme.size() + 1, "//", 2) != 0)
            return {.ok = true, .path = operand, .reason = {}};
        return refused("is a " + scheme +
                       " URI; only files on this machine (a path or a file:// URI) are read");
    }
    const char *rest = operand + scheme.size() + 1;
    if (std::strncmp(rest, "//", 2) == 0) {
        const char *host = rest + 2;
        const char *pathStart = std::strchr(host, '/');
        const std::string authority(host, pathStart ? size_t(pathStart - host) : std::strlen(host));
        if (!authority.empty() && strcasecmp(authority.c_str(), "localhost") != 0)
            return refused("names a file on the host \"" + authority +
                           "\"; only files on this machine are read");
        if (!pathStart) return refused("names no file: the URI has no path");
        rest = pathStart;
    }
    if (rest[0] != '/') return refused("is a file URI with a relative path");
    std::string path;
    for (const char *p = rest; *p; ++p) {
        // Tested on the raw text, so an escaped "%3F" or "%23" still gives a '?' or '#' in the
        // file's name.
        if (*p == '?' || *p == '#')
            return refused("is a file URI with a query or fragment, which names no file");
        if (*p != '%') {
            path += *p;
            continue;
        }
        const int high = hexValue(p[1]);
        // p[2] is read only after p[1] proved to be a digit, so a '%' at the very end never reads
        // beyond the NUL.
        const int low = high < 0 ? -1 : hexValue(p[2]);
        if (low < 0) return refused("has a '%' that is not followed by two hex digits");
        if (high == 0 && low == 0) return refused("has an escaped NUL byte, which no path holds");
        // "%41" gives 4 * 16 + 1 = 65, the letter A.
        path += char(high * 16 + low);
        p += 2;
    }
    return {.ok = true, .path = path, .reason = {}};
}
