#include "display/display_operations.h"
#include "effects/effects_operations.h"
#include "file/file_operations.h"
#include "kernel/kernel_operations.h"
#include "processing/processing_operations.h"
#include "toolkit.h"

// Constant-initialised: the table is filled before any code runs, with no
// start-up work.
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
    .resizeBitmap = &tk::resizeBitmap,
    .combineBitmaps = &tk::combineBitmaps,
    .readFileInfo = &tk::readFileInfo,
    .loadFile = &tk::loadFile,
    .saveFile = &tk::saveFile,
    .defaultLoadOptions = &tk::defaultLoadOptions,
    .loadMemory = &tk::loadMemory,
    .regionFromMask = &tk::regionFromMask,
    .regionFromRect = &tk::regionFromRect,
    .regionFromColor = &tk::regionFromColor,
    .freeRegion = &tk::freeRegion,
    .convertDeviceBitmap = &tk::convertDeviceBitmap,
    .makePaintPalette = &tk::makePaintPalette,
    .getDisplayMode = &tk::getDisplayMode,
    .setDisplayMode = &tk::setDisplayMode,
    .paintBitmap = &tk::paintBitmap,
    .paintRegion = &tk::paintRegion,
    .blendBitmaps = &tk::blendBitmaps,
    .effectPaint = &tk::effectPaint,
    .gradientFill = &tk::gradientFill,
};
