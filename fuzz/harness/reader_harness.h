// The shared body of the toolkit readers' fuzz targets: the information read,
// the load and the frames of one format's bytes, and the toolkit's memory
// load.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzzharness {

// Runs the information read, the load (at the file's own depth, and at a
// reduced size when the input asks for one) and the frame-list load of `data`
// by the codec of `format`; when `format` is 0, by whatever codec recognises
// the bytes; then the toolkit's memory load. The input's last three bytes
// choose the reduced size, the colour order and the memory load's depth.
// Frees everything it made.
void runReader(int32_t format, const uint8_t *data, size_t size);

}  // namespace fuzzharness
