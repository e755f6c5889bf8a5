// Labels under contact-sheet cells, drawn by the label module, which is
// opened on first use only.
#pragma once

#include <cstdint>
#include <string>

// Draws `text` into a top-down B, G, R, A box; false when the label module
// or a font is missing (the reason is in `error`).
bool drawLabel(const std::string &text, uint8_t *pixels, int stride, int width, int height,
               uint32_t rgb, std::string *error);
