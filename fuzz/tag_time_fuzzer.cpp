// The photo-date parser and the comment read on arbitrary bytes, through the
// shared date harness.
#include <cstddef>
#include <cstdint>

#include "date_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzharness::runDateReader(data, size);
    return 0;
}
