// The surfaces behind device contexts and device bitmaps, and the palette a
// context holds, for the platform's own code and tests. The layers above
// lock a surface's pixels through the public surface.h instead.
//
// A surface is handed out by shared ownership: its pixels stay valid for as
// long as the caller holds the pointer, even when another thread deletes the
// bitmap or the context, or selects another bitmap, in the meantime (the
// caller's work then lands in the old pixels, which nobody else sees). A
// surface's size and layout never change after it is made; its pixels are
// written by whoever paints, so two threads painting into one surface at once
// must agree between themselves.
#pragma once

#include <memory>

#include "gdi/device_surface.h"
#include "win_types.h"

namespace platform_internal {

// What the context paints into: the screen, a window's client area or the
// bitmap selected into a memory context. Null for anything that is not a
// live device context.
std::shared_ptr<Surface> surfaceOfDc(HDC dc);
// The pixels of a device bitmap; null for anything that is not a live
// device bitmap.
std::shared_ptr<Surface> surfaceOfBitmap(HBITMAP bitmap);
// The palette most recently selected into the context; null when none was
// (the default palette) or the handle is not a live device context.
HPALETTE selectedPalette(HDC dc);

}  // namespace platform_internal
