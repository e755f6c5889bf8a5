// The file module's comment read: text that a picture file carries about
// itself, such as the moment a photo was taken (file_comment.cpp).
#pragma once

#include "toolkit_records.h"

namespace tk {

int readFileComment(const unsigned short *path, int32_t commentType, unsigned char *buffer,
                    int32_t bufferSize, struct_load_options *options);

}  // namespace tk
