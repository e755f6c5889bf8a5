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
    // Loads the picture at the requested size (see loadFileByResize).
    extImage(unsigned short *path, int width, int height);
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

    // ---- sized loading and thumbnail files ----
    // Loads the picture at width x height: GIF and PNG files are loaded whole
    // and stretched to exactly that size, other formats are loaded at that
    // height with their proportions kept. 1 when a picture was loaded, else
    // the toolkit's failure code (the object then holds no new picture).
    int loadFileByResize(unsigned short *path, int width, int height);
    // Loads a file at its stored size: the toolkit's result, 1 on success.
    int loadThumbFile(unsigned short *path);
    // Writes `source` resized to width x height into `destination` in the
    // toolkit format `format`; 1 on success, else 0. The object is not used.
    int MakeThumbNailFile(unsigned short *source, unsigned short *destination, int width,
                          int height, int format, int qualityFactor);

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

    // ---- painting ----
    // Draw paints the whole picture into the first rectangle; DrawPart the
    // first rectangle of the picture into the second. 1 when no picture is
    // held, else 0.
    long Draw(HDC dc, RECT *const dest, RECT *unused, int flag);
    long DrawPart(HDC dc, RECT *const source, RECT *dest, int flag);
    void DrawTrasparent(CDC *dc, CRect dest, unsigned long transparentColor);
    void DrawAlphaBlending(extImage *source, extImage *target, CRect *unused, CRect *area);
    void SetAlphaValue(struct_TK_Bitmap &picture, struct_TK_Bitmap &alpha,
                       struct_file_information &info);
    int GradientFill(HDC dc, RECT &rect, unsigned int style, unsigned long first,
                     unsigned long second, unsigned int steps);

    // ---- colours ----
    void get_transcolor_fromnum(tagRGBQUAD &color, int percent);
    // Marks the colour (COLORREF) as the picture's transparent colour:
    // painting leaves it unpainted and saving turns it white.
    void SetTransColor(unsigned long color);

    // ---- media metadata ----
    // The moment a JPEG photo was taken, from its Exif date, in local time;
    // the zero time when the file has no usable date. Throws COleException
    // (E_INVALIDARG) for a date before 1970 or past the conversion's range.
    CTime GetTagTimeInfo(CString path);
    // Writes a 24-bit BMP of the movie's poster frame into the temporary
    // picture folder and puts its name into `path` (room for MAX_PATH
    // units); with `withPicture` 0 only reads the media information. Returns
    // the media library's mediaCode (0 for a path without '.' or folder).
    int GetPictureFromMovie(unsigned short *path, int withPicture);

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
    template <class Paint>
    long paintFramed(HDC dc, int flag, Paint paint);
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
    void releasePalette();
    void copyPictureFrom(const extImage &source);
    // Decodes a WBMP file and converts it into `bitmap`: 1 with the picture
    // in the object; 0 when the file could not be decoded; otherwise a
    // toolkit failure code (TK_ERR_NO_MEMORY for a picture over the size
    // limits), with the object as it was.
    int importWbmp(CStringT &path);
    // The first steps of every load by path: the information read into
    // fileInfo, frames counted, and, when the toolkit cannot describe a file
    // whose name ends in "wbmp", the WBMP side road. True when the side road
    // was taken; `result` then holds the load's result.
    bool readInfoOrTakeWbmpRoad(unsigned short *path, int *result);
};
