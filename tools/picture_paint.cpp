#include "picture_paint.h"

#include "toolkit.h"

namespace {

constexpr uint32_t kOrdinaryMemory = 1;
constexpr uint32_t kFullOpacity = 255;

bool hasAlphaChannel(const struct_TK_Bitmap &bitmap) {
    return bitmap.BitsPerPixel == 32 || bitmap.BitsPerPixel == 64;
}

// The picture replaced by a 24-bit B, G, R one, top row first: laid over
// the background when it has alpha, else copied at that depth.
bool replaceByFlat(struct_TK_Bitmap &picture, COLORREF background) {
    struct_TK_Bitmap flat;
    toolkit().initBitmapHandle(&flat, sizeof(flat), 1, 1, 1);
    int status =
        toolkit().createBitmap(&flat, sizeof(flat), kOrdinaryMemory, picture.Width, picture.Height,
                               24, TK_ORDER_BGR, nullptr, TK_TOP_LEFT, nullptr, 0);
    if (hasAlphaChannel(picture)) {
        if (status == TK_SUCCESS) status = toolkit().fillBitmap(&flat, background);
        if (status == TK_SUCCESS)
            status = toolkit().blendBitmaps(&flat, 0, 0, picture.Width, picture.Height, &picture, 0,
                                            0, kFullOpacity | TK_BLEND_BY_ALPHA);
    } else if (status == TK_SUCCESS) {
        status = toolkit().bitmapCopy(&flat, &picture);
    }
    if (status != TK_SUCCESS) {
        toolkit().freeBitmap(&flat);
        return false;
    }
    // The opaque picture takes the old one's place; its paint region, made
    // from the alpha at half opacity, goes with the old pixels.
    toolkit().freeBitmap(&picture);
    picture = flat;
    return true;
}

}  // namespace

bool layOverBackground(extImage &image, COLORREF background) {
    struct_TK_Bitmap &picture = image.bitmap;
    if (!toolkit().hasBitmap(&picture) || !hasAlphaChannel(picture)) return true;
    return replaceByFlat(picture, background);
}

bool toSheetPixels(extImage &image, COLORREF background) {
    struct_TK_Bitmap &picture = image.bitmap;
    if (!toolkit().hasBitmap(&picture)) return false;
    if (picture.BitsPerPixel == 24 && picture.Order == TK_ORDER_BGR) return true;
    return replaceByFlat(picture, background);
}

void paintOverBackground(extImage &image, HDC dc, RECT target, COLORREF background) {
    // Without the memory to lay it over the background, the picture is
    // painted as the image object paints it.
    RECT whole{0, 0, image.GetWidth(), image.GetHeight()};
    if (!layOverBackground(image, background)) {
        image.DrawPart(dc, &whole, &target, 0);
        return;
    }
    image.Draw(dc, &target, &whole, 0);
}
