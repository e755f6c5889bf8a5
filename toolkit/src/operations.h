// The toolkit's real operations; the binding table (binding.cpp) points at
// these. Library code reaches them only through the binding.
#pragma once

#include "toolkit_records.h"
#include "win_types.h"

namespace tk {

// kernel module (kernel_ops.cpp)
int beginAccess(struct_LEAD_Bitmap *bitmap);
// Takes the same handle argument as beginAccess, and both report through an int status.
int endAccess(struct_LEAD_Bitmap *bitmap);
// The destination comes first. Both handles have the same type, so the compiler does not notice
// swapped arguments.
int copyImageData(struct_LEAD_Bitmap *dst, struct_LEAD_Bitmap *src);
// The rectangle is given as a corner with a width and a height, not as the right and bottom edges
// of a RECT: columns 10 to 39 are left 10, width 30.
int copyRect(struct_LEAD_Bitmap *dst, struct_LEAD_Bitmap *src, uint32_t structSize, int32_t left,
             int32_t top, int32_t width, int32_t height);
// The data pointer is untyped, and dataSize counts it in an unsigned 32-bit number, unlike the
// signed bufferSize of loadMemory.
int createBitmap(struct_LEAD_Bitmap *bitmap, uint32_t structSize, uint32_t memoryKind,
                 int32_t width, int32_t height, int32_t bitsPerPixel, int32_t order,
                 const RGBQUAD *palette, int32_t viewPerspective, const void *data,
                 uint32_t dataSize);
// A COLORREF holds red in its lowest byte, so pure red is 0x000000FF. An RGBQUAD in memory starts
// with blue instead.
int fillBitmap(struct_LEAD_Bitmap *bitmap, COLORREF color);
int freeBitmap(struct_LEAD_Bitmap *bitmap);
int initBitmapHandle(struct_LEAD_Bitmap *bitmap, uint32_t structSize, int32_t width,
                     int32_t height, int32_t bitsPerPixel);
int extractAlpha(struct_LEAD_Bitmap *bitmap, struct_LEAD_Bitmap *alpha, uint32_t structSize);
int bitmapCopy(struct_LEAD_Bitmap *dst, struct_LEAD_Bitmap *src);

// file module (file_ops.cpp)
int readFileInfo(const unsigned short *path, struct_file_information *info, uint32_t structSize,
                 uint32_t flags, struct_load_options *options);
// The path is a string of 16-bit units, not of char.
int loadFile(const unsigned short *path, struct_LEAD_Bitmap *bitmap, uint32_t structSize,
             int32_t bitsPerPixel, int32_t order, struct_load_options *options,
             struct_file_information *info);
// saveOptions is untyped, so the compiler cannot check which record is passed.
int saveFile(const unsigned short *path, struct_LEAD_Bitmap *bitmap, int32_t format,
             int32_t bitsPerPixel, int32_t qualityFactor, void *saveOptions);
int defaultLoadOptions(struct_load_options *options, uint32_t structSize);
// bufferSize is signed, so one buffer can hold at most 2147483647 bytes.
int loadMemory(const unsigned char *buffer, struct_LEAD_Bitmap *bitmap, uint32_t structSize,
               int32_t bitsPerPixel, int32_t order, int32_t bufferSize,
               struct_load_options *options, struct_file_information *info);

// display module (display_ops.cpp)
int regionFromMask(struct_LEAD_Bitmap *bitmap, void *transform, struct_LEAD_Bitmap *mask,
                   uint32_t combineMode);
int freeRegion(struct_LEAD_Bitmap *bitmap);
int convertDeviceBitmap(HDC dc, struct_LEAD_Bitmap *bitmap, uint32_t structSize,
                        HBITMAP deviceBitmap, HPALETTE palette);

}  // namespace tk
