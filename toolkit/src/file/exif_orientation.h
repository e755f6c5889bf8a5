// The orientation of a photo: which way its stored rows are to be turned to
// show it upright, as its Exif block says (tag 0x0112 of the first
// directory, parsed with libexif), and the block rewritten to say upright.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tk {

class Source;
struct Codec;

// Exif's eight orientations: where the stored first row and first column
// are shown. 1 is upright; 5 to 8 swap the sides.
enum : int32_t {
    kOrientationUpright = 1,
    kOrientationLast = 8,
};

// True for the orientations whose shown picture has its sides swapped.
constexpr bool orientationSwapsSides(int32_t orientation) {
    return orientation >= 5 && orientation <= kOrientationLast;
}

// The orientation held in `block` (an Exif block as a codec's readExif
// gives it): 1 to 8, or 1 when the block holds none or a value out of range.
int32_t exifOrientation(const uint8_t *block, size_t size);

// Makes the block say upright, changing nothing else in it: the value of
// the orientation entry is written in place, so offsets, maker notes and
// every other entry keep their bytes. A block without the entry is left as
// it is. False when the entry is there but cannot be rewritten (the block
// is then left as it was): a file written from upright pixels then leaves
// the block out, since a viewer would turn them a second time.
bool exifWithOrientationOne(std::vector<uint8_t> &block);

// What a load as shown does about a file's orientation.
struct PictureOrientation {
    int32_t declared = kOrientationUpright;  // as the file's Exif block says
    // What is left to do to the picture the codec delivers: the declared
    // orientation, less what the codec applies itself.
    int32_t toApply = kOrientationUpright;
};

// Reads the orientation of the file of `source`, whose codec is `codec`. A
// file without an Exif block, or whose block cannot be read, is upright.
PictureOrientation readOrientation(const Codec &codec, Source &source);

}  // namespace tk
