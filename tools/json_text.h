// Text written into JSON by the commands that print or write it (info
// --json, the zoomable sheet's list of cells), so that any file name makes
// well-formed JSON.
#pragma once

#include <cstddef>
#include <string>

// The length of the well-formed UTF-8 sequence at `at` of `text`, 0 when it
// is not one (overlong forms, surrogates and code points past U+10FFFF
// included).
size_t utf8Length(const std::string &text, size_t at);

// The text of a JSON string (quotes included) holding `text`: quotes,
// backslashes and control characters escaped, bytes that are not UTF-8
// replaced by U+FFFD, and <, > and & written as escapes too, so that the
// text may stand inside an HTML <script> block.
std::string jsonString(const std::string &text);
