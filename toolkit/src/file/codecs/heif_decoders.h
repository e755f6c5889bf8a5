// The HEVC and AV1 decoders libheif hands a HEIF file's coded pictures to,
// set up for still pictures on every core this process may run on: libde265
// with one worker thread per core, dav1d with as many threads and without
// the frame pipelining that only a sequence of pictures gains from. They
// take precedence over the ones libheif brings, which decode a HEIC picture
// on one thread, and they refuse coded data that is empty instead of handing
// it to the decoding library (dav1d loses memory over it).
#pragma once

namespace tk::heif {

// Registers both decoders with libheif; once per process, on the first call.
void useOwnDecoders();

}  // namespace tk::heif
