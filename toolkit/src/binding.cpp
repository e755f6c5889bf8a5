#include "display/display_operations.h"
#include "file/file_operations.h"
#include "kernel/kernel_operations.h"
#include "toolkit.h"

namespace {

// Fills the table by entry name, so adding an entry never shifts another.
// constexpr: the table is built by the compiler, with no start-up work.
constexpr ToolkitBinding realBinding() {
    ToolkitBinding t{};
    t.beginAccess = &tk::beginAccess;
    t.endAccess = &tk::endAccess;
    t.copyImageData = &tk::copyImageData;
    t.copyRect = &tk::copyRect;
    t.createBitmap = &tk::createBitmap;
    t.fillBitmap = &tk::fillBitmap;
    t.freeBitmap = &tk::freeBitmap;
    t.initBitmapHandle = &tk::initBitmapHandle;
    t.extractAlpha = &tk::extractAlpha;
    t.bitmapCopy = &tk::bitmapCopy;
    t.hasBitmap = &tk_has_bitmap;
    t.saveMemory = &tk::saveMemory;
    t.regionFromColor = &tk::regionFromColor;
    t.readFileInfo = &tk::readFileInfo;
    t.loadFile = &tk::loadFile;
    t.saveFile = &tk::saveFile;
    t.defaultLoadOptions = &tk::defaultLoadOptions;
    t.loadMemory = &tk::loadMemory;
    t.regionFromMask = &tk::regionFromMask;
    t.freeRegion = &tk::freeRegion;
    t.hasRegion = &tk_has_region;
    t.convertDeviceBitmap = &tk::convertDeviceBitmap;
    t.getFrameListItem = &tk::getFrameListItem;
    t.destroyFrameList = &tk::destroyFrameList;
    t.loadFrameList = &tk::loadFrameList;
    t.makePaintPalette = &tk::makePaintPalette;
    t.plainPaint = &tk::plainPaint;
    t.createPlayback = &tk::createPlayback;
    t.processPlayback = &tk::processPlayback;
    t.cancelPlaybackWait = &tk::cancelPlaybackWait;
    t.getPlaybackUpdateRect = &tk::getPlaybackUpdateRect;
    t.endPlayback = &tk::endPlayback;
    t.destroyPlayback = &tk::destroyPlayback;
    return t;
}

}  // namespace

constinit ToolkitBinding g_toolkit = realBinding();
