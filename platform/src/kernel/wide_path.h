// Turning a caller's UTF-16 path into the file system's UTF-8 one.
#pragma once

#include <string>

#include "win_types.h"

namespace platform_internal {

// False, with errno EINVAL, for a null or ill-formed path: a lone surrogate
// must fail the call rather than name some other file.
bool fileSystemPath(const WCHAR *path, std::string &out);

}  // namespace platform_internal
