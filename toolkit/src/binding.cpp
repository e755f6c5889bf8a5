/*
 * Collects the addresses of the toolkit's operations into one table of function pointers, the
 * global g_toolkit. realBinding sets the entries one by one, by name, and its result becomes the
 * global's initial value. Nothing here calls an operation, but taking its address means that each
 * listed function must be linked in and must match its entry's type.
 */
#include "display/display_operations.h"
#include "effects/effects_operations.h"
#include "file/file_comment.h"
#include "file/file_operations.h"
#include "kernel/kernel_operations.h"
#include "processing/processing_operations.h"
#include "toolkit.h"

namespace {

// Fills the table by entry name, so adding an entry never shifts another.
// constexpr: the table is built by the compiler, with no start-up work.
constexpr ToolkitBinding realBinding() {
    // The empty braces zero every entry that has no default of its own, so one left out of the
    // list below still compiles and stays null instead of holding garbage.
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
    // This entry and hasRegion point at global functions; the others point into namespace tk.
    t.hasBitmap = &tk_has_bitmap;
    t.changeColorResolution = &tk::changeColorResolution;
    t.flip = &tk::flip;
    t.mirror = &tk::mirror;
    t.rotate = &tk::rotate;
    t.readFileInfo = &tk::readFileInfo;
    t.loadFile = &tk::loadFile;
    t.saveFile = &tk::saveFile;
    t.defaultLoadOptions = &tk::defaultLoadOptions;
    t.loadMemory = &tk::loadMemory;
    t.regionFromMask = &tk::regionFromMask;
    t.freeRegion = &tk::freeRegion;
    t.regionFromRect = &tk::regionFromRect;
    t.hasRegion = &tk_has_region;
    t.convertDeviceBitmap = &tk::convertDeviceBitmap;
    t.contrast = &tk::contrast;
    t.brightness = &tk::brightness;
    t.smoothing = &tk::smoothing;
    t.redEye = &tk::redEye;
    t.antiAlias = &tk::antiAlias;
    t.channelMix = &tk::channelMix;
    t.resizeBitmap = &tk::resizeBitmap;
    t.saveMemory = &tk::saveMemory;
    t.regionFromColor = &tk::regionFromColor;
    t.combineBitmaps = &tk::combineBitmaps;
    t.loadFileSized = &tk::loadFileSized;
    t.convertFile = &tk::convertFile;
    t.readFileComment = &tk::readFileComment;
    t.makePaintPalette = &tk::makePaintPalette;
    t.getDisplayMode = &tk::getDisplayMode;
    t.setDisplayMode = &tk::setDisplayMode;
    t.paintBitmap = &tk::paintBitmap;
    t.paintRegion = &tk::paintRegion;
    t.paintBitmapInMode = &tk::paintBitmapInMode;
    t.paintRegionInMode = &tk::paintRegionInMode;
    t.blendBitmaps = &tk::blendBitmaps;
    t.effectPaint = &tk::effectPaint;
    t.effectPaintInMode = &tk::effectPaintInMode;
    t.gradientFill = &tk::gradientFill;
    t.getFrameListItem = &tk::getFrameListItem;
    t.destroyFrameList = &tk::destroyFrameList;
    t.loadFrameList = &tk::loadFrameList;
    t.createPlayback = &tk::createPlayback;
    t.processPlayback = &tk::processPlayback;
    t.cancelPlaybackWait = &tk::cancelPlaybackWait;
    t.getPlaybackUpdateRect = &tk::getPlaybackUpdateRect;
    t.endPlayback = &tk::endPlayback;
    t.destroyPlayback = &tk::destroyPlayback;
    return t;
}

}  // namespace

// constinit makes the build fail if the initialiser stops being a constant expression, so
// constructors of globals in other source files can already call through the table. It does not
// imply const: the table stays writable at run time.
constinit ToolkitBinding g_toolkit = realBinding();
