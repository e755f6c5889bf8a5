// A codec plug-in module: one format's codec, built with the codec library
// it needs into extimage_codec_<format>.so, which the registry opens on the
// first use of that format.
#pragma once

#include <cstddef>
#include <cstdint>

#include "file/codecs/codec.h"

// The module's one entry point: the codec it holds, when the toolkit that
// asks has the same codec interface (`codecSize` is the asker's
// sizeof(tk::Codec)), else null.
extern "C" const tk::Codec *extimage_codec_entry(size_t codecSize);

namespace tk {

inline constexpr char kCodecModuleEntry[] = "extimage_codec_entry";

// Opens the module `stem` and returns its codec when that is a codec for
// `format`; null when the module is missing, does not load, or holds
// something else.
const Codec *openCodecModule(const char *stem, int32_t format);

}  // namespace tk
