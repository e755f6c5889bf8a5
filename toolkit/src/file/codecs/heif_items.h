// What a HEIF file's item boxes declare that libheif acts on before it
// checks it: the canvas a grid of tiles or an overlay of images is put
// together on (libheif allocates it at the size the item's own data gives),
// and coded images whose data is empty (which one of its decoders is handed
// unchecked, and then loses memory over). These are read here so that a
// load refuses such files before libheif decodes anything. So is whether a
// file ends inside one of its boxes, as one still being written does.
#pragma once

#include <cstdint>
#include <vector>

#include "file/codecs/codec.h"
#include "file/source.h"

namespace tk::heif {

struct Canvas {
    uint32_t item = 0;  // the derived image's item id
    uint32_t width = 0;
    uint32_t height = 0;
};

struct ItemLayout {
    std::vector<Canvas> canvases;  // of every grid ('grid') and overlay ('iovl')
    bool emptyCodedImage = false;  // an HEVC or AV1 image item holds no data
};

// True when the file ends inside one of its top-level boxes (its header or
// its contents), as a file still being written does. Only the boxes'
// headers are read.
bool endsInsideABox(Source &source);

// Reads the layout from the file's 'meta' box, the one top-level box read
// whole (with the few bytes of each derived image's data). TK_ERR_FILE_FORMAT
// when a derived image's data cannot be found or read, or the boxes that
// locate items are malformed; the file is otherwise left to libheif to
// judge.
int readItemLayout(Source &source, ItemLayout *layout);

}  // namespace tk::heif
