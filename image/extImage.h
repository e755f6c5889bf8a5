// The library's image object: one picture held in an imaging-toolkit bitmap,
// with what the library last learned about a picture file, the alpha mask of
// pictures that carry one, a paint palette, the handles animation uses, the
// loaded-image marker and the animated-file flag.
#pragma once

#include "afx_framework.h"
#include "platform.h"
#include "toolkit_records.h"

// The channel Concentration keeps: any value other than these three means
// all channels.
enum CHANNEL : int {
    CHANNEL_BLUE = 0,
    CHANNEL_GREEN = 1,
    CHANNEL_RED = 2,
    CHANNEL_ALL = 3,
};

class extImage {
public:
    // The loaded-image marker held in magicNumber while the object counts as
    // holding a picture.
    static constexpr int kLoadedMarker = 0x12348765;

    // ---- construction, copying, destruction ----
    extImage();
    extImage(unsigned long, unsigned long, unsigned long, unsigned long);
    // A new object holding its own copy of the source's picture; the flags
    // have no effect.
    extImage(const extImage &source, bool = true, bool = true, bool = true);
    // Builds the picture from a file image in memory; counts as holding a
    // picture only when the bytes could be loaded.
    extImage(unsigned char *buffer, int byteCount);
    extImage(CStringT &path, unsigned long value);
    extImage(unsigned short *path, unsigned long value);
    ~extImage();
    // The target becomes an independent copy of the source's picture and
    // state (see the README: each toolkit resource is released exactly once).
    extImage &operator=(const extImage &source);
    void InitDataGroup();

    // ---- state and size queries ----
    int IsValid();
    int GetMagicNumber();
    int Delete();
    bool IsAnimate();
    long GetNumFrames();
    int GetImageSize();
    unsigned short GetBpp();
    int GetWidth();
    int GetHeight();

    // ---- loading ----
    int loadFile(unsigned short *path, unsigned long value);
    bool Load(unsigned short *path, unsigned long value);
    bool CreateFromMemory(unsigned char *buffer, int byteCount);
    bool CreateFromHBITMAP(HBITMAP bitmap, HPALETTE palette);
    int CreateWBMPImage(CStringT &path);

    // ---- inspection ----
    int GetImageInfo(int *width, int *height);
    int GetImageInfo(unsigned short *path, int *width, int *height);
    int GetFileDemention(unsigned short *path, int &width, int &height, int &bitsPerPixel,
                         int *format);

    // ---- geometry: turning, flipping, resizing, depth ----
    void Rotate(int degrees, bool);
    void RotateLeft();
    void RotateRight();
    void FlipVert();
    void FlipHorz();
    bool Resample(long width, long height, int mode);
    // Resizes the picture of `other` (not this one) to the floats' size.
    void Resample(extImage *other, CPoint, float width, float height);
    bool IncreaseBpp(unsigned long bitsPerPixel);

    // ---- tone and retouching ----
    bool bright(int amount);
    bool contrast(int amount);
    void Concentration(CHANNEL channel, int amount);
    bool Smoothing(int);
    void AntiAlias(unsigned int direction);
    void RedEyeRemove(CRect rect);

    // ---- members that do nothing ----
    void AlphaStrip();
    int AniDraw(HDC, tagRECT *, tagRECT *, int);
    bool Contour(long, extImage *);
    void Copy();
    void Copy(const extImage &, bool, bool, bool);
    void CopyData(extImage *);
    void CopyPixel(int, int, int, int, extImage *);
    void CopyPixel(CRect, extImage *);
    void CopyPixelDiff(int, int, extImage *, int, int, int, int);
    void CopyPixelWithTrans(extImage *, CRect);
    void *Create(unsigned long, unsigned long, unsigned long, unsigned long);
    void Crop();
    bool Crop(long, long, long, long, extImage *);
    bool Crop(const tagRECT &, extImage *);
    bool Dilate(long, extImage *);
    long Draw(HDC);
    bool Erode(long, extImage *);
    bool Filter(long *, long, long, long);
    bool Flip();
    unsigned long GetFrameDelay();
    long GetTransIndex() const;
    long GetXDPI() const;
    long GetYDPI() const;
    void GrayScale24();
    bool Jitter(long, extImage *);
    bool Light(long, long);
    bool Light(long, long, extImage *);
    void loadFileProgressive(unsigned short *, HWND);
    bool Lut(unsigned char *, extImage *);
    bool Median(long);
    void Mirror();
    bool Noise(long, extImage *);
    void Pixelate(int, bool, extImage *);
    void PreCalcHSL(tagRGBQUAD *&);
    bool Saturate(int, extImage *, tagRGBQUAD *);
    bool SelectionAddRect(tagRECT);
    void SetFrameDelay(unsigned long);
    void SetPaletteColor(unsigned char, unsigned long);
    void SetPaletteColor(unsigned char, tagRGBQUAD);
    void SetPaletteColor(unsigned char, unsigned char, unsigned char, unsigned char, unsigned char);
    long Stretch(HDC, long, long, long, long, unsigned long);
    long Stretch(HDC, const tagRECT &, unsigned long);
    void Thresold24(int);
    void Thresold24(int, extImage *);

    // ---- the record ----
    HPALETTE palette;
    struct_TK_Bitmap bitmap;
    struct_TK_Bitmap alphaBitmap;
    struct_file_information fileInfo;
    HBITMAPLIST bitmapList;
    HPLAYBACK playback;
    int magicNumber;
    bool animate;

private:
    void startEmpty();
    void copyPictureFrom(const extImage &source);
    // Decodes a WBMP file and converts it into `bitmap`; false when the file
    // could not be decoded. `conversion` receives the toolkit's result.
    bool importWbmp(CStringT &path, int *conversion);
};
