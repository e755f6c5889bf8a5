// The entry point of a codec plug-in module. The build names the module's
// codec in EXTIMAGE_MODULE_CODEC (kTiffCodec, kHeifCodec) and its format
// code in EXTIMAGE_MODULE_FORMAT.
#include "file/codecs/codec_module.h"

namespace tk {

extern const Codec EXTIMAGE_MODULE_CODEC;

namespace {

const CodecModule kModule = {
    .header = {sizeof(CodecModule), kCodecModuleVersion, kCodecModuleKind},
    .format = EXTIMAGE_MODULE_FORMAT,
    .codecSize = sizeof(Codec),
    .codec = &EXTIMAGE_MODULE_CODEC,
};

}  // namespace

}  // namespace tk

extern "C" const ExtimageModule *extimage_module(void) { return &tk::kModule.header; }
