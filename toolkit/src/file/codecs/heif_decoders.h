// The HEVC and AV1 decoders libheif hands a HEIF file's coded pictures to,
// set up for still pictures on every core this process may run on: libde265
// with one worker thread per core, dav1d with as many threads and without
// the frame pipelining that only a sequence of pictures gains from. They
// take precedence over the ones libheif brings, which decode a HEIC picture
// on one thread, and they refuse coded data that is empty instead of handing
// it to the decoding library (dav1d loses memory over it). A sized load may
// ask for them without their in-loop filters.
#pragma once

namespace tk::heif {

// Registers the decoders with libheif; once per process, on the first call.
void useOwnDecoders();

// The name a load gives in its decoding options for the same decoders
// without their in-loop filters (HEVC's deblocking and sample-adaptive
// offset, AV1's deblocking, CDEF, loop restoration and film grain), for a
// picture that is to be reduced a great deal. The filters smooth the edges
// of coded blocks over a pixel or two, which such a reduction averages away;
// in a still picture nothing is predicted from the filtered samples, so
// leaving them out changes nothing else.
inline constexpr char kUnfilteredDecoders[] = "extimage-unfiltered";

}  // namespace tk::heif
