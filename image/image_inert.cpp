// Members that belong to the class's interface but do nothing: each accepts
// its arguments, reads none of them, changes nothing and returns a fixed value.
#include "extImage.h"

// Answers calls on the image object with constants, without touching the toolkit, `bitmap` or a
// picture passed in. The bool members all answer true, so true here is no sign that pixels
// changed. No call leaves state for another, so their order is free.
void extImage::AlphaStrip() {}
int extImage::AniDraw(HDC, tagRECT *, tagRECT *, int) { return 0; }
bool extImage::Contour(long, extImage *) { return true; }
void extImage::Copy() {}
// Duplicating a picture takes the copy constructor or operator=; after this call the target still
// holds what it held before.
void extImage::Copy(const extImage &, bool, bool, bool) {}
void extImage::CopyData(extImage *) {}
void extImage::CopyPixel(int, int, int, int, extImage *) {}
void extImage::CopyPixel(CRect, extImage *) {}
void extImage::CopyPixelDiff(int, int, extImage *, int, int, int, int) {}
void extImage::CopyPixelWithTrans(extImage *, CRect) {}
// The result is null for every size, so a caller must test it before use.
void *extImage::Create(unsigned long, unsigned long, unsigned long, unsigned long) {
    return nullptr;
}
void extImage::Crop() {}
// Crop(0, 0, 10, 10, &target) returns true with target as it was.
bool extImage::Crop(long, long, long, long, extImage *) { return true; }
bool extImage::Crop(const tagRECT &, extImage *) { return true; }
bool extImage::Dilate(long, extImage *) { return true; }
// Painting needs the overload with rectangles; this one puts nothing on the device context.
long extImage::Draw(HDC) { return 0; }
bool extImage::Erode(long, extImage *) { return true; }
bool extImage::Filter(long *, long, long, long) { return true; }
bool extImage::Flip() { return true; }
// Stays 1 whatever SetFrameDelay was given; PlayAnimate leaves the timing to the toolkit's
// playback.
unsigned long extImage::GetFrameDelay() { return 1; }
long extImage::GetTransIndex() const { return 0; }
// Zero here, so a caller must not divide by it.
long extImage::GetXDPI() const { return 0; }
long extImage::GetYDPI() const { return 0; }
void extImage::GrayScale24() {}
bool extImage::Jitter(long, extImage *) { return true; }
bool extImage::Light(long, long) { return true; }
bool extImage::Light(long, long, extImage *) { return true; }
void extImage::loadFileProgressive(unsigned short *, HWND) {}
bool extImage::Lut(unsigned char *, extImage *) { return true; }
bool extImage::Median(long) { return true; }
void extImage::Mirror() {}
bool extImage::Noise(long, extImage *) { return true; }
void extImage::Pixelate(int, bool, extImage *) {}
// The caller's pointer keeps its value, though it is passed by reference.
void extImage::PreCalcHSL(tagRGBQUAD *&) {}
bool extImage::Saturate(int, extImage *, tagRGBQUAD *) { return true; }
bool extImage::SelectionAddRect(tagRECT) { return true; }
void extImage::SetFrameDelay(unsigned long) {}
void extImage::SetPaletteColor(unsigned char, unsigned long) {}
void extImage::SetPaletteColor(unsigned char, tagRGBQUAD) {}
void extImage::SetPaletteColor(unsigned char, unsigned char, unsigned char, unsigned char,
                               unsigned char) {}
long extImage::Stretch(HDC, long, long, long, long, unsigned long) { return 0; }
long extImage::Stretch(HDC, const tagRECT &, unsigned long) { return 0; }
void extImage::Thresold24(int) {}
void extImage::Thresold24(int, extImage *) {}
