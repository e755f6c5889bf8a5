// Painting the image into device contexts: whole or in part, with the
// cached palette and the display-mode rule; with a transparent colour;
// blending one image into another, the alpha-mask step, gradient fills.
#include "extImage.h"
#include "rect_math.h"
#include "toolkit.h"

namespace {

constexpr uint32_t kBitmapRecordSize = sizeof(struct_TK_Bitmap);
constexpr uint32_t kReplaceRegion = 1;

// Display-mode bits the painting members switch.
constexpr uint32_t kModeDither = 0x2;
constexpr uint32_t kModeFast = 0x20;
constexpr uint32_t kModeResample = 0x200;
constexpr uint32_t kModeBicubic = 0x400;
// Pictures larger than this on both sides are painted resampled for the
// length of the paint.
constexpr int32_t kSmallSide = 100;

// The effect paint's immediate effect and its fixed transition parameters,
// and its transparency switch.
constexpr uint32_t kImmediateEffect = 1000;
constexpr int32_t kGrain = 5;
constexpr int32_t kDelay = 10;
constexpr int32_t kTransparent = 1;

// Blend opacity (out of 255) and the combine that takes over the alpha.
constexpr uint32_t kBlendOpacity = 126;
constexpr uint32_t kCombineAlpha = 288;

int effectPaint(HDC dc, struct_TK_Bitmap *bitmap, const RECT *source, const RECT *dest,
                COLORREF transparentColor, uint32_t mode) {
    return toolkit().effectPaintInMode(dc, bitmap, source, nullptr, dest, nullptr, kImmediateEffect,
                                       kGrain, kDelay, 0, 0, 1, 1, kTransparent, transparentColor,
                                       0, 0, SRCCOPY, mode);
}

}  // namespace

// What Draw and DrawPart do around their paint: the palette, the display
// mode and the bitmap access. `paint(mode)` is the paint of the member, in
// the display mode it is given.
template <class Paint>
long extImage::paintFramed(HDC dc, int flag, Paint paint) {
    if (magicNumber != kLoadedMarker) return 1;

    if (!palette) palette = toolkit().makePaintPalette(dc, &bitmap);
    HPALETTE previous = nullptr;
    if (palette) {
        previous = SelectPalette(dc, palette, FALSE);
        RealizePalette(dc);
    }
    toolkit().beginAccess(&bitmap);

    // Large pictures are painted resampled unless a scaling is chosen
    // already; that holds for this paint alone, so it goes to the paint as
    // its mode and the shared word is left as it is, which keeps paints on
    // other threads from seeing it or losing their own. Small pictures and
    // callers who ask for it switch the word to the fast paint for good.
    const bool largeImage = flag == 0 && bitmap.Width > kSmallSide && bitmap.Height > kSmallSide;
    const uint32_t word = toolkit().getDisplayMode();
    uint32_t mode = word;
    if (largeImage) {
        if ((word & (kModeResample | kModeBicubic)) == 0) mode = word | kModeResample;
    } else {
        toolkit().setDisplayMode(kModeFast | kModeDither, kModeFast);
        mode = (word & ~kModeDither) | kModeFast;
    }

    paint(mode);

    if (previous) SelectPalette(dc, previous, FALSE);
    toolkit().endAccess(&bitmap);
    return 0;
}

long extImage::Draw(HDC dc, RECT *const dest, RECT *, int flag) {
    return paintFramed(dc, flag, [&](uint32_t mode) {
        if (bitmap.Flags & TK_BITMAP_TRANSPARENT)
            effectPaint(dc, &bitmap, nullptr, dest, bitmap.TransparentColor, mode);
        else
            toolkit().paintBitmapInMode(dc, &bitmap, nullptr, nullptr, dest, dest, SRCCOPY, mode);
    });
}

long extImage::DrawPart(HDC dc, RECT *const source, RECT *dest, int flag) {
    return paintFramed(dc, flag, [&](uint32_t mode) {
        // Pictures whose alpha channel made their paint region at loading
        // are painted through it.
        const bool alphaRegion = fileInfo.Format == TK_FMT_PNG && fileInfo.BitsPerPixel > 8 &&
                                 (fileInfo.Flags & TK_INFO_ALPHA) != 0;
        if (alphaRegion)
            toolkit().paintRegionInMode(dc, &bitmap, nullptr, nullptr, dest, nullptr, SRCCOPY,
                                        mode);
        else if (bitmap.Flags & TK_BITMAP_TRANSPARENT)
            effectPaint(dc, &bitmap, source, dest, bitmap.TransparentColor, mode);
        else
            toolkit().paintBitmapInMode(dc, &bitmap, source, nullptr, dest, dest, SRCCOPY, mode);
    });
}

void extImage::DrawTrasparent(CDC *dc, CRect dest, unsigned long transparentColor) {
    // The mode is not switched here: the paint is in the word as it stands.
    effectPaint(dc ? dc->m_hDC : nullptr, &bitmap, nullptr, &dest, COLORREF(transparentColor),
                toolkit().getDisplayMode());
}

void extImage::DrawAlphaBlending(extImage *source, extImage *target, CRect *, CRect *area) {
    // Missing objects or area: nothing to mix.
    if (!source || !target || !area) return;
    // Both areas start at the top-left corner of their pictures.
    const int32_t width = clampedRectWidth(*area);
    const int32_t height = clampedRectHeight(*area);
    toolkit().blendBitmaps(&target->bitmap, 0, 0, width, height, &source->bitmap, 0, 0,
                           kBlendOpacity);
    toolkit().combineBitmaps(&target->bitmap, 0, 0, width, height, &source->bitmap, 0, 0,
                             kCombineAlpha);
}

void extImage::SetAlphaValue(struct_TK_Bitmap &picture, struct_TK_Bitmap &alpha,
                             struct_file_information &info) {
    if (info.Format != TK_FMT_PNG) return;
    if ((info.Flags & TK_INFO_ALPHA) == 0) return;
    toolkit().extractAlpha(&picture, &alpha, kBitmapRecordSize);
    toolkit().regionFromMask(&picture, nullptr, &alpha, kReplaceRegion);
}

int extImage::GradientFill(HDC dc, RECT &rect, unsigned int style, unsigned long first,
                           unsigned long second, unsigned int steps) {
    toolkit().gradientFill(dc, &rect, style, COLORREF(first), COLORREF(second), steps);
    return 1;
}
