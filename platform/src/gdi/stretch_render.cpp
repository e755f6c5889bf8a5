#include "gdi/stretch_render.h"

#include <new>

#include "gdi/stretch_paths.h"

namespace platform_internal {

bool renderStretch(const DibSource &source, Surface &dest, const AxisMapping &columns,
                   const AxisMapping &rows, DWORD rop) {
    if (columns.destCount == 0 || rows.destCount == 0) return true;
    try {
        SpanWriter writer(dest, rop);
        if (columns.singleTap && rows.singleTap) {
            renderNearest(source, dest, columns, rows, writer);
        } else {
            // Summing rows first pays when destination rows take several
            // source rows each, as in shrinking.
            if (rows.filter == AxisFilter::Box)
                renderRowsFirst(source, dest, columns, rows, writer);
            else
                renderColumnsFirst(source, dest, columns, rows, writer);
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

}  // namespace platform_internal
