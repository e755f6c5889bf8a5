// Colour management: bringing a picture's colours from the ICC profile its
// file embeds into sRGB, the colours a screen and every other program
// assume, with Little CMS.
//
// Transforms are costly to build (milliseconds, a curve table or a 3-D
// lookup table) and cheap to run, and the photos of one folder mostly share
// their camera's profile: built transforms are kept in a small process-wide
// cache keyed by the profile's bytes and the pixel layout, so a folder of
// same-camera photos builds one. Every transform is built without Little
// CMS's one-pixel cache, so one transform runs on many threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "toolkit_records.h"

namespace tk {

struct Codec;
class Source;

// The colours a profile's header says its device uses.
enum class ProfileSpace { None, Rgb, Gray, Cmyk, Other };
// None for bytes that are not a profile.
ProfileSpace profileSpaceOf(std::span<const uint8_t> profile);

// Brings the bitmap's colours from `profile` into sRGB, in place: 24/32-bit
// and 48/64-bit colour in either order (alpha untouched), gray pictures
// through a gray profile (to gray with sRGB's tone curve), palette pictures
// by their palette. A picture whose profile is empty, unreadable, already
// sRGB, or of other colours than its pixels (a gray profile on a colour
// picture) stays as it is; so does a 16-bit x1r5g5b5 picture. TK_SUCCESS
// then too; TK_ERR_NO_MEMORY when Little CMS cannot build the transform.
int bringToSrgb(struct_TK_Bitmap *bitmap, std::span<const uint8_t> profile);
// The same with the profile read through `codec` from the source the
// bitmap was decoded from. A profile that cannot be read changes nothing.
int bringToSrgb(const Codec &codec, Source &source, struct_TK_Bitmap *bitmap);

// True when a picture of that depth and order can go out with `profile` as
// the description of its colours: an RGB profile for colour pictures, a
// gray one for gray pictures.
bool profileDescribes(std::span<const uint8_t> profile, int32_t bitsPerPixel, int32_t order);

// The colours of a file that describes them by code points alone (a HEIF
// file's nclx box): the chromaticities of its primaries and white, and
// whether its samples are linear light or follow sRGB's tone curve.
struct RgbPrimaries {
    double redX, redY, greenX, greenY, blueX, blueY, whiteX, whiteY;
};
// An ICC profile of such colours, so that they go through the one road
// embedded profiles take; empty when Little CMS cannot make one.
std::vector<uint8_t> profileOfPrimaries(const RgbPrimaries &primaries, bool linear);

// CMYK samples (8 bits per ink, as a JPEG file stores them) to sRGB through
// a CMYK profile, for the JPEG reader's CMYK and YCCK files.
class CmykToSrgb {
public:
    CmykToSrgb() = default;
    // An empty conversion when `profile` is not a usable CMYK profile.
    // `inverted`: the inks are stored inverted (255 is no ink), as files with
    // an Adobe marker hold them. `rgbOrder`: red first in the output.
    static CmykToSrgb throughProfile(std::span<const uint8_t> profile, bool inverted,
                                     bool rgbOrder);
    explicit operator bool() const { return transform_ != nullptr; }
    // `width` pixels of four bytes into `width` pixels of three.
    void convert(const uint8_t *cmyk, uint8_t *out, uint32_t width) const;

private:
    std::shared_ptr<const struct ColourTransform> transform_;
};

// Transforms built since the process started (a test hook: loads of many
// files of one profile build one).
uint64_t colourTransformsBuilt();

}  // namespace tk
