// The file operands a desktop passes: a path as it stands, or a file URI,
// which names a file on this machine with its bytes percent-encoded.
#pragma once

#include <string>

// The local file an operand names, or why it names none.
struct LocalFile {
    bool ok = false;
    std::string path;    // when ok: the path to open
    std::string reason;  // when not: what is wrong with the operand
};

// An operand that starts with "file:" or with another scheme and "://" is a
// URI; anything else (also "-") is a path and stays as it is. A file URI
// gives its path percent-decoded: "file:///p", "file://localhost/p" and
// "file:/p" name "/p". Refused: other schemes (nothing is fetched), a file
// on another host, a relative path, a query or fragment, a bad or NUL
// escape.
LocalFile localFileOf(const char *operand);
