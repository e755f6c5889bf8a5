// The toolkit's real file module: reading and writing picture files (file_ops.cpp).
// The binding table (binding.cpp) points at these; library code reaches
// them only through the binding.
#pragma once

#include "toolkit_records.h"
#include "win_types.h"

namespace tk {

int readFileInfo(const unsigned short *path, struct_file_information *info, uint32_t structSize,
                 uint32_t flags, struct_load_options *options);
int loadFile(const unsigned short *path, struct_TK_Bitmap *bitmap, uint32_t structSize,
             int32_t bitsPerPixel, int32_t order, struct_load_options *options,
             struct_file_information *info);
int saveFile(const unsigned short *path, struct_TK_Bitmap *bitmap, int32_t format,
             int32_t bitsPerPixel, int32_t qualityFactor, void *saveOptions);
// Writes the whole file into one new global-memory block that the caller
// owns; *size receives its length in bytes.
int saveMemory(HGLOBAL *memory, struct_TK_Bitmap *bitmap, int32_t format, int32_t bitsPerPixel,
               int32_t qualityFactor, uint32_t *size, void *saveOptions);
int defaultLoadOptions(struct_load_options *options, uint32_t structSize);
int loadMemory(const unsigned char *buffer, struct_TK_Bitmap *bitmap, uint32_t structSize,
               int32_t bitsPerPixel, int32_t order, int32_t bufferSize,
               struct_load_options *options, struct_file_information *info);
// Loads every frame of the file into a new frame list (frame_list_load.cpp):
// 32-bit frames (bitsPerPixel 0 or 32) in the colour order given; *list
// receives the list's id, info (when given) the file's information with
// its frame count.
int loadFrameList(const unsigned short *path, HBITMAPLIST *list, int32_t bitsPerPixel,
                  int32_t order, struct_load_options *options, struct_file_information *info);

int loadFileSized(const unsigned short *path, struct_TK_Bitmap *bitmap, uint32_t structSize,
                  int32_t width, int32_t height, int32_t bitsPerPixel, uint32_t flags,
                  int32_t order, struct_load_options *options, struct_file_information *info);
int convertFile(const unsigned short *source, const unsigned short *destination, int32_t format,
                int32_t width, int32_t height, int32_t bitsPerPixel, int32_t qualityFactor,
                struct_load_options *loadOptions, void *saveOptions, struct_file_information *info);

}  // namespace tk
