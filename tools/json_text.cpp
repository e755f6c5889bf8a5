/*
 * Walks text one UTF-8 sequence at a time and copies or escapes each as a unit. The length that
 * the decoder returns serves both as the verdict on the bytes and as the step to the next
 * sequence.
 */
#include "json_text.h"

#include <cstdint>
#include <cstdio>

size_t utf8Length(const std::string &text, size_t at) {
    const auto byte = [&](size_t i) { return uint8_t(text[i]); };
    const uint8_t lead = byte(at);
    size_t length = 0;
    uint32_t point = 0;
    if (lead < 0x80) return 1;
    // C0 and C1 could only begin overlong forms, and F5 and above only code points past U+10FFFF,
    // so none of them is accepted as a lead byte.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, point = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, point = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, point = lead & 0x07;
    else
        return 0;
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        point = (point << 6) | (byte(at + i) & 0x3F);
    }
    // Indexed by length: E0 80 80 decodes to 0, below the 0x800 that three bytes must reach, and
    // is rejected as overlong.
    const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < smallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return 0;
    return length;
}

std::string jsonString(const std::string &text) {
    std::string json = "\"";
    for (size_t i = 0; i < text.size();) {
        const size_t length = utf8Length(text, i);
        // Only one byte is skipped, so well-formed text right after a bad byte is kept.
        if (length == 0) {
            json += "\\ufffd";
            ++i;
            continue;
        }
        const unsigned char c = uint8_t(text[i]);
        if (c == '"')
            json += "\\\"";
        else if (c == '\\')
            json += "\\\\";
        else if (c == '\n')
            json += "\\n";
        else if (c == '\t')
            json += "\\t";
        else if (c < 0x20 || c == 0x7F || c == '<' || c == '>' || c == '&') {
            // Six characters of escape and the NUL take 7 bytes.
            char escape[8];
            std::snprintf(escape, sizeof(escape), "\\u%04x", c);
            json += escape;
        } else if (length == 3 && text.compare(i, 3, "\xE2\x80\xA8") == 0) {
            json += "\\u2028";  // line separators end a line in older scripts
        } else if (length == 3 && text.compare(i, 3, "\xE2\x80\xA9") == 0) {
            json += "\\u2029";
        } else {
            json.append(text, i, length);
        }
        i += length;
    }
    return json + "\"";
}
