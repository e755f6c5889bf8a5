// Strict UTF-8 <-> UTF-16 conversion: ill-formed input fails instead of
// being repaired, so that a bad path can never name another file.
#include <cstring>
#include <new>

#include "win_kernel.h"

namespace {

bool isTrail(unsigned char c) { return (c & 0xC0) == 0x80; }

// Appends as it goes, so a false return can leave a partial result in `out`; Utf16ToUtf8 clears
// it.
bool appendUtf8(const WCHAR *text, size_t units, std::string &out) {
    for (size_t i = 0; i < units; ++i) {
        uint32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 >= units || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
            // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
            ++i;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;  // a low surrogate without its high one
        }
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            // U+00E9 becomes C3 A9: the upper bits, 3, go in the lead byte and the low six, 0x29,
            // in the trail byte.
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return true;
}

}  // namespace

bool Utf16ToUtf8(const WCHAR *text, size_t units, std::string &out) {
    out.clear();
    if (!text && units > 0) return false;
    try {
        // One byte per unit is the least the result can need; other text makes the string grow.
        out.reserve(units);
        if (appendUtf8(text, units, out)) return true;
    } catch (const std::bad_alloc &) {
    }
    // Ill-formed input and a failed allocation both end here, with `out` empty.
    out.clear();
    return false;
}

// Null is refused here because wcslen16 gives 0 for it, and the call below would then succeed with
// an empty string.
bool Utf16ToUtf8(const WCHAR *text, std::string &out) {
    if (!text) {
        out.clear();
        return false;
    }
    return Utf16ToUtf8(text, wcslen16(text), out);
}

// Decodes one sequence per round; each failure clears `out`, so no converted prefix is left. Zero
// bytes are converted like other characters, and an empty input succeeds even when `text` is null.
bool Utf8ToUtf16(const char *text, size_t bytes, std::vector<WCHAR> &out) {
    out.clear();
    if (!text && bytes > 0) return false;
    const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
    try {
        // No sequence yields more units than it has bytes, so the pushes below never reallocate.
        out.reserve(bytes);
        size_t i = 0;
        while (i < bytes) {
            const unsigned char lead = s[i];
            uint32_t cp;
            size_t length;
            // Second-byte ranges exclude overlong forms, surrogates and
            // values beyond U+10FFFF.
            unsigned char lo = 0x80, hi = 0xBF;
            if (lead < 0x80) {
                out.push_back(WCHAR(lead));
                ++i;
                continue;
            } else if (lead >= 0xC2 && lead <= 0xDF) {
                // Leads 0xC0 and 0xC1 could only start overlong ASCII, so they fall to the failing
                // branch.
                length = 2;
                cp = lead & 0x1F;
            } else if (lead >= 0xE0 && lead <= 0xEF) {
                length = 3;
                cp = lead & 0x0F;
                if (lead == 0xE0) lo = 0xA0;
                if (lead == 0xED) hi = 0x9F;
            } else if (lead >= 0xF0 && lead <= 0xF4) {
                length = 4;
                cp = lead & 0x07;
                if (lead == 0xF0) lo = 0x90;
                if (lead == 0xF4) hi = 0x8F;
            } else {
                out.clear();
                return false;
            }
            // The length test comes first, so a sequence cut off at the end fails before a byte
            // past the input is read.
            if (bytes - i < length || s[i + 1] < lo || s[i + 1] > hi) {
                out.clear();
                return false;
            }
            for (size_t k = 1; k < length; ++k) {
                if (!isTrail(s[i + k])) {
                    out.clear();
                    return false;
                }
                // E2 82 AC runs 0x2, 0x82, 0x20AC: each trail byte adds six bits.
                cp = (cp << 6) | (s[i + k] & 0x3F);
            }
            if (cp >= 0x10000) {
                // 0x1F600 leaves 0xF600, whose top ten bits give D83D and low ten DE00.
                cp -= 0x10000;
                out.push_back(WCHAR(0xD800 + (cp >> 10)));
                out.push_back(WCHAR(0xDC00 + (cp & 0x3FF)));
            } else {
                out.push_back(WCHAR(cp));
            }
            i += length;
        }
    } catch (const std::bad_alloc &) {
        out.clear();
        return false;
    }
    return true;
}

WideString::WideString(const char *utf8) {
    try {
        ok_ = utf8 && Utf8ToUtf16(utf8, std::strlen(utf8), units_);
        if (!ok_) units_.clear();
        // The terminator goes in for failed input too, so a null or ill-formed argument leaves an
        // empty, terminated string with ok_ false.
        units_.push_back(0);
    } catch (const std::bad_alloc &) {
        ok_ = false;
        units_.assign(1, 0);
    }
}
