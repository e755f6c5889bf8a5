// The file operands a desktop passes: paths as they stand, file URIs
// decoded to local paths, and every other URI refused.
#include "file_uri.h"

#include <gtest/gtest.h>

namespace {

// Operands come back unchanged unless they are file URIs: "http:photo.jpg" stays a path because no
// "//" follows its scheme, while "file:" with a single slash is still decoded. The scheme and
// "localhost" match in any letter case. Escapes are decoded once, so "a%20b%2Fc%25.png" gives "a
// b/c%.png", and UTF-8 bytes pass through as they are.
TEST(FileUri, PathsStayAndFileUrisBecomeLocalPaths) {
    const struct {
        const char *operand;
        const char *path;
    } cases[] = {
        {"photo.jpg", "photo.jpg"},
        {"/tmp/a b.png", "/tmp/a b.png"},
        {"-", "-"},
        {"C:/not/a/scheme.png", "C:/not/a/scheme.png"},  // a scheme without "//" is a path
        {"http:photo.jpg", "http:photo.jpg"},
        {"file:///tmp/photo.jpg", "/tmp/photo.jpg"},
        {"file://localhost/tmp/photo.jpg", "/tmp/photo.jpg"},
        {"FILE://LocalHost/tmp/x.png", "/tmp/x.png"},
        {"file:/tmp/photo.jpg", "/tmp/photo.jpg"},
        {"file:///tmp/a%20b%2Fc%25.png", "/tmp/a b/c%.png"},
        {"file:///tmp/%C3%BC%e2%82%ac.heic", "/tmp/\xC3\xBC\xE2\x82\xAC.heic"},
        {"file:///tmp/%23hash.png", "/tmp/#hash.png"},
    };
    for (const auto &c : cases) {
        const LocalFile file = localFileOf(c.operand);
        EXPECT_TRUE(file.ok) << c.operand << ": " << file.reason;
        EXPECT_EQ(file.path, c.path) << c.operand;
    }
}

// "file:photo.jpg" is refused although "http:photo.jpg" counts as a path. The escape rows cover
// one cut after a digit, one cut after the percent sign and one with a letter outside hex; "%00"
// is well formed but would end a C string early.
TEST(FileUri, UrisThatNameNoLocalFileAreRefusedWithTheReason) {
    const struct {
        const char *operand;
        const char *reason;  // a part of the reason given
    } cases[] = {
        {"http://example.org/photo.jpg", "is a http URI"},
        {"sftp://host/photo.jpg", "is a sftp URI"},
        {"smb://server/share/x.png", "is a smb URI"},
        {"file://otherhost/tmp/x.png", "on the host \"otherhost\""},
        {"file://localhost", "no path"},
        {"file:photo.jpg", "relative path"},
        {"file:///tmp/x.png?size=2", "query or fragment"},
        {"file:///tmp/x.png#part", "query or fragment"},
        {"file:///tmp/x%2", "two hex digits"},
        {"file:///tmp/x%", "two hex digits"},
        {"file:///tmp/x%g1.png", "two hex digits"},
        {"file:///tmp/x%00.png", "NUL"},
    };
    for (const auto &c : cases) {
        const LocalFile file = localFileOf(c.operand);
        EXPECT_FALSE(file.ok) << c.operand;
        // Only a fragment has to occur in the reason, so the wording around it may change freely.
        EXPECT_NE(file.reason.find(c.reason), std::string::npos)
            << c.operand << ": " << file.reason;
    }
}

}  // namespace
