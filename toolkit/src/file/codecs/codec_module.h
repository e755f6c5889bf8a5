// A codec plug-in module: one format's codec, built with the codec library
// it needs into extimage_codec_<format>.so in the module folder, which the
// registry opens on the first use of that format. Only codecs whose library
// is heavy or pulls in many others are modules (toolkit/CMakeLists.txt).
#pragma once

#include <cstdint>

#include "file/codecs/codec.h"
#include "module.h"

namespace tk {

inline constexpr char kCodecModuleKind[] = "codec";
inline constexpr uint32_t kCodecModuleVersion = 1;

// The module's table (module.h), of kind "codec". The codec record is the
// toolkit's own C++ object, of the build the module comes from: `codecSize`
// tells a record of another layout apart.
struct CodecModule {
    ExtimageModule header;
    int32_t format;      // TK_FMT_* of the codec held
    uint32_t codecSize;  // sizeof(tk::Codec) where the module was built
    const Codec *codec;
};

// Opens the module file `file` in the module folder beside the toolkit
// library and returns its codec when that is a codec for `format`; null
// when the module is missing, does not load, or holds something else.
const Codec *openCodecModule(const char *file, int32_t format);

}  // namespace tk
