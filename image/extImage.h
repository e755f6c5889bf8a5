// The library's image object: one picture held in an imaging-toolkit bitmap,
// with what the library last learned about a picture file, the alpha mask of
// pictures that carry one, a paint palette, the handles animation uses, the
// loaded-image marker and the animated-file flag.
#pragma once

#include "afx_framework.h"
#include "platform.h"
#include "toolkit_records.h"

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
    // Opens a WBMP file through the library's codec: 1 with the picture in
    // the object; 0 when the file is no WBMP picture the codec decodes;
    // TK_ERR_NO_MEMORY when the picture is over the size limits; another
    // toolkit code when the conversion failed. Only 1 changes the object.
    int CreateWBMPImage(CStringT &path);

    // ---- inspection ----
    int GetImageInfo(int *width, int *height);
    int GetImageInfo(unsigned short *path, int *width, int *height);
    int GetFileDemention(unsigned short *path, int &width, int &height, int &bitsPerPixel,
                         int *format);

    // ---- saving ----
    // Writes the picture as a BMP file at its own depth; 6 when the file was
    // written, else the toolkit's code of the last attempt.
    int Save(CStringT path, int);
    // Writes the picture in the toolkit format `format`; the format code
    // when the file was written, else the toolkit's code of the last attempt.
    int SaveEx(CStringT path, int format);
    // The picture as a complete 24-bit BMP file in a new global-memory block,
    // or null. The caller gives the block back with GlobalFree(GlobalHandle(p)).
    unsigned char *GetBits();

    // ---- animation ----
    // Loads every frame of the file into a frame list and shows the first
    // on a canvas in `bitmap`; 0, or the toolkit's failure code with the
    // object left empty. The device context serves the palette only.
    int AniLoadFile(HDC dc, unsigned short *path);
    // Plays the file once into the window's rectangle, returning when the
    // playback has ended; `bitmap` then holds the canvas as the last frame
    // left it.
    void PlayAnimate(unsigned short *path, HWND window, CRect destination);
    // Destroys the frame list (and a playback object) the object holds; 0.
    int AniDelete();

    // ---- tone and retouching ----
    // Marks the colour (COLORREF) as the picture's transparent colour.
    void SetTransColor(unsigned long color);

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
    // Destroys a frame list and a playback object held, once, and clears
    // their fields.
    void releaseAnimation();
    // Releases the palette held and keeps `made` in its place.
    void replacePalette(HPALETTE made);
    // Paints the pixels of the transparent colour white when the colour is
    // set and the picture is not animated.
    void paintTransparentColorWhite();
    // The second attempt after the first was refused at its depth.
    int retrySave(const CStringT &path, int32_t format, int32_t qualityFactor);
    void copyPictureFrom(const extImage &source);
    // Decodes a WBMP file and converts it into `bitmap`: 1 with the picture
    // in the object; 0 when the file could not be decoded; otherwise a
    // toolkit failure code (TK_ERR_NO_MEMORY for a picture over the size
    // limits), with the object as it was.
    int importWbmp(CStringT &path);
};
