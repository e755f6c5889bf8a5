#include "file/codecs/codec_module.h"

namespace tk {

namespace {

// An address in the toolkit library, by which its folder is found.
const char kToolkitAnchor = 0;

}  // namespace

const Codec *openCodecModule(const char *file, int32_t format) {
    const CodecModule *module = extimageOpenModule<CodecModule>(
        &kToolkitAnchor, file, kCodecModuleKind, kCodecModuleVersion, nullptr);
    if (!module || module->format != format || module->codecSize != sizeof(Codec)) return nullptr;
    const Codec *codec = module->codec;
    if (!codec || codec->format != format || !codec->readInfo || !codec->load) return nullptr;
    return codec;
}

}  // namespace tk
