#include "display/display_operations.h"
#include "file/file_operations.h"
#include "kernel/kernel_operations.h"
#include "toolkit.h"

// Constant-initialised: the table is filled before any code runs, with no
// start-up work.
ToolkitBinding g_toolkit = {
    &tk::beginAccess,    &tk::endAccess,       &tk::copyImageData,      &tk::copyRect,
    &tk::createBitmap,   &tk::fillBitmap,      &tk::freeBitmap,         &tk::initBitmapHandle,
    &tk::extractAlpha,   &tk::bitmapCopy,      &tk::readFileInfo,       &tk::loadFile,
    &tk::saveFile,       &tk::saveMemory,      &tk::defaultLoadOptions, &tk::loadMemory,
    &tk::regionFromMask, &tk::regionFromColor, &tk::freeRegion,         &tk::convertDeviceBitmap,
};
