// Embedded colour profiles: read from every format that holds one, written
// by every writer that holds one, and pictures loaded as shown brought into
// sRGB through them. The profiles are made with Little CMS here: a wide
// gamut one (ProPhoto's primaries) and one whose red and green primaries
// are swapped, so that a picture stored through it is the sRGB original
// with its red and green channels exchanged.
#include "ops/colour_profile.h"

#include <gtest/gtest.h>
#include <lcms2.h>
#include <libheif/heif.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "file/codecs/codec.h"
#include "file/picture_encode.h"
#include "file/source.h"
#include "jpeg_encode.h"
#include "kernel/pixel_convert.h"
#include "toolkit_test_util.h"

namespace {

using Bytes = std::vector<uint8_t>;
using tktest::Bitmap;

// ---- profiles and pictures ----

Bytes saveProfile(cmsHPROFILE profile, bool withId) {
    // The ID is an MD5 digest kept in the profile's header, so it has to be computed before the
    // bytes are saved. Skipped, the field stays zero.
    if (withId) cmsMD5computeID(profile);
    cmsUInt32Number size = 0;
    Bytes bytes;
    // Little CMS is asked twice: a null buffer makes it report the size, then the second call
    // fills the buffer. If either call fails the result is empty.
    if (cmsSaveProfileToMem(profile, nullptr, &size)) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
    }
    // The handle is consumed here whatever the outcome, so callers must not use or close it
    // afterwards.
    cmsCloseProfile(profile);
    return bytes;
}

// Type 4 is the curve (aX + b)^g from d upwards and cX below it, with the parameters in the order
// g, a, b, c, d. An encoded 0.5 gives (0.555 / 1.055)^2.4, about 0.214 of linear light. The caller
// owns the curve; rgbProfile frees it.
cmsToneCurve *srgbCurve() {
    const cmsFloat64Number parameters[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(nullptr, 4, parameters);
}

// An RGB matrix-shaper profile of the given primaries and white.
Bytes rgbProfile(cmsCIExyYTRIPLE primaries, const cmsCIExyY &white, cmsToneCurve *curve,
                 bool withId) {
    // One curve serves the three channels. The profile keeps its own copy, so the curve is freed
    // once here although the array names it three times.
    cmsToneCurve *curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return saveProfile(profile, withId);
}

// The white as x, y and a luminance of 1.
const cmsCIExyY kD65{0.3127, 0.3290, 1.0};

// Another gamma makes other profile bytes and another ID, which is how the cache test gets a
// profile whose transform is still to be built.
Bytes proPhotoProfile(double gamma = 1.8) {
    return rgbProfile({{0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}},
                      *cmsD50_xyY(), cmsBuildGamma(nullptr, gamma), true);
}

// sRGB with red's and green's primaries exchanged; no profile ID, so its
// cache key is its bytes.
Bytes swappedProfile() {
    // The first entry, red's place, holds sRGB's green primary and the second its red one. The
    // sRGB colour (200, 40, 60) is therefore stored as (40, 200, 60).
    return rgbProfile({{0.30, 0.60, 1}, {0.64, 0.33, 1}, {0.15, 0.06, 1}}, kD65, srgbCurve(),
                      false);
}

Bytes srgbProfile() { return saveProfile(cmsCreate_sRGBProfile(), true); }

// A valid profile for gray pixels, and the one of foreign colours when it is put on an RGB
// picture.
Bytes linearGrayProfile() {
    cmsToneCurve *linear = cmsBuildGamma(nullptr, 1.0);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), linear);
    cmsFreeToneCurve(linear);
    return saveProfile(profile, true);
}

// A smooth picture of mid colours (inside every gamut used here), BGR.
void makeOriginal(struct_TK_Bitmap *bitmap, int32_t width = 64, int32_t height = 48) {
    // A fatal failure in here only leaves this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE as well.
    ASSERT_NO_FATAL_FAILURE(
        tktest::makeBitmap(bitmap, width, height, 24, TK_ORDER_BGR, TK_TOP_LEFT));
    auto memory = tk::resolve(bitmap);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t *row = tk::displayRow(bitmap, memory, y);
        for (int32_t x = 0; x < width; ++x) {
            // At the default 64 x 48, blue runs from 60 to 154, green from 40 to 166 and red from
            // 90 to 200. Larger pictures wrap modulo 256 instead: at x = 108 green is 256, stored
            // as 0. Such sizes are used only with the swapped profile, whose gamut is sRGB's own.
            row[3 * x + 0] = uint8_t(60 + 2 * y);   // blue
            row[3 * x + 1] = uint8_t(40 + 2 * x);   // green
            row[3 * x + 2] = uint8_t(200 - x - y);  // red
        }
    }
}

// The original's colours described by `profile`, as a file made through
// that profile stores them.
void storeThrough(const Bytes &profile, struct_TK_Bitmap *original, struct_TK_Bitmap *stored) {
    // The destination comes first. The original is copied so that it stays as the reference, and
    // the copy is then rewritten in place.
    ASSERT_EQ(tk::convertBitmap(stored, original, 24, TK_ORDER_BGR), TK_SUCCESS);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE target = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    ASSERT_NE(target, nullptr);
    // Relative colorimetric maps white to white, so a profile with a D50 white does not tint the
    // picture.
    cmsHTRANSFORM transform =
        cmsCreateTransform(srgb, TYPE_BGR_8, target, TYPE_BGR_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(transform, nullptr);
    auto memory = tk::resolve(stored);
    // Rows go through one at a time because a row may be longer than its pixels. The count passed
    // is in pixels, and equal input and output layouts allow the same row to be both.
    for (int32_t y = 0; y < stored->Height; ++y) {
        uint8_t *row = tk::displayRow(stored, memory, y);
        cmsDoTransform(transform, row, row, cmsUInt32Number(stored->Width));
    }
    cmsDeleteTransform(transform);
    cmsCloseProfile(target);
    cmsCloseProfile(srgb);
}

// The largest of the three channels' mean differences.
double meanDifference(const struct_TK_Bitmap &a, const struct_TK_Bitmap &b) {
    // Pictures of different sizes get a value far above the upper bounds the tests set, so a wrong
    // size fails them without reading outside either bitmap.
    if (a.Width != b.Width || a.Height != b.Height) return 1e9;
    // Channels are summed apart and the worst one is returned, so an error in one channel is not
    // diluted by the others. Over 4 pixels, sums of 12, 0 and 0 give 3.0, not 1.0.
    double sums[3] = {};
    for (int32_t y = 0; y < a.Height; ++y)
        for (int32_t x = 0; x < a.Width; ++x) {
            const uint32_t p = tktest::rgbAt(a, x, y), q = tktest::rgbAt(b, x, y);
            for (int c = 0; c < 3; ++c)
                sums[c] += std::abs(int((p >> (8 * c)) & 0xFF) - int((q >> (8 * c)) & 0xFF));
        }
    const double pixels = double(a.Width) * a.Height;
    return std::max({sums[0], sums[1], sums[2]}) / pixels;
}

// A failed encode is recorded but does not stop the test; the caller then goes on with whatever
// bytes were produced.
Bytes encode(struct_TK_Bitmap *bitmap, int32_t format, int32_t depth, int32_t quality,
             const Bytes &profile) {
    tk::PictureMetadata metadata;
    metadata.iccProfile = profile;
    Bytes bytes;
    EXPECT_EQ(tk::encodePicture(bitmap, format, depth, quality, bytes, &metadata), TK_SUCCESS);
    return bytes;
}

int loadBytes(const Bytes &file, struct_TK_Bitmap *bitmap, uint32_t flags, int32_t depth = 0,
              int32_t order = TK_ORDER_BGR) {
    struct_load_options options;
    tk::defaultLoadOptions(&options, sizeof(options));
    // The flags are added to the defaults, so passing 0 means a default load. The tests use that
    // as the load which leaves the stored pixels unconverted.
    options.Flags |= flags;
    return tk::loadMemory(file.data(), bitmap, sizeof(*bitmap), depth, order, int32_t(file.size()),
                          &options, nullptr);
}

Bytes profileOf(const Bytes &file) {
    tk::MemorySource source(tk::ByteSpan{file.data(), file.size()});
    // The codec is chosen from the leading bytes, as for a file of unknown format, so the tests
    // need not say which reader they expect.
    const tk::Codec *codec = tk::findCodec(source.prefix(16));
    Bytes profile;
    // A single byte stands for "no codec, or one that reads no profiles". It keeps that case apart
    // from an empty result, so a test expecting no profile cannot pass because the file was not
    // recognised.
    if (!codec || !codec->readIccProfile) return {1};
    EXPECT_EQ(codec->readIccProfile(source, &profile), TK_SUCCESS);
    return profile;
}

// ---- every format that holds a profile ----

struct FormatCase {
    const char *name;
    int32_t format;
    int32_t quality;   // best: lossless WebP, JPEG at 100
    double tolerance;  // of the stored pixels as loaded (JPEG is lossy)
};

// GoogleTest prints a parameter through this operator; without it a failure would show the
// struct's raw bytes.
std::ostream &operator<<(std::ostream &out, const FormatCase &c) { return out << c.name; }

// The lossless formats have a tolerance of zero: their default load has to give back the stored
// pixels exactly.
const FormatCase kFormats[] = {
    {"jpeg", TK_FMT_JPEG, 2, 2.0},
    {"png", TK_FMT_PNG, 0, 0.0},
    {"webp", TK_FMT_WEBP, 2, 0.0},
    {"tiff", TK_FMT_TIFF, 0, 0.0},
};

class ProfiledFile : public testing::TestWithParam<FormatCase> {};

// Each file is loaded twice: as shown, it is held against the original, and by default, against
// the stored pixels. The second comparison would catch a loader that converted without being
// asked.
TEST_P(ProfiledFile, AsShownMatchesTheOriginalAndStoredPixelsStayOtherwise) {
    const FormatCase &c = GetParam();
    Bitmap original;
    ASSERT_NO_FATAL_FAILURE(makeOriginal(original.get()));
    // One profile carries an ID and the other does not, so both ways of identifying a profile are
    // used.
    for (const Bytes &profile : {proPhotoProfile(), swappedProfile()}) {
        // An empty vector is how saveProfile reports failure; going on would test files without a
        // profile.
        ASSERT_FALSE(profile.empty());
        Bitmap stored;
        ASSERT_NO_FATAL_FAILURE(storeThrough(profile, original.get(), stored.get()));
        // The wide-gamut and swapped pictures look clearly unlike the original.
        ASSERT_GT(meanDifference(*stored.get(), *original.get()), 10.0);
        const Bytes file = encode(stored.get(), c.format, 24, c.quality, profile);
        // The profile has to come back byte for byte, before the colours are looked at, so a
        // damaged profile is told apart from a wrong conversion.
        EXPECT_EQ(profileOf(file), profile) << c.name;

        Bitmap shown, kept;
        // The bound of 3.0 leaves room for rounding to 8 bits twice, once into the profile and
        // once out of it, and for JPEG's loss.
        ASSERT_EQ(loadBytes(file, shown.get(), TK_LOAD_AS_SHOWN), TK_SUCCESS);
        EXPECT_LE(meanDifference(*shown.get(), *original.get()), 3.0) << c.name;
        ASSERT_EQ(loadBytes(file, kept.get(), 0), TK_SUCCESS);
        EXPECT_LE(meanDifference(*kept.get(), *stored.get()), c.tolerance) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ProfiledFile, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<FormatCase> &info) {
                             // The name becomes part of the test's name, so it may hold only
                             // letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// HEIF files are not written by the toolkit: libheif makes this one, with
// the profile beside its primary image.
Bytes heifWithProfile(struct_TK_Bitmap *picture, const Bytes &profile,
                      heif_color_primaries nclxPrimaries = heif_color_primaries_unspecified) {
    // A failure at any checked step gives an empty file, which the callers take as a reason to
    // skip.
    heif_image *image = nullptr;
    const int width = picture->Width, height = picture->Height;
    if (heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image)
            .code != heif_error_Ok)
        return {};
    heif_image_add_plane(image, heif_channel_interleaved, width, height, 8);
    int stride = 0;
    uint8_t *plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t c = tktest::rgbAt(*picture, x, y);
            // The plane's stride is libheif's choice and may exceed three bytes per pixel times
            // the width, so each row is found through it.
            uint8_t *out = plane + size_t(y) * size_t(stride) + 3 * size_t(x);
            // rgbAt packs a pixel as 0xRRGGBB and the plane wants R, G, B in that order: 0xC8283C
            // becomes 200, 40, 60.
            out[0] = uint8_t(c >> 16);
            out[1] = uint8_t(c >> 8);
            out[2] = uint8_t(c);
        }
    // The image gets either code points or an ICC profile, not both. When primaries are named the
    // `profile` argument is ignored, and callers pass an empty one.
    if (nclxPrimaries != heif_color_primaries_unspecified) {
        heif_color_profile_nclx *nclx = heif_nclx_color_profile_alloc();
        heif_nclx_color_profile_set_color_primaries(nclx, uint16_t(nclxPrimaries));
        heif_nclx_color_profile_set_transfer_characteristics(
            nclx, heif_transfer_characteristic_IEC_61966_2_1);
        heif_nclx_color_profile_set_matrix_coefficients(nclx,
                                                        heif_matrix_coefficients_ITU_R_BT_601_6);
        // Samples use the whole range 0 to 255, as the RGB input does, rather than the narrower
        // video levels.
        nclx->full_range_flag = 1;
        heif_image_set_nclx_color_profile(image, nclx);
        // The image holds its own copy of the description, so this one can go at once.
        heif_nclx_color_profile_free(nclx);
    } else {
        // "prof" is the container's type code for an unrestricted ICC profile.
        heif_image_set_raw_color_profile(image, "prof", profile.data(), profile.size());
    }
    heif_context *context = heif_context_alloc();
    heif_encoder *encoder = nullptr;
    Bytes file;
    // A libheif built without an AV1 encoder fails here, and the file stays empty.
    if (heif_context_get_encoder_for_format(context, heif_compression_AV1, &encoder).code ==
        heif_error_Ok) {
        // High but still lossy, so pictures read back from this file are compared with a tolerance
        // and not for equality.
        heif_encoder_set_lossy_quality(encoder, 98);
        heif_image_handle *handle = nullptr;
        if (heif_context_encode_image(context, image, encoder, nullptr, &handle).code ==
            heif_error_Ok) {
            heif_writer writer{};
            writer.writer_api_version = 1;
            // The lambda captures nothing, as it must to become a C function pointer; the output
            // vector arrives through the user pointer given to heif_context_write. It appends, so
            // the data may come in several calls.
            writer.write = [](heif_context *, const void *data, size_t size,
                              void *out) -> heif_error {
                auto *bytes = static_cast<Bytes *>(out);
                bytes->insert(bytes->end(), static_cast<const uint8_t *>(data),
                              static_cast<const uint8_t *>(data) + size);
                return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
            };
            heif_context_write(context, &writer, &file);
            heif_image_handle_release(handle);
        }
        heif_encoder_release(encoder);
    }
    heif_context_free(context);
    heif_image_release(image);
    return file;
}

TEST(ColourProfile, HeifPrimaryImagesProfileIsReadAndApplied) {
    Bitmap original;
    ASSERT_NO_FATAL_FAILURE(makeOriginal(original.get()));
    const Bytes profile = swappedProfile();
    Bitmap stored;
    ASSERT_NO_FATAL_FAILURE(storeThrough(profile, original.get(), stored.get()));
    const Bytes file = heifWithProfile(stored.get(), profile);
    // A missing encoder says nothing about the toolkit, so the test is skipped, not failed.
    if (file.empty()) GTEST_SKIP() << "libheif has no AV1 encoder here";
    EXPECT_EQ(profileOf(file), profile);
    Bitmap shown, kept;
    ASSERT_EQ(loadBytes(file, shown.get(), TK_LOAD_AS_SHOWN), TK_SUCCESS);
    EXPECT_LE(meanDifference(*shown.get(), *original.get()), 3.0);
    // Even the default load is allowed 3.0 here, because the AV1 encoding itself changes the
    // pixels.
    ASSERT_EQ(loadBytes(file, kept.get(), 0), TK_SUCCESS);
    EXPECT_LE(meanDifference(*kept.get(), *stored.get()), 3.0);
}

// Colours given by code points alone: Display P3's primaries go through a
// profile made of them; sRGB's need nothing.
TEST(ColourProfile, HeifColoursGivenByPrimariesAloneAreBroughtToSrgb) {
    Bitmap original;
    ASSERT_NO_FATAL_FAILURE(makeOriginal(original.get()));
    const Bytes p3 = rgbProfile({{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}, kD65,
                                srgbCurve(), true);
    Bitmap stored;
    ASSERT_NO_FATAL_FAILURE(storeThrough(p3, original.get(), stored.get()));
    // This proves that the check below can fail. The bound is lower than the one for the other
    // profiles because Display P3 lies closer to sRGB, so its stored values move less.
    ASSERT_GT(meanDifference(*stored.get(), *original.get()), 5.0);
    const Bytes file = heifWithProfile(stored.get(), {}, heif_color_primaries_SMPTE_EG_432_1);
    if (file.empty()) GTEST_SKIP() << "libheif has no AV1 encoder here";
    // No ICC profile was embedded, so the reader has to supply one made from the primaries. Only
    // its colour space is checked, since its bytes need not equal those of `p3`.
    EXPECT_EQ(tk::profileSpaceOf(profileOf(file)), tk::ProfileSpace::Rgb);
    Bitmap shown;
    ASSERT_EQ(loadBytes(file, shown.get(), TK_LOAD_AS_SHOWN), TK_SUCCESS);
    EXPECT_LE(meanDifference(*shown.get(), *original.get()), 3.0);

    // With sRGB's primaries the reader must succeed and give an empty profile. If no file could be
    // made, profileOf would return its one-byte marker and this would fail.
    const Bytes srgb = heifWithProfile(original.get(), {}, heif_color_primaries_ITU_R_BT_709_5);
    EXPECT_TRUE(profileOf(srgb).empty());
}

// ---- every pixel layout ----

struct LayoutCase {
    const char *name;
    int32_t depth;  // of the file and of the load
    int32_t order;  // the load's
};

std::ostream &operator<<(std::ostream &out, const LayoutCase &c) { return out << c.name; }

class ProfiledLayout : public testing::TestWithParam<LayoutCase> {};

// PNG holds every layout: colour at 24, 32 (with alpha), 48 and 64 bits, in
// both orders, and palette pictures.
TEST_P(ProfiledLayout, ComesToTheOriginalsColours) {
    const LayoutCase &c = GetParam();
    Bitmap original;
    ASSERT_NO_FATAL_FAILURE(makeOriginal(original.get(), 16, 12));
    const Bytes profile = swappedProfile();
    Bitmap stored;
    ASSERT_NO_FATAL_FAILURE(storeThrough(profile, original.get(), stored.get()));
    // The profile is applied at 24 bits, the layout storeThrough works in, and only then is the
    // picture brought to the case's depth, in place.
    if (c.depth != 24) {
        ASSERT_EQ(tk::convertBitmap(stored.get(), stored.get(), c.depth, TK_ORDER_BGR), TK_SUCCESS);
    }
    if (c.depth == 32) {
        // An alpha ramp, which the conversion leaves as it is.
        auto memory = tk::resolve(stored.get());
        // Alpha is the fourth byte of a pixel. The ramp runs from 0 to 240 in steps of 16, a
        // different value for each column, so moved or converted alpha shows up.
        for (int32_t y = 0; y < 12; ++y)
            for (int32_t x = 0; x < 16; ++x)
                tk::displayRow(stored.get(), memory, y)[4 * x + 3] = uint8_t(x * 16);
    }
    // The bitmap encoded is in BGR order whatever the case, so the RGB cases also test that the
    // conversion honours the order asked of the load.
    const Bytes file = encode(stored.get(), TK_FMT_PNG, c.depth, 0, profile);
    Bitmap shown;
    ASSERT_EQ(loadBytes(file, shown.get(), TK_LOAD_AS_SHOWN, c.depth, c.order), TK_SUCCESS);
    EXPECT_EQ(shown->BitsPerPixel, c.depth);
    if (c.depth > 8) {
        EXPECT_EQ(shown->Order, c.order);
    }
    // A palette of the picture's colours carries them within a few levels.
    EXPECT_LE(meanDifference(*shown.get(), *original.get()), c.depth == 8 ? 6.0 : 3.0);
    // In both 32-bit orders alpha stays in byte 3, so one check serves BGRA and RGBA. Row 5 stands
    // for the rest, as the ramp is the same in each row.
    if (c.depth == 32) {
        auto memory = tk::resolve(shown.get());
        for (int32_t x = 0; x < 16; ++x)
            EXPECT_EQ(tk::displayRow(shown.get(), memory, 5)[4 * x + 3], x * 16);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ProfiledLayout,
    testing::Values(LayoutCase{"bgr24", 24, TK_ORDER_BGR}, LayoutCase{"rgb24", 24, TK_ORDER_RGB},
                    LayoutCase{"bgra32", 32, TK_ORDER_BGR}, LayoutCase{"rgba32", 32, TK_ORDER_RGB},
                    LayoutCase{"bgr48", 48, TK_ORDER_BGR}, LayoutCase{"rgb64", 64, TK_ORDER_RGB},
                    LayoutCase{"palette8", 8, TK_ORDER_BGR}),
    [](const testing::TestParamInfo<LayoutCase> &info) { return std::string(info.param.name); });

// A picture of more pixels than one band is converted in bands on the
// toolkit's workers; every band comes out as one piece would.
TEST(ColourProfile, LargePicturesAreConvertedInBandsOnThePool) {
    // That makes 716,800 pixels.
    Bitmap original;
    ASSERT_NO_FATAL_FAILURE(makeOriginal(original.get(), 1024, 700));
    const Bytes profile = swappedProfile();
    Bitmap stored;
    ASSERT_NO_FATAL_FAILURE(storeThrough(profile, original.get(), stored.get()));
    const Bytes file = encode(stored.get(), TK_FMT_PNG, 24, 0, profile);
    Bitmap shown;
    ASSERT_EQ(loadBytes(file, shown.get(), TK_LOAD_AS_SHOWN), TK_SUCCESS);
    // A closer bound than elsewhere is possible: PNG loses nothing, and the swapped profile only
    // exchanges channels within sRGB's gamut.
    EXPECT_LE(meanDifference(*shown.get(), *original.get()), 1.0);
    // The last row, in the last band, too.
    for (int32_t x = 0; x < 1024; x += 97) {
        // A mean over 700 rows would hide one bad row, so single pixels are compared here. Steps
        // of 97 give eleven columns, from 0 to 970.
        const uint32_t got = tktest::rgbAt(*shown.get(), x, 699),
                       want = tktest::rgbAt(*original.get(), x, 699);
        // The shifts 0, 8 and 16 pick blue, green and red out of the packed colour.
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(int((got >> (8 * c)) & 0xFF), int((want >> (8 * c)) & 0xFF), 3) << x;
    }
}

TEST(ColourProfile, GrayPicturesGoThroughAGrayProfileToSrgbGray) {
    Bitmap ramp;
    // With 256 columns each gray level occurs once per row, and a pixel's column is also its
    // stored value.
    ASSERT_NO_FATAL_FAILURE(tktest::makeBitmap(ramp.get(), 256, 2, 8, TK_ORDER_GRAY, TK_TOP_LEFT));
    auto memory = tk::resolve(ramp.get());
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 256; ++x) tk::displayRow(ramp.get(), memory, y)[x] = uint8_t(x);
    const Bytes file = encode(ramp.get(), TK_FMT_PNG, 8, 0, linearGrayProfile());
    Bitmap shown;
    ASSERT_EQ(loadBytes(file, shown.get(), TK_LOAD_AS_SHOWN), TK_SUCCESS);
    // Fatal, because the row is read below as one byte per pixel.
    ASSERT_EQ(shown->Order, TK_ORDER_GRAY);
    auto shownMemory = tk::resolve(shown.get());
    const uint8_t *row = tk::displayRow(shown.get(), shownMemory, 1);
    for (int x : {0, 10, 64, 128, 200, 255}) {
        // Linear light encoded with sRGB's curve.
        const double v = x / 255.0;
        // The short linear piece near black applies to x = 0 alone here. For x = 64, v is 0.251
        // and the encoded value 0.538, so the expected level is about 137.
        const double encoded = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
        EXPECT_NEAR(row[x], encoded * 255, 1.5) << x;
    }
}

// Profiles that leave the pixels as they are: sRGB's own, one of other
// colours than the pixels, bytes that are no profile at all.
TEST(ColourProfile, SrgbForeignAndBrokenProfilesChangeNothing) {
    Bitmap original;
    ASSERT_NO_FATAL_FAILURE(makeOriginal(original.get()));
    Bytes broken = srgbProfile();
    // The first 128 bytes are the ICC header and stay valid; everything after them, beginning with
    // the tag table, is overwritten. The profile so passes for one until its tags are needed.
    for (size_t i = 128; i < broken.size(); ++i) broken[i] = uint8_t(i * 7);
    Bytes unknownSpace = srgbProfile();
    // Bytes 16 to 19 of the header name the colour space of the data. The signature is four
    // characters, its trailing space included, and no terminator is copied.
    std::memcpy(unknownSpace.data() + 16, "HSV ", 4);
    for (const Bytes &profile : {srgbProfile(), linearGrayProfile(), broken, unknownSpace}) {
        const Bytes file = encode(original.get(), TK_FMT_PNG, 24, 0, profile);
        Bitmap shown;
        ASSERT_EQ(loadBytes(file, shown.get(), TK_LOAD_AS_SHOWN), TK_SUCCESS);
        // Exactly zero, since PNG is lossless and an ignored profile leaves no rounding behind.
        EXPECT_EQ(meanDifference(*shown.get(), *original.get()), 0.0);
    }
}

// ---- the cache ----

TEST(ColourProfile, ManyLoadsOfOneProfileOnManyThreadsBuildOneTransform) {
    // A profile no other test uses, so that its transform is not built yet.
    const Bytes profile = proPhotoProfile(1.7);
    Bitmap original;
    ASSERT_NO_FATAL_FAILURE(makeOriginal(original.get()));
    Bitmap stored;
    ASSERT_NO_FATAL_FAILURE(storeThrough(profile, original.get(), stored.get()));
    // Two formats carry the same profile, so the transform has to be found by the profile itself
    // and not by the file it came in.
    const Bytes png = encode(stored.get(), TK_FMT_PNG, 24, 0, profile);
    const Bytes tiff = encode(stored.get(), TK_FMT_TIFF, 24, 0, profile);
    // The counter covers the whole process and other tests may have raised it, so only its growth
    // from here on counts.
    const uint64_t before = tk::colourTransformsBuilt();
    std::vector<std::thread> threads;
    // Each thread writes its own element, which needs no lock. The starting value fails the bound
    // below, so a thread that stopped at a failed load is noticed.
    std::vector<double> differences(8, 1e9);
    for (size_t t = 0; t < differences.size(); ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 4; ++i) {
                Bitmap shown;
                if (loadBytes(t % 2 ? png : tiff, shown.get(), TK_LOAD_AS_SHOWN) != TK_SUCCESS)
                    return;
                differences[t] = meanDifference(*shown.get(), *original.get());
            }
        });
    for (std::thread &thread : threads) thread.join();
    // Eight threads with four loads each make 32 loads, half the threads reading PNG and half
    // TIFF, and together they may build one transform.
    EXPECT_EQ(tk::colourTransformsBuilt() - before, 1u);
    for (double difference : differences) EXPECT_LE(difference, 3.0);
}

// ---- JPEG: profiles in several segments, CMYK through its profile ----

// The file with `profile` in APP2 segments of `chunk` bytes of it each,
// right after the start marker, in the order of `sequence` (1-based chunk
// numbers; the count written is `count`).
Bytes withProfileSegments(const Bytes &jpeg, const Bytes &profile, size_t chunk,
                          std::vector<int> sequence, int count) {
    // The start marker is two bytes long, and the segments go between it and the rest of the file.
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    for (int number : sequence) {
        // A number out of the count's range carries the first chunk's bytes.
        const size_t first = number >= 1 && number <= count ? size_t(number - 1) * chunk : 0;
        // The last chunk may be shorter than the others. A chunk may not start beyond the
        // profile's end, because the unsigned subtraction would wrap.
        const size_t length = std::min(chunk, profile.size() - first);
        // The length field counts itself (2), the signature (12), the two numbers (2) and the
        // data, but not the marker. A chunk of 60000 bytes gives 60016, written as 0xEA 0x70. The
        // field's limit of 65535 leaves at most 65519 bytes of profile per segment.
        const size_t segment = 2 + 14 + length;
        const uint8_t head[4] = {0xFF, 0xE2, uint8_t(segment >> 8), uint8_t(segment)};
        out.insert(out.end(), head, head + 4);
        const char *signature = "ICC_PROFILE";
        // Twelve bytes: the eleven letters and the string's terminating zero, which belongs to the
        // signature.
        out.insert(out.end(), signature, signature + 12);
        out.push_back(uint8_t(number));
        out.push_back(uint8_t(count));
        out.insert(out.end(), profile.begin() + first, profile.begin() + first + length);
    }
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

TEST(JpegProfile, ChunksJoinInSequenceOrderOnlyWhenEveryOneIsThereOnce) {
    const Bytes gray(16 * 8, 128);
    tktest::EncodeOptions options;
    options.input = JCS_GRAYSCALE;
    options.components = 1;
    const Bytes jpeg = tktest::encodeJpeg(16, 8, gray, options);
    const Bytes profile = proPhotoProfile();
    // Adding one keeps the remainder of the division from needing a fourth chunk. A size of 601
    // gives 201, so the chunks hold 201, 201 and 199 bytes; 200 would leave one byte over.
    const size_t chunk = profile.size() / 3 + 1;  // three chunks
    EXPECT_EQ(profileOf(withProfileSegments(jpeg, profile, chunk, {1, 2, 3}, 3)), profile);
    EXPECT_EQ(profileOf(withProfileSegments(jpeg, profile, chunk, {3, 1, 2}, 3)), profile);
    // An incomplete set gives no profile rather than a damaged one. The cases are a missing chunk,
    // a repeated one, a count higher than the chunks present, and a number below 1.
    EXPECT_TRUE(profileOf(withProfileSegments(jpeg, profile, chunk, {1, 3}, 3)).empty());
    EXPECT_TRUE(profileOf(withProfileSegments(jpeg, profile, chunk, {1, 2, 2, 3}, 3)).empty());
    EXPECT_TRUE(profileOf(withProfileSegments(jpeg, profile, chunk, {1, 2, 3}, 4)).empty());
    EXPECT_TRUE(profileOf(withProfileSegments(jpeg, profile, chunk, {0, 1, 2}, 3)).empty());
    // A file without such segments is read successfully and has an empty profile.
    EXPECT_TRUE(profileOf(jpeg).empty());
}

TEST(JpegProfile, ALargeProfileGoesWholeThroughEveryWriterInSeveralJpegSegments) {
    // A profile of more than two segments: a long description tag.
    cmsHPROFILE wide = cmsCreate_sRGBProfile();
    cmsMLU *text = cmsMLUalloc(nullptr, 1);
    const std::string description(70000, 'p');
    cmsMLUsetASCII(text, "en", "US", description.c_str());
    // The profile stores a copy of the text, which is why it can be freed before the profile is
    // saved.
    cmsWriteTag(wide, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
    const Bytes profile = saveProfile(wide, false);
    // 65519 is the most profile data one segment can hold. The description is stored as UTF-16, so
    // its 70000 characters take 140000 bytes, more than the 131038 that two segments carry.
    ASSERT_GT(profile.size(), 2 * 65519u);
    Bitmap original;
    // The picture can be tiny and the quality low, since only the profile is compared.
    ASSERT_NO_FATAL_FAILURE(makeOriginal(original.get(), 8, 8));
    // WebP's reader looks at the first bytes of the file first, which such
    // a profile does not fit in.
    for (int32_t format : {TK_FMT_JPEG, TK_FMT_PNG, TK_FMT_WEBP, TK_FMT_TIFF})
        EXPECT_EQ(profileOf(encode(original.get(), format, 24, 0, profile)), profile) << format;
}

// A CMYK output profile whose cyan ink prints as magenta would and magenta
// as cyan: the inks through it give other colours than the plain formula.
Bytes swappedInkProfile() {
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 2.1);  // a plain 16-bit table (lut16)
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    // This transform turns the colour computed for each table node into Lab. It is passed to the
    // sampler as its cargo, so it has to outlive the sampling.
    cmsHTRANSFORM toLab =
        cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsPipeline *pipeline = cmsPipelineAlloc(nullptr, 4, 3);
    // Nine grid points for each of four inks make 6561 nodes, each with three Lab values.
    cmsStage *table = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
    cmsStageSampleCLut16bit(
        table,
        [](const cmsUInt16Number in[], cmsUInt16Number out[], void *cargo) -> cmsInt32Number {
            // The exchange happens here: c is taken from the second ink and m from the first. Full
            // cyan arrives as (65535, 0, 0, 0), giving c = 0 and m = 1, so the colour is (1, 0,
            // 1), magenta.
            const double c = in[1] / 65535.0, m = in[0] / 65535.0, y = in[2] / 65535.0,
                         k = in[3] / 65535.0;
            const double rgb[3] = {(1 - c) * (1 - k), (1 - m) * (1 - k), (1 - y) * (1 - k)};
            cmsCIELab colour;
            cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), rgb, &colour, 1);
            cmsFloat2LabEncoded(out, &colour);
            // A zero here would end the sampling early.
            return TRUE;
        },
        toLab, 0);
    // The pipeline takes over the stage, so freeing the pipeline later frees the table too.
    cmsPipelineInsertStage(pipeline, cmsAT_BEGIN, table);
    // AToB0 is the direction from inks to Lab, the one needed to show a picture. The tag stores a
    // copy of the pipeline.
    cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipelineFree(pipeline);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return saveProfile(profile, true);
}

TEST(JpegProfile, CmykGoesThroughItsProfileWhenShown) {
    const Bytes profile = swappedInkProfile();
    ASSERT_EQ(tk::profileSpaceOf(profile), tk::ProfileSpace::Cmyk);
    for (const bool adobe : {true, false}) {
        // Full cyan ink, as the file stores it (inverted with the marker).
        Bytes inks;
        // With the Adobe marker full cyan is written as 0, 255, 255, 255, and without it as 255,
        // 0, 0, 0. Both files mean the same inks and must give the same colours.
        for (int i = 0; i < 16 * 16; ++i)
            for (uint8_t ink : {255, 0, 0, 0}) inks.push_back(adobe ? uint8_t(255 - ink) : ink);
        tktest::EncodeOptions options;
        options.input = JCS_CMYK;
        options.components = 4;
        options.stored = JCS_CMYK;
        options.adobeMarker = adobe;
        // The table takes 39366 bytes, so the profile fits in the single chunk of 60000.
        const Bytes file =
            withProfileSegments(tktest::encodeJpeg(16, 16, inks, options), profile, 60000, {1}, 1);
        Bitmap shown, plain;
        ASSERT_EQ(loadBytes(file, shown.get(), TK_LOAD_AS_SHOWN), TK_SUCCESS);
        ASSERT_EQ(loadBytes(file, plain.get(), 0), TK_SUCCESS);
        // The picture is one flat colour, so a pixel at its centre is enough. Blue is high in both
        // magenta and cyan, so only red and green tell them apart.
        const uint32_t magenta = tktest::rgbAt(*shown.get(), 8, 8),
                       cyan = tktest::rgbAt(*plain.get(), 8, 8);
        EXPECT_GE(magenta >> 16, 0xE0u) << adobe;          // red
        EXPECT_LE((magenta >> 8) & 0xFF, 0x20u) << adobe;  // green
        EXPECT_LE(cyan >> 16, 0x20u) << adobe;
        EXPECT_GE((cyan >> 8) & 0xFF, 0xE0u) << adobe;
    }
}

// ---- conversions and other programs ----

std::string tempPath(const char *name) {
    // The process number keeps test programs running at the same time from using each other's
    // files.
    return testing::TempDir() + "colour_" + std::to_string(::getpid()) + "_" + name;
}

std::vector<unsigned short> wide(const std::string &text) {
    return std::vector<unsigned short>(text.begin(), text.end() + 1);
}

void writeFile(const std::string &path, const Bytes &bytes) {
    // The stream is a temporary, so the file is flushed and closed by the end of this statement,
    // before anything reads it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes readFile(const std::string &path) {
    // A file that cannot be opened gives an empty result.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A conversion that keeps the profile writes the stored colours and the
// profile, byte for byte as Pillow reads it; one into a format that holds
// none, or without the option, writes the colours as shown.
TEST(ColourProfile, ConvertKeepsTheProfileWhereTheOutputHoldsOneAndPillowReadsIt) {
    Bitmap original;
    ASSERT_NO_FATAL_FAILURE(makeOriginal(original.get()));
    const Bytes profile = swappedProfile();
    Bitmap stored;
    ASSERT_NO_FATAL_FAILURE(storeThrough(profile, original.get(), stored.get()));
    const std::string source = tempPath("source.png");
    writeFile(source, encode(stored.get(), TK_FMT_PNG, 24, 0, profile));
    // The profile is also written to a file of its own, for the Python check to compare with.
    writeFile(tempPath("profile.icc"), profile);
    struct Case {
        const char *name;
        int32_t format;
        uint32_t flags;
        // Tells both whether the profile must be found in the output and which picture its pixels
        // are held against.
        bool keeps;
    } cases[] = {
        {"kept.jpg", TK_FMT_JPEG, TK_LOAD_AS_SHOWN | TK_LOAD_KEEP_PROFILE, true},
        {"kept.png", TK_FMT_PNG, TK_LOAD_AS_SHOWN | TK_LOAD_KEEP_PROFILE, true},
        {"kept.webp", TK_FMT_WEBP, TK_LOAD_AS_SHOWN | TK_LOAD_KEEP_PROFILE, true},
        {"kept.tif", TK_FMT_TIFF, TK_LOAD_AS_SHOWN | TK_LOAD_KEEP_PROFILE, true},
        {"shown.bmp", TK_FMT_BMP, TK_LOAD_AS_SHOWN | TK_LOAD_KEEP_PROFILE, false},
        {"shown.png", TK_FMT_PNG, TK_LOAD_AS_SHOWN, false},
    };
    for (const Case &c : cases) {
        struct_load_options options;
        tk::defaultLoadOptions(&options, sizeof(options));
        options.Flags |= c.flags;
        const std::string out = tempPath(c.name);
        ASSERT_EQ(tk::convertFile(wide(source).data(), wide(out).data(), c.format, 0, 0, 0, 2,
                                  &options, nullptr, nullptr),
                  TK_SUCCESS)
            << c.name;
        const Bytes written = readFile(out);
        // A file without the profile passes on either result of profileOf, the empty one or the
        // one-byte marker, since neither equals the profile.
        EXPECT_EQ(profileOf(written) == profile, c.keeps) << c.name;
        Bitmap loaded;
        // Loaded by default, so the comparison sees the pixels as they were written. An output
        // that kept the profile must hold the stored colours, one that dropped it the original's.
        ASSERT_EQ(loadBytes(written, loaded.get(), 0), TK_SUCCESS) << c.name;
        EXPECT_LE(meanDifference(*loaded.get(), c.keeps ? *stored.get() : *original.get()), 3.0)
            << c.name;
        if (c.keeps) {
            // The script exits with the result of "not equal": False becomes status 0 and True 1.
            // A missing interpreter or Pillow also gives a non-zero status and fails the check.
            const std::string command =
                "/usr/bin/python3 -c \"import sys; from PIL import Image; "
                "sys.exit(Image.open(sys.argv[1]).info.get('icc_profile') != "
                "open(sys.argv[2], 'rb').read())\" '" +
                out + "' '" + tempPath("profile.icc") + "'";
            EXPECT_EQ(std::system(command.c_str()), 0) << c.name;
        }
        std::remove(out.c_str());
    }
    std::remove(source.c_str());
    std::remove(tempPath("profile.icc").c_str());
}

}  // namespace
