// Decoding with its outcome told apart, for the library's own callers that
// act on why a file was not decoded. CExtWbmp::Decode is this with a yes or
// no answer.
#pragma once

#include "CExtWbmp.h"

namespace wbmpdecoding {

enum class Outcome {
    Decoded,
    // The path cannot be opened, or nothing can be read from it.
    Unreadable,
    // Not a WBMP type-0 header the decoder reads.
    Refused,
    // A well-formed header whose picture is larger than the decoding takes.
    TooLarge,
    // The picture memory cannot be allocated.
    NoMemory,
};

enum class Sizes {
    // Every picture whose picture memory stays within the memory budget of
    // one load: what Decode takes.
    WithinMemoryBudget,
    // Only pictures within the picture limits, refused from the header
    // before anything is allocated: what can go on to a device bitmap and
    // the toolkit.
    WithinPictureLimits,
};

// Decodes the file at `path` into `codec`. Any outcome but Decoded leaves
// the codec's picture, drawing and header as they were.
Outcome decode(CExtWbmp &codec, CStringT &path, Sizes sizes);

}  // namespace wbmpdecoding
