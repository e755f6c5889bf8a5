// Parsing the values people type after extimg's options.
#pragma once

#include "win_types.h"

// "WxH" with both sides from 1 to 4096... or `limit`.
bool parseSize(const char *text, int *width, int *height, int limit = 4096);
// A whole number from `low` to `high`.
bool parseCount(const char *text, int low, int high, int *value);
// A colour as six hex digits RRGGBB (an optional leading '#').
bool parseColor(const char *text, COLORREF *color);
