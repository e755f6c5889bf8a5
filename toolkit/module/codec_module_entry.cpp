// The entry point of a codec plug-in module. The build names the module's
// codec in EXTIMAGE_MODULE_CODEC (kJpegCodec, kPngCodec, ...).
#include "file/codecs/codec_module.h"

namespace tk {

extern const Codec EXTIMAGE_MODULE_CODEC;

}  // namespace tk

extern "C" const tk::Codec *extimage_codec_entry(size_t codecSize) {
    return codecSize == sizeof(tk::Codec) ? &tk::EXTIMAGE_MODULE_CODEC : nullptr;
}
