/*
 * Maps single units by range tests and fixed offsets, without tables or locale. The two directions
 * mirror each other range by range, so a change to one needs its counterpart in the other.
 */
#include "text/case_mapping.h"

namespace platform_internal {
namespace {

// Latin Extended-A pairs each capital with the next unit, in two runs whose
// capitals fall on even and on odd units.
bool pairedCapitalExtendedA(WCHAR u) {
    if ((u >= 0x0100 && u <= 0x012F) || (u >= 0x0132 && u <= 0x0137) ||
        (u >= 0x014A && u <= 0x0177))
        return (u & 1) == 0;
    if ((u >= 0x0139 && u <= 0x0148) || (u >= 0x0179 && u <= 0x017E)) return (u & 1) == 1;
    return false;
}

// A small letter follows its capital: 0x0101 is tested as 0x0100, which is even, so it is one.
bool pairedSmallExtendedA(WCHAR u) { return u > 0x0100 && pairedCapitalExtendedA(WCHAR(u - 1)); }

}  // namespace

WCHAR toLowerUnit(WCHAR u) {
    if (u < 0x80) return (u >= 'A' && u <= 'Z') ? WCHAR(u + 32) : u;
    if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return WCHAR(u + 32);
    if (pairedCapitalExtendedA(u)) return WCHAR(u + 1);
    // This capital's small form lies in Latin-1, outside the paired runs.
    if (u == 0x0178) return 0x00FF;
    if (u >= 0x0391 && u <= 0x03A9 && u != 0x03A2) return WCHAR(u + 32);  // Greek
    if (u >= 0x0410 && u <= 0x042F) return WCHAR(u + 32);                 // Cyrillic
    if (u >= 0x0400 && u <= 0x040F) return WCHAR(u + 80);
    return u;
}

WCHAR toUpperUnit(WCHAR u) {
    if (u < 0x80) return (u >= 'a' && u <= 'z') ? WCHAR(u - 32) : u;
    if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return WCHAR(u - 32);
    if (u == 0x00FF) return 0x0178;
    if (pairedSmallExtendedA(u)) return WCHAR(u - 1);
    // Final sigma, 0x03C2, stays as it is: subtracting 32 would give 0x03A2, which is no letter.
    if (u >= 0x03B1 && u <= 0x03C9 && u != 0x03C2) return WCHAR(u - 32);
    if (u >= 0x0430 && u <= 0x044F) return WCHAR(u - 32);
    if (u >= 0x0450 && u <= 0x045F) return WCHAR(u - 80);
    return u;
}

bool isSpaceUnit(WCHAR u) {
    if (u == ' ' || (u >= 0x09 && u <= 0x0D)) return true;
    if (u < 0x85) return false;
    return u == 0x85 || u == 0xA0 || u == 0x1680 || (u >= 0x2000 && u <= 0x200A) || u == 0x2028 ||
           u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000;
}

}  // namespace platform_internal
