// Logical palettes. The display is true-colour, so a palette changes no
// pixel: selecting one records it, realizing maps no entry.
#include <algorithm>
#include <cstring>

#include "gdi/gdi_objects.h"
#include "win_gdi.h"

using namespace platform_internal;

// The entries are copied, so the caller may free its LOGPALETTE afterwards. The lock is taken just
// for the handle table, since nobody else can see the object before it is added.
HPALETTE CreatePalette(const LOGPALETTE *palette) {
    if (!palette || palette->palNumEntries == 0) return nullptr;
    auto object = makeObject<PaletteObject>();
    if (!object) return nullptr;
    try {
        object->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    std::lock_guard lock(platformMutex());
    return handleFromValue<HPALETTE>(handleTable().add(HandleKind::Palette, object));
}

// Both lookups come before any change, so a dead context or palette returns null and leaves the
// old selection in place.
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL /*forceBackground*/) {
    std::lock_guard lock(platformMutex());
    auto context = findDc(dc);
    auto object = findPalette(handleValue(palette));
    if (!context || !object) return nullptr;
    const uintptr_t previous = context->paletteHandle;
    // Selecting the palette that is already selected keeps its count right: 1 drops to 0 and
    // returns to 1.
    if (context->palette) context->palette->selections--;
    object->selections++;
    context->paletteHandle = handleValue(palette);
    context->palette = object;
    return handleFromValue<HPALETTE>(previous);
}

UINT RealizePalette(HDC dc) {
    std::lock_guard lock(platformMutex());
    // On a true-colour surface no entry needs mapping into a system palette.
    return findDc(dc) ? 0 : UINT(GDI_ERROR);
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY *entries) {
    std::lock_guard lock(platformMutex());
    auto object = findPalette(handleValue(palette));
    if (!object) return 0;
    const UINT size = UINT(object->entries.size());
    if (!entries) return size;
    if (start >= size) return 0;
    // Since start is below size here, the subtraction cannot wrap. With 256 entries, start 250 and
    // count 10, six entries are copied.
    const UINT copied = std::min(count, size - start);
    std::memcpy(entries, object->entries.data() + start, copied * sizeof(PALETTEENTRY));
    return copied;
}
