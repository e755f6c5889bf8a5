// A contact sheet as one zoomable picture: the pyramid of tiles, fed by the
// bands of a page of every row, and the web page that shows it.
#pragma once

#include "sheet_layout.h"
#include "sheet_page.h"

// Builds the sheet of `whole`'s grid into the pyramid and writes its page,
// at the request's zoom path. False (with the outcome's error) when the
// viewer is missing, the sheet is too wide for a pyramid, or it cannot be
// written.
bool writeZoomSheet(const SheetJob &job, const SheetLayout &whole);
