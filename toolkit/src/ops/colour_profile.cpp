#include "ops/colour_profile.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <list>
#include <mutex>
#include <type_traits>

#include "file/codecs/codec.h"
#include "file/codecs/icc_payload.h"
#include "file/source.h"
#include "kernel/bitmap_store.h"
#include "kernel/work_pool.h"

namespace tk {

// A built transform with the Little CMS context it lives in. Each has a
// context of its own, so no state is shared between transforms built on
// different threads.
struct ColourTransform {
    cmsContext context = nullptr;
    cmsHTRANSFORM transform = nullptr;
    ~ColourTransform() {
        if (transform) cmsDeleteTransform(transform);
        if (context) cmsDeleteContext(context);
    }
};

namespace {

// Kept transforms; a folder's photos come from a few cameras at most.
constexpr size_t kCachedTransforms = 32;
// Profile bytes kept for comparing keys, across all entries.
constexpr size_t kCachedProfileBytes = size_t(16) << 20;
// Pixels below which a picture is converted on the calling thread alone.
constexpr size_t kPixelsPerBand = size_t(1) << 18;

uint32_t bigEndian32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// What a transform takes and gives; part of the cache key.
enum class Layout : uint8_t {
    Bgr8,
    Rgb8,
    Bgra8,
    Rgba8,
    Bgr16,
    Rgb16,
    Bgra16,
    Rgba16,
    Gray8,
    Gray16,
    Cmyk8,
    InvertedCmyk8
};

cmsUInt32Number lcmsType(Layout layout) {
    switch (layout) {
        case Layout::Bgr8:
            return TYPE_BGR_8;
        case Layout::Rgb8:
            return TYPE_RGB_8;
        case Layout::Bgra8:
            return TYPE_BGRA_8;
        case Layout::Rgba8:
            return TYPE_RGBA_8;
        case Layout::Bgr16:
            return TYPE_BGR_16;
        case Layout::Rgb16:
            return TYPE_RGB_16;
        case Layout::Bgra16:
            return TYPE_BGRA_16;
        case Layout::Rgba16:
            return TYPE_RGBA_16;
        case Layout::Gray8:
            return TYPE_GRAY_8;
        case Layout::Gray16:
            return TYPE_GRAY_16;
        case Layout::Cmyk8:
            return TYPE_CMYK_8;
        case Layout::InvertedCmyk8:
            return TYPE_CMYK_8_REV;
    }
    return 0;
}

bool isGrayLayout(Layout layout) { return layout == Layout::Gray8 || layout == Layout::Gray16; }
bool isCmykLayout(Layout layout) {
    return layout == Layout::Cmyk8 || layout == Layout::InvertedCmyk8;
}

// sRGB's tone curve: a line near black, then a 2.4 power.
cmsToneCurve *srgbCurve(cmsContext context) {
    const cmsFloat64Number parameters[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(context, 4, parameters);
}

// The profile the pixels go to: sRGB, or gray with sRGB's white and tone
// curve for gray pictures.
cmsHPROFILE targetProfile(cmsContext context, bool gray) {
    if (!gray) return cmsCreate_sRGBProfileTHR(context);
    cmsToneCurve *curve = srgbCurve(context);
    if (!curve) return nullptr;
    cmsHPROFILE profile = cmsCreateGrayProfileTHR(context, cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    return profile;
}

struct ProfileHandle {
    cmsHPROFILE profile = nullptr;
    ~ProfileHandle() {
        if (profile) cmsCloseProfile(profile);
    }
};

// True when an RGB profile is sRGB's in all but name: matrix and shaper
// with sRGB's colorants and tone curves. Converting such pictures would
// only add rounding.
bool isSrgbLike(cmsContext context, cmsHPROFILE profile) {
    ProfileHandle srgb{cmsCreate_sRGBProfileTHR(context)};
    if (!srgb.profile) return false;
    constexpr cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                              cmsSigBlueColorantTag};
    constexpr cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (int i = 0; i < 3; ++i) {
        const auto *own = static_cast<const cmsCIEXYZ *>(cmsReadTag(profile, colorants[i]));
        const auto *want = static_cast<const cmsCIEXYZ *>(cmsReadTag(srgb.profile, colorants[i]));
        if (!own || !want) return false;
        // sRGB profiles of different makers differ in the fourth decimal.
        constexpr double kColorantSlack = 0.003;
        if (std::fabs(own->X - want->X) > kColorantSlack ||
            std::fabs(own->Y - want->Y) > kColorantSlack ||
            std::fabs(own->Z - want->Z) > kColorantSlack)
            return false;
        const auto *curve = static_cast<const cmsToneCurve *>(cmsReadTag(profile, curves[i]));
        const auto *wanted = static_cast<const cmsToneCurve *>(cmsReadTag(srgb.profile, curves[i]));
        if (!curve || !wanted) return false;
        for (int step = 0; step <= 16; ++step) {
            const float x = float(step) / 16.0f;
            if (std::fabs(cmsEvalToneCurveFloat(curve, x) - cmsEvalToneCurveFloat(wanted, x)) >
                0.004f)
                return false;
        }
    }
    return true;
}

// The pixels a transform takes and the pixels it gives.
struct Layouts {
    Layout in;
    Layout out;
    bool operator==(const Layouts &) const = default;
};

// What the cache holds for one profile and layout: the transform, or none
// when the pixels are to stay as they are (an sRGB profile, one of other
// colours than the pixels, one Little CMS cannot read).
struct CacheEntry {
    Layouts layout;
    size_t size;
    std::array<uint8_t, 16> id;  // the profile's own MD5 from its header, when it has one
    uint64_t hash;               // of the bytes, when it has none
    std::vector<uint8_t> bytes;  // kept for comparison, when it has none
    std::shared_ptr<const ColourTransform> transform;
};

// The key of a profile: the MD5 its header carries (bytes 84-99), which a
// profile's maker computes over the profile; else a hash of every byte, with
// the bytes compared in full on a match.
struct ProfileKey {
    std::array<uint8_t, 16> id{};
    bool hasId = false;
    uint64_t hash = 0;
};

ProfileKey keyOf(std::span<const uint8_t> profile) {
    ProfileKey key;
    std::memcpy(key.id.data(), profile.data() + 84, 16);
    key.hasId = std::any_of(key.id.begin(), key.id.end(), [](uint8_t b) { return b != 0; });
    if (!key.hasId) {
        uint64_t hash = 14695981039346656037ull;  // FNV-1a
        for (uint8_t byte : profile) hash = (hash ^ byte) * 1099511628211ull;
        key.hash = hash;
    }
    return key;
}

class TransformCache {
public:
    static TransformCache &shared() {
        static TransformCache cache;
        return cache;
    }

    // The transform for the profile and layout, built on the first call for
    // them; null when the pixels stay as they are. *failed is set when Little
    // CMS could not build one for lack of memory.
    std::shared_ptr<const ColourTransform> find(std::span<const uint8_t> profile, Layouts layout,
                                                bool *failed) {
        const ProfileKey key = keyOf(profile);
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (!matches(*it, key, profile, layout)) continue;
            entries_.splice(entries_.begin(), entries_, it);  // most recently used first
            return entries_.front().transform;
        }
        // Built under the lock: two threads loading photos of one camera at
        // once build its transform once.
        bool outOfMemory = false;
        std::shared_ptr<const ColourTransform> transform = build(profile, layout, &outOfMemory);
        if (outOfMemory) {
            *failed = true;
            return nullptr;
        }
        CacheEntry entry{layout, profile.size(), key.id, key.hash, {}, transform};
        if (!key.hasId) entry.bytes.assign(profile.begin(), profile.end());
        keptBytes_ += entry.bytes.size();
        entries_.push_front(std::move(entry));
        while (entries_.size() > kCachedTransforms ||
               (keptBytes_ > kCachedProfileBytes && entries_.size() > 1)) {
            keptBytes_ -= entries_.back().bytes.size();
            entries_.pop_back();
        }
        return transform;
    }

    uint64_t built() const { return built_.load(std::memory_order_relaxed); }

private:
    static bool matches(const CacheEntry &entry, const ProfileKey &key,
                        std::span<const uint8_t> profile, Layouts layout) {
        if (entry.layout != layout || entry.size != profile.size()) return false;
        if (key.hasId) return entry.bytes.empty() && entry.id == key.id;
        return !entry.bytes.empty() && entry.hash == key.hash &&
               std::equal(profile.begin(), profile.end(), entry.bytes.begin());
    }

    std::shared_ptr<const ColourTransform> build(std::span<const uint8_t> profile, Layouts layout,
                                                 bool *outOfMemory) {
        auto made = std::make_shared<ColourTransform>();
        made->context = cmsCreateContext(nullptr, nullptr);
        if (!made->context) {
            *outOfMemory = true;
            return nullptr;
        }
        ProfileHandle source{cmsOpenProfileFromMemTHR(made->context, profile.data(),
                                                      cmsUInt32Number(profile.size()))};
        if (!source.profile) return nullptr;
        const cmsColorSpaceSignature space = cmsGetColorSpace(source.profile);
        const bool gray = isGrayLayout(layout.in), cmyk = isCmykLayout(layout.in);
        if (space != (cmyk ? cmsSigCmykData : gray ? cmsSigGrayData : cmsSigRgbData))
            return nullptr;
        if (!gray && !cmyk && isSrgbLike(made->context, source.profile)) return nullptr;
        ProfileHandle target{targetProfile(made->context, gray)};
        if (!target.profile) {
            *outOfMemory = true;
            return nullptr;
        }
        // The one-pixel cache is left out so that one transform may run on
        // many threads at once; alpha is carried over untouched.
        made->transform = cmsCreateTransformTHR(
            made->context, source.profile, lcmsType(layout.in), target.profile,
            lcmsType(layout.out), INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE | cmsFLAGS_COPY_ALPHA);
        if (!made->transform) return nullptr;
        ++built_;
        return made;
    }

    std::mutex mutex_;
    std::list<CacheEntry> entries_;
    size_t keptBytes_ = 0;
    std::atomic<uint64_t> built_{0};
};

// The layout of a bitmap's pixels, false for pixels that are not converted
// pixel by pixel (palette indices, x1r5g5b5 words).
bool layoutOf(int32_t bitsPerPixel, int32_t order, Layout *layout) {
    const bool rgb = order == TK_ORDER_RGB;
    if (order == TK_ORDER_GRAY) {
        if (bitsPerPixel == 8)
            *layout = Layout::Gray8;
        else if (bitsPerPixel == 16)
            *layout = Layout::Gray16;
        else
            return false;
        return true;
    }
    switch (bitsPerPixel) {
        case 24:
            *layout = rgb ? Layout::Rgb8 : Layout::Bgr8;
            return true;
        case 32:
            *layout = rgb ? Layout::Rgba8 : Layout::Bgra8;
            return true;
        case 48:
            *layout = rgb ? Layout::Rgb16 : Layout::Bgr16;
            return true;
        case 64:
            *layout = rgb ? Layout::Rgba16 : Layout::Bgra16;
            return true;
        default:
            return false;
    }
}

// Converts every row in place, in bands on the toolkit's pool for large
// pictures.
void convertRows(const ColourTransform &transform, uint8_t *pixels, size_t stride, int32_t width,
                 int32_t height) {
    const size_t rowsPerBand =
        std::max<size_t>(1, kPixelsPerBand / std::max<size_t>(1, size_t(width)));
    const size_t bands = (size_t(height) + rowsPerBand - 1) / rowsPerBand;
    auto band = [&](size_t index) {
        const size_t first = index * rowsPerBand;
        const size_t count = std::min(rowsPerBand, size_t(height) - first);
        uint8_t *rows = pixels + first * stride;
        cmsDoTransformLineStride(transform.transform, rows, rows, cmsUInt32Number(width),
                                 cmsUInt32Number(count), cmsUInt32Number(stride),
                                 cmsUInt32Number(stride), 0, 0);
    };
    if (bands <= 1) {
        band(0);
        return;
    }
    WorkPool::shared().forEach(bands, band);
}

}  // namespace

ProfileSpace profileSpaceOf(std::span<const uint8_t> profile) {
    if (profile.size() < kIccHeaderBytes || std::memcmp(profile.data() + 36, "acsp", 4) != 0)
        return ProfileSpace::None;
    switch (bigEndian32(profile.data() + 16)) {
        case cmsSigRgbData:
            return ProfileSpace::Rgb;
        case cmsSigGrayData:
            return ProfileSpace::Gray;
        case cmsSigCmykData:
            return ProfileSpace::Cmyk;
        default:
            return ProfileSpace::Other;
    }
}

bool profileDescribes(std::span<const uint8_t> profile, int32_t bitsPerPixel, int32_t order) {
    const ProfileSpace space = profileSpaceOf(profile);
    if (order == TK_ORDER_GRAY && bitsPerPixel <= 16) return space == ProfileSpace::Gray;
    return space == ProfileSpace::Rgb;
}

int bringToSrgb(struct_TK_Bitmap *bitmap, std::span<const uint8_t> profile) {
    const ProfileSpace space = profileSpaceOf(profile);
    if (space != ProfileSpace::Rgb && space != ProfileSpace::Gray) return TK_SUCCESS;
    MemoryRef memory = resolve(bitmap);
    if (!memory) return TK_SUCCESS;
    const int32_t depth = bitmap->BitsPerPixel, order = bitmap->Order;
    bool failed = false;
    Layout layout;
    if (layoutOf(depth, order, &layout)) {
        if ((space == ProfileSpace::Gray) != isGrayLayout(layout)) return TK_SUCCESS;
        auto transform = TransformCache::shared().find(profile, {layout, layout}, &failed);
        if (transform)
            convertRows(*transform, memory->pixels, size_t(bitmap->BytesPerLine), bitmap->Width,
                        bitmap->Height);
    } else if (depth <= 8 && order != TK_ORDER_GRAY && space == ProfileSpace::Rgb) {
        // A palette picture's colours are its palette's entries (blue,
        // green, red and a spare byte, as 32-bit BGRA).
        auto transform =
            TransformCache::shared().find(profile, {Layout::Bgra8, Layout::Bgra8}, &failed);
        if (transform && !memory->palette.empty())
            cmsDoTransform(transform->transform, memory->palette.data(), memory->palette.data(),
                           cmsUInt32Number(memory->palette.size()));
    }
    return failed ? TK_ERR_NO_MEMORY : TK_SUCCESS;
}

int bringToSrgb(const Codec &codec, Source &source, struct_TK_Bitmap *bitmap) {
    if (!codec.readIccProfile) return TK_SUCCESS;
    std::vector<uint8_t> profile;
    if (codec.readIccProfile(source, &profile) != TK_SUCCESS) return TK_SUCCESS;
    return bringToSrgb(bitmap, profile);
}

std::vector<uint8_t> profileOfPrimaries(const RgbPrimaries &p, bool linear) {
    std::vector<uint8_t> bytes;
    std::unique_ptr<std::remove_pointer_t<cmsContext>, decltype(&cmsDeleteContext)> context(
        cmsCreateContext(nullptr, nullptr), &cmsDeleteContext);
    if (!context) return bytes;
    cmsToneCurve *curve = linear ? cmsBuildGamma(context.get(), 1.0) : srgbCurve(context.get());
    if (!curve) return bytes;
    const cmsCIExyY white{p.whiteX, p.whiteY, 1.0};
    const cmsCIExyYTRIPLE primaries{
        {p.redX, p.redY, 1.0}, {p.greenX, p.greenY, 1.0}, {p.blueX, p.blueY, 1.0}};
    cmsToneCurve *curves[3] = {curve, curve, curve};
    ProfileHandle profile{cmsCreateRGBProfileTHR(context.get(), &white, &primaries, curves)};
    cmsFreeToneCurve(curve);
    cmsUInt32Number size = 0;
    if (!profile.profile || !cmsMD5computeID(profile.profile) ||
        !cmsSaveProfileToMem(profile.profile, nullptr, &size) || size == 0)
        return bytes;
    bytes.resize(size);
    if (!cmsSaveProfileToMem(profile.profile, bytes.data(), &size)) bytes.clear();
    return bytes;
}

CmykToSrgb CmykToSrgb::throughProfile(std::span<const uint8_t> profile, bool inverted,
                                      bool rgbOrder) {
    CmykToSrgb conversion;
    if (profileSpaceOf(profile) != ProfileSpace::Cmyk) return conversion;
    bool failed = false;
    conversion.transform_ = TransformCache::shared().find(
        profile,
        {inverted ? Layout::InvertedCmyk8 : Layout::Cmyk8, rgbOrder ? Layout::Rgb8 : Layout::Bgr8},
        &failed);
    return conversion;
}

void CmykToSrgb::convert(const uint8_t *cmyk, uint8_t *out, uint32_t width) const {
    cmsDoTransform(transform_->transform, cmyk, out, width);
}

uint64_t colourTransformsBuilt() { return TransformCache::shared().built(); }

}  // namespace tk
