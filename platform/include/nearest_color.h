// The nearest-colour search lives in the raster library; this name stays
// for the toolkit's sources that include it. Not installed: clients never
// search colour tables.
#pragma once

#include "raster/nearest_color.h"
