/*
 * Resolves a plug-in module's entry point and accepts its codec only if the format matches and
 * both the information and load functions are present.
 */
#include "file/codecs/codec_module.h"

#include "file/plugin_module.h"

namespace tk {

const Codec *openCodecModule(const char *stem, int32_t format) {
    using Entry = decltype(&extimage_codec_entry);
    const auto entry = reinterpret_cast<Entry>(openToolkitModule(stem, kCodecModuleEntry));
    if (!entry) return nullptr;
    const Codec *codec = entry(sizeof(Codec));
    if (!codec || codec->format != format || !codec->readInfo || !codec->load) return nullptr;
    return codec;
}

}  // namespace tk
