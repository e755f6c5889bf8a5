// The table of the label module (module.h), a plug-in that extimg opens only
// when a contact sheet asks for labels, so FreeType and fontconfig are never
// mapped otherwise.
#pragma once

#include <stdint.h>

#include "module.h"

#ifdef __cplusplus
extern "C" {
#endif

#define EXTIMG_LABELS_KIND "labels"
#define EXTIMG_LABELS_VERSION 1
#define EXTIMG_LABELS_FILE "extimg_labels.so"

typedef struct ExtimgLabelModule {
    ExtimageModule header;
    // Draws `utf8` centred into a top-down B, G, R, A box of `width` x
    // `height` pixels (`stride` bytes a row), blending `color` (0x00RRGGBB)
    // by the glyphs' coverage over what the box holds. Text wider than the
    // box ends in an ellipsis. 1 on success, 0 when no font could be opened.
    int (*drawLabel)(const char *utf8, uint8_t *pixels, int stride, int width, int height,
                     uint32_t color);
} ExtimgLabelModule;

#ifdef __cplusplus
}
#endif
