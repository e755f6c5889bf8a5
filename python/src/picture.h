// A picture as Python holds it: a toolkit bitmap of 24 (R, G, B) or 32
// (R, G, B, A) bits, read and written in place through its pixel access.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "toolkit.h"
#include "win_kernel.h"

// Why a file could not be read or written: the file and the toolkit's words
// for the reason. The module turns it into extimage.Error.
struct PictureError : std::runtime_error {
    PictureError(std::string file, std::string reason)
        : std::runtime_error(file + ": " + reason),
          file(std::move(file)),
          reason(std::move(reason)) {}
    std::string file;
    std::string reason;
};

// The path as the library takes it; PictureError when it is not UTF-8.
WideString widePath(const std::string &path);

// A box a picture is fitted into: width x height.
using Box = std::pair<int, int>;

class Picture {
public:
    // A new picture of one colour (0xRRGGBB; alpha 255 at 32 bits).
    Picture(int width, int height, int bits, uint32_t rgb);
    ~Picture();
    Picture(const Picture &) = delete;
    Picture &operator=(const Picture &) = delete;

    // The file as it is shown: upright by its orientation, its colours in
    // sRGB, 32 bits when it carries alpha and 24 otherwise; with a box, as
    // large as fits into it with its proportions kept (never enlarged).
    // Throws PictureError.
    static std::unique_ptr<Picture> load(const std::string &path, std::optional<Box> box);

    // Writes the picture in the format its name ends in; quality in percent
    // for JPEG and WebP (0: the format's default). Throws PictureError.
    void save(const std::string &path, long quality) const;

    int width() const { return bitmap_.Width; }
    int height() const { return bitmap_.Height; }
    int bits() const { return bitmap_.BitsPerPixel; }
    int stride() const { return bitmap_.BytesPerLine; }
    bool topDown() const { return bitmap_.ViewPerspective != TK_BOTTOM_LEFT; }
    // The format the file was read in ("JPEG", "PNG", ...); empty for a
    // picture made in memory.
    const std::string &format() const { return format_; }
    uint8_t *pixels() const { return pixels_.data(); }

private:
    Picture() = default;
    void takePixels();

    struct_TK_Bitmap bitmap_{};
    TkPixelAccess pixels_;
    std::string format_;
};
