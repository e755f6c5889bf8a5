// Letter case and white space of single UTF-16 code units, for the wide
// string class. Covers the letters of Latin-1, Latin Extended-A, Greek and
// Cyrillic that map one to one; other units are left as they are.
#pragma once

#include "win_types.h"

namespace platform_internal {

WCHAR toLowerUnit(WCHAR unit);
WCHAR toUpperUnit(WCHAR unit);
// ASCII white space and the Unicode space separators.
bool isSpaceUnit(WCHAR unit);

}  // namespace platform_internal
