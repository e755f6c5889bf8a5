#include "display/display_operations.h"
#include "file/file_operations.h"
#include "kernel/kernel_operations.h"
#include "processing/processing_operations.h"
#include "toolkit.h"

// Constant-initialised: the table is filled before any code runs, with no
// start-up work. Each entry is named, so the table reads as the structure
// does and an entry added to it cannot shift the others.
ToolkitBinding g_toolkit = {
    .beginAccess = &tk::beginAccess,
    .endAccess = &tk::endAccess,
    .copyImageData = &tk::copyImageData,
    .copyRect = &tk::copyRect,
    .createBitmap = &tk::createBitmap,
    .fillBitmap = &tk::fillBitmap,
    .freeBitmap = &tk::freeBitmap,
    .initBitmapHandle = &tk::initBitmapHandle,
    .extractAlpha = &tk::extractAlpha,
    .bitmapCopy = &tk::bitmapCopy,
    .hasBitmap = &tk_has_bitmap,
    .changeColorResolution = &tk::changeColorResolution,
    .flip = &tk::flip,
    .mirror = &tk::mirror,
    .rotate = &tk::rotate,
    .resize = &tk::resize,
    .readFileInfo = &tk::readFileInfo,
    .loadFile = &tk::loadFile,
    .saveFile = &tk::saveFile,
    .defaultLoadOptions = &tk::defaultLoadOptions,
    .loadMemory = &tk::loadMemory,
    .regionFromMask = &tk::regionFromMask,
    .freeRegion = &tk::freeRegion,
    .regionFromRect = &tk::regionFromRect,
    .hasRegion = &tk_has_region,
    .convertDeviceBitmap = &tk::convertDeviceBitmap,
    .contrast = &tk::contrast,
    .brightness = &tk::brightness,
    .smoothing = &tk::smoothing,
    .redEye = &tk::redEye,
    .antiAlias = &tk::antiAlias,
    .channelMix = &tk::channelMix,
};
