// The painting paths of StretchDIBits, chosen by renderStretch. Each paints
// every destination pixel the two mappings cover.
#pragma once

#include "gdi/span_writer.h"
#include "gdi/stretch_axis.h"
#include "gdi/stretch_render.h"

namespace platform_internal {

// One source pixel per destination pixel on both axes.
void renderNearest(const DibSource &source, Surface &dest, const AxisMapping &columns,
                   const AxisMapping &rows, SpanWriter &writer);
// Source rows filtered along the columns first, then blended: best when
// destination rows share source rows (growing, or one row per row).
void renderColumnsFirst(const DibSource &source, Surface &dest, const AxisMapping &columns,
                        const AxisMapping &rows, SpanWriter &writer);
// Source rows summed first, then the sum filtered along the columns once
// per destination row: best when many source rows make one destination row.
void renderRowsFirst(const DibSource &source, Surface &dest, const AxisMapping &columns,
                     const AxisMapping &rows, SpanWriter &writer);

}  // namespace platform_internal
