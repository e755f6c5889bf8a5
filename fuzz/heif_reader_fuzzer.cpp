// The HEIF reader (HEIC, AVIF) on arbitrary bytes, through the shared reader
// harness.
#include <cstddef>
#include <cstdint>

#include "reader_harness.h"
#include "toolkit_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzharness::runReader(TK_FMT_HEIF, data, size);
    return 0;
}
