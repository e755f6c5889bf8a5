// The shared body of the photo-date fuzz target: the date parser on text,
// and the comment read with the parser behind it on photo files.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzzharness {

// Takes `data` apart twice: as the comment block of a photo (the text up to
// its first zero byte), and as the bytes of a photo file named .jpg, whose
// date the toolkit finds and the library reads. Frees everything it made.
void runDateReader(const uint8_t *data, size_t size);

}  // namespace fuzzharness
