// MultiByteToWideChar and WideCharToMultiByte. The system code page is
// UTF-8 here, so both accepted code pages convert UTF-8.
#include <cstring>
#include <string>
#include <vector>

#include "win_kernel.h"

namespace {

bool isUtf8CodePage(UINT codePage) { return codePage == CP_ACP || codePage == CP_UTF8; }

// The length of the input: -1 means zero-terminated, terminator included.
template <class Unit>
bool inputLength(const Unit *source, int given, size_t &length) {
    if (!source || given == 0 || given < -1) return false;
    if (given > 0) {
        length = size_t(given);
        return true;
    }
    length = 0;
    while (source[length] != 0) ++length;
    ++length;
    return true;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD /*flags*/, const char *source, int sourceBytes,
                        WCHAR *target, int targetUnits) {
    if (!isUtf8CodePage(codePage) || targetUnits < 0 || (targetUnits > 0 && !target)) return 0;
    size_t length;
    if (!inputLength(source, sourceBytes, length)) return 0;
    std::vector<WCHAR> units;
    if (!Utf8ToUtf16(source, length, units)) return 0;  // ill-formed input
    if (units.size() > size_t(INT32_MAX)) return 0;
    if (targetUnits == 0) return int(units.size());
    if (units.size() > size_t(targetUnits)) return 0;  // too small: nothing written
    std::memcpy(target, units.data(), units.size() * sizeof(WCHAR));
    return int(units.size());
}

int WideCharToMultiByte(UINT codePage, DWORD /*flags*/, const WCHAR *source, int sourceUnits,
                        char *target, int targetBytes, const char * /*defaultChar*/,
                        BOOL *usedDefaultChar) {
    if (usedDefaultChar) *usedDefaultChar = FALSE;  // UTF-8 holds every character
    if (!isUtf8CodePage(codePage) || targetBytes < 0 || (targetBytes > 0 && !target)) return 0;
    size_t length;
    if (!inputLength(source, sourceUnits, length)) return 0;
    std::string bytes;
    if (!Utf16ToUtf8(source, length, bytes)) return 0;
    if (bytes.size() > size_t(INT32_MAX)) return 0;
    if (targetBytes == 0) return int(bytes.size());
    if (bytes.size() > size_t(targetBytes)) return 0;
    std::memcpy(target, bytes.data(), bytes.size());
    return int(bytes.size());
}
