// Text for contact-sheet labels: a sans-serif face found through fontconfig,
// rendered by FreeType. One face per thread that draws, opened on first use.
#include "label_module.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The face of the calling thread; FreeType objects are not shared between
// threads.
struct Font {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    int pixelSize = 0;
    bool tried = false;
    // The face goes first: FT_Done_FreeType destroys the faces its library still owns, so the
    // reverse order would release the face twice.
    ~Font() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

// The file of the sans-serif face, looked up once for the process; the
// fontconfig library is let go right after, as nothing else needs it.
const std::string &sansFontFile() {
    static std::string file;
    static std::once_flag found;
    // Any failure in here leaves the name empty, which fontForThread takes as having no font; the
    // lookup is not repeated.
    std::call_once(found, [] {
        if (!FcInit()) return;
        FcPattern *pattern =
            FcNameParse(reinterpret_cast<const FcChar8 *>("DejaVu Sans:style=Book"));
        if (pattern) {
            // FcFontMatch expects a pattern that has been through both substitutions.
            FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
            FcDefaultSubstitute(pattern);
            FcResult result = FcResultNoMatch;
            FcPattern *match = FcFontMatch(nullptr, pattern, &result);
            FcChar8 *name = nullptr;
            // The string belongs to the matched pattern, so it is copied into `file` before the
            // pattern is destroyed.
            if (match && FcPatternGetString(match, FC_FILE, 0, &name) == FcResultMatch)
                file = reinterpret_cast<const char *>(name);
            if (match) FcPatternDestroy(match);
            FcPatternDestroy(pattern);
        }
        FcFini();
    });
    return file;
}

// Gives the thread's font, opening it on the first call, or null when there is none. A failed
// attempt is remembered through `tried`, so later labels on this thread return null without
// opening the library or the file again.
Font *fontForThread() {
    thread_local Font font;
    if (!font.tried) {
        font.tried = true;
        const std::string &file = sansFontFile();
        if (file.empty() || FT_Init_FreeType(&font.library) != 0) return nullptr;
        if (FT_New_Face(font.library, file.c_str(), 0, &font.face) != 0) {
            font.face = nullptr;
            return nullptr;
        }
    }
    return font.face ? &font : nullptr;
}

// The code points of a UTF-8 text; ill-formed bytes become U+FFFD.
std::vector<uint32_t> codePoints(const char *utf8) {
    std::vector<uint32_t> out;
    const auto *p = reinterpret_cast<const unsigned char *>(utf8);
    while (*p) {
        uint32_t c = *p;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        // A continuation byte with no lead before it.
        if (c >= 0x80 && extra == 0) {
            out.push_back(0xFFFD);
            ++p;
            continue;
        }
        c &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
        ++p;
        bool ok = true;
        // The terminating NUL fails the continuation test too, so a cut-off sequence ends here
        // without reading past the text. The byte that broke the sequence is not consumed: C3 41
        // gives U+FFFD and then A.
        for (int i = 0; i < extra; ++i, ++p) {
            if ((*p & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (*p & 0x3F);
        }
        out.push_back(ok ? c : 0xFFFD);
    }
    return out;
}

// Advances are in 64ths of a pixel, so 640 is 10 pixels. A character that cannot be loaded counts
// as 0, matching the drawing loop, which skips it without moving the pen.
int advanceOf(FT_Face face, uint32_t c) {
    if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) != 0) return 0;
    return int(face->glyph->advance.x >> 6);
}

int drawLabel(const char *utf8, uint8_t *pixels, int stride, int width, int height,
              uint32_t color) {
    Font *font = fontForThread();
    if (!font || !utf8 || width <= 0 || height <= 0) return 0;
    FT_Face face = font->face;
    // Two thirds of the box leave space above and below: a height of 24 gives 16 pixels. Heights
    // under 9 get the minimum of 6.
    const int pixelSize = std::max(6, height * 2 / 3);
    // The face outlives the call and keeps its size, so the size is set only when it changes.
    if (font->pixelSize != pixelSize) {
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize));
        font->pixelSize = pixelSize;
    }

    // Fit the text, ending it in an ellipsis when it is too wide.
    std::vector<uint32_t> text = codePoints(utf8);
    const int margin = 2;
    const int room = width - 2 * margin;
    int total = 0;
    for (uint32_t c : text) total += advanceOf(face, c);
    if (total > room) {
        const int ellipsis = advanceOf(face, 0x2026);
        // Ten characters of 12 pixels in a room of 96 with an ellipsis of 12 lose three: 84 + 12
        // just fits. When even the ellipsis is too wide the text empties and the ellipsis is drawn
        // alone, clipped to the box.
        while (!text.empty() && total + ellipsis > room) {
            total -= advanceOf(face, text.back());
            text.pop_back();
        }
        text.push_back(0x2026);
        total += ellipsis;
    }

    const int ascender = int(face->size->metrics.ascender >> 6);
    // FreeType gives the descender as a negative number below the baseline, hence the sign change.
    const int descender = int(-face->size->metrics.descender >> 6);
    // With a height of 24, an ascender of 15 and a descender of 4, the spare 5 pixels put 2 above
    // the text and the baseline at row 17.
    const int baseline = (height - (ascender + descender)) / 2 + ascender;
    int penX = std::max(margin, (width - total) / 2);
    const uint8_t red = uint8_t(color >> 16), green = uint8_t(color >> 8), blue = uint8_t(color);
    for (uint32_t c : text) {
        if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot glyph = face->glyph;
        const FT_Bitmap &coverage = glyph->bitmap;
        for (unsigned row = 0; row < coverage.rows; ++row) {
            // bitmap_top counts upward from the baseline while rows count downward. Glyphs may
            // reach outside the box, so rows and columns are each clipped before a pixel is
            // touched.
            const int y = baseline - glyph->bitmap_top + int(row);
            if (y < 0 || y >= height) continue;
            for (unsigned column = 0; column < coverage.width; ++column) {
                const int x = penX + glyph->bitmap_left + int(column);
                if (x < 0 || x >= width) continue;
                const unsigned a = coverage.buffer[row * unsigned(coverage.pitch) + column];
                if (a == 0) continue;
                uint8_t *pixel = pixels + size_t(y) * size_t(stride) + size_t(x) * 4;
                // Coverage runs from 0 to 255, and adding 127 rounds the division: 200 over 100 at
                // coverage 128 gives 150. The fourth byte, alpha, is left as it was.
                pixel[0] = uint8_t((blue * a + pixel[0] * (255 - a) + 127) / 255);
                pixel[1] = uint8_t((green * a + pixel[1] * (255 - a) + 127) / 255);
                pixel[2] = uint8_t((red * a + pixel[2] * (255 - a) + 127) / 255);
            }
        }
        penX += int(glyph->advance.x >> 6);
    }
    return 1;
}

constexpr ExtimgLabelModule kModule = {
    .header = {sizeof(ExtimgLabelModule), EXTIMG_LABELS_VERSION, EXTIMG_LABELS_KIND},
    .drawLabel = drawLabel,
};

}  // namespace

extern "C" const ExtimageModule *extimage_module(void) { return &kModule.header; }
