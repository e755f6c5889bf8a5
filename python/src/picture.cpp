/*
 * Makes, loads and saves pictures through the toolkit's bitmap calls, turning failed statuses into
 * exceptions. A Picture owns one bitmap and a pixel access onto it, and the access is taken once
 * the bitmap exists at its final size. Loading asks the toolkit first and falls back to the image
 * object when the file format is not recognised. Saving picks the format from the ending of the
 * name and may try a second depth.
 */
#include "picture.h"

#include "extImage.h"
#include "picture_formats.h"
#include "picture_quality.h"
#include "sheet_layout.h"
#include "win_kernel.h"

namespace {

constexpr uint32_t kOrdinaryMemory = 0;
// The resize mode of sized loads: area averaging when shrinking.
constexpr uint32_t kResampleLoad = 2;
// The depth save() tries first; it turns to the 24-bit one below when the toolkit answers
// TK_ERR_BPP.
constexpr int32_t kOwnDepth = 0;
constexpr int32_t kFallbackDepth = 24;

// The size a load gives: the shown sides, fitted into the box when there is one.
Box loadedSize(const struct_file_information &info, std::optional<Box> box) {
    // A shown side of zero or less counts as absent, and the stored side stands in for it.
    int width = info.ShownWidth > 0 ? info.ShownWidth : info.Width;
    int height = info.ShownHeight > 0 ? info.ShownHeight : info.Height;
    if (box) fitInside(width, height, box->first, box->second, &width, &height);
    return {width, height};
}

}  // namespace

WideString widePath(const std::string &path) {
    WideString wide(path);
    if (!wide.ok()) throw PictureError(path, "the name is not valid UTF-8");
    return wide;
}

// A colour of 0xFF8000 splits into 255, 128 and 0 and reaches fillBitmap as 0x0080FF. Bad depths
// and sizes raise std::invalid_argument rather than PictureError, as no file is involved.
Picture::Picture(int width, int height, int bits, uint32_t rgb) {
    if (bits != 24 && bits != 32) throw std::invalid_argument("bits must be 24 or 32");
    const int status =
        toolkit().createBitmap(&bitmap_, sizeof(bitmap_), kOrdinaryMemory, width, height, bits,
                               TK_ORDER_RGB, nullptr, TK_TOP_LEFT, nullptr, 0);
    if (status != TK_SUCCESS)
        throw std::invalid_argument(std::string("a picture of that size cannot be made: ") +
                                    tk_status_text(status));
    // COLORREF holds red in its low byte.
    toolkit().fillBitmap(&bitmap_, RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
    takePixels();
}

Picture::~Picture() {
    // Members are destroyed after this body has run, so the access is dropped by hand; otherwise
    // it would outlive the bitmap it refers to.
    pixels_ = TkPixelAccess();
    toolkit().freeBitmap(&bitmap_);
}

void Picture::takePixels() { pixels_ = TkPixelAccess(&bitmap_); }

std::unique_ptr<Picture> Picture::load(const std::string &path, std::optional<Box> box) {
    WideString wide = widePath(path);
    // Every read of this job sees the picture as it is shown.
    const TkSource job(wide.get(), TK_LOAD_AS_SHOWN);
    if (job.status() != TK_SUCCESS) throw PictureError(path, tk_status_text(job.status()));
    // From here on a throw destroys this picture, and its destructor frees the bitmap, so the
    // failing paths below need no cleanup.
    std::unique_ptr<Picture> picture(new Picture());
    struct_file_information info{};
    int status = toolkit().readFileInfo(wide.get(), &info, sizeof(info), 0, nullptr);
    if (status == TK_SUCCESS) {
        const int32_t bits = (info.Flags & TK_INFO_ALPHA) ? 32 : 24;
        const auto [width, height] = loadedSize(info, box);
        status =
            toolkit().loadFileSized(wide.get(), &picture->bitmap_, sizeof(picture->bitmap_), width,
                                    height, bits, kResampleLoad, TK_ORDER_RGB, nullptr, nullptr);
        picture->format_ = info.FormatName;
    } else if (status == TK_ERR_FILE_FORMAT) {
        // Formats the image object reads itself (WBMP, which has no
        // signature the toolkit knows), brought to 24-bit RGB.
        extImage image;
        int width = 0, height = 0, depth = 0;
        // Without a positive size from the image object, status stays TK_ERR_FILE_FORMAT and the
        // throw after this block reports it.
        if (image.GetFileDemention(wide.get(), width, height, depth, nullptr) == 1 && width > 0 &&
            height > 0) {
            const int loaded = image.loadFile(wide.get(), 0);
            // Success is 1 here, so it is translated before the toolkit steps, each of which runs
            // only while status is TK_SUCCESS.
            status = loaded == 1 ? TK_SUCCESS : loaded;
            if (status == TK_SUCCESS)
                status = toolkit().createBitmap(
                    &picture->bitmap_, sizeof(picture->bitmap_), kOrdinaryMemory, image.GetWidth(),
                    image.GetHeight(), 24, TK_ORDER_RGB, nullptr, TK_TOP_LEFT, nullptr, 0);
            if (status == TK_SUCCESS)
                status = toolkit().bitmapCopy(&picture->bitmap_, &image.bitmap);
            int fitWidth = width, fitHeight = height;
            if (box) fitInside(width, height, box->first, box->second, &fitWidth, &fitHeight);
            if (status == TK_SUCCESS && (fitWidth != width || fitHeight != height))
                status =
                    toolkit().resizeBitmap(&picture->bitmap_, fitWidth, fitHeight, kResampleLoad);
            picture->format_ = "WBMP";
        }
    }
    if (status != TK_SUCCESS) throw PictureError(path, tk_status_text(status));
    // Must come after the last step that creates or resizes the bitmap.
    picture->takePixels();
    return picture;
}

void Picture::save(const std::string &path, long quality) const {
    const int format = formatCodeForPath(path);
    if (format == 0)
        throw PictureError(path, "the name does not end in a picture format's extension (" +
                                     writtenEndingsText() + ")");
    WideString wide = widePath(path);
    auto *bitmap = const_cast<struct_TK_Bitmap *>(&bitmap_);
    const int32_t factor = qualityFactorFor(quality);
    int status = toolkit().saveFile(wide.get(), bitmap, format, kOwnDepth, factor, nullptr);
    // Only a refused depth is worth a second try. At 24 bits a 32-bit picture is written without
    // its alpha.
    if (status == TK_ERR_BPP)
        status = toolkit().saveFile(wide.get(), bitmap, format, kFallbackDepth, factor, nullptr);
    if (status != TK_SUCCESS)
        throw PictureError(path, std::string("cannot be written as ") + tk_format_name(format) +
                                     ": " + tk_status_text(status));
}
