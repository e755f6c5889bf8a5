// Writing a file safely: the bytes go to a temporary file that replaces the
// target only once complete. (Reading is in source.h.)
#pragma once

#include <cstdint>
#include <vector>

namespace tk {

// Writes `bytes` to a temporary file in the target's folder and renames it
// over the target, so that a failed write never destroys an existing file.
int replaceFile(const unsigned short *path, const std::vector<uint8_t> &bytes);

}  // namespace tk
