// The zoomable sheet's page: names made safe for JSON inside HTML, and the
// page's files beside OUT (the page in a browser: tests/zoom/zoom_page.py).
#include "zoom_page.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "json_text.h"
#include "test_support.h"
#include "zoom_viewer.h"

namespace {

using testsupport::ScratchDir;

// Goes through raw bytes with an explicit range, so NULs and bytes above 0x7F stay in the string.
// That lets the same helper compare the PNG of the viewer as well as the text files.
std::string textOf(const std::string &path) {
    const auto bytes = testsupport::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST(ZoomPage, NamesBecomeJsonThatNoScriptBlockEnds) {
    const struct {
        std::string name, json;
    } cases[] = {
        {"plain.jpg", "\"plain.jpg\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"</script><b>&amp;", "\"\\u003c/script\\u003e\\u003cb\\u003e\\u0026amp;\""},
        {std::string("tab\tnew\nline\x01\x1f\x7f", 15),
         "\"tab\\tnew\\nline\\u0001\\u001f\\u007f\""},
        {"caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x93\xB7",
         "\"caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x93\xB7\""},
        {"\xE2\x80\xA8", "\"\\u2028\""},
        // Not UTF-8: a lone continuation byte, a cut sequence, an overlong
        // slash, a surrogate, a byte no sequence starts with.
        {"a\x80z", "\"a\\ufffdz\""},
        {"a\xC3", "\"a\\ufffd\""},
        {"\xC0\xAF", "\"\\ufffd\\ufffd\""},
        {"\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
        {"\xFF", "\"\\ufffd\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
    };
    for (const auto &c : cases) EXPECT_EQ(jsonString(c.name), c.json) << c.name;
}

TEST(ZoomPage, WritesThePageTheListAndTheViewerBesideOut) {
    std::string viewer, error;
    ASSERT_TRUE(findZoomViewer(&viewer, &error)) << error;
    ScratchDir dir;
    const std::string out = dir.file("my sheet");
    std::vector<ZoomCell> cells(2);
    // The cells fit the 224 x 91 sheet with gaps of 8: the second starts at 8 + 100 + 8 = 116, the
    // width is 116 + 100 + 8 and the height 8 + 75 + 8.
    cells[0] = {8, 8, 100, 75, "a<b>.jpg", "2024-05-01 10:00:00", 4000, 3000, 123456};
    cells[1] = {116, 8, 100, 56, "clip.mp4", "", 1920, 1080, 99, 83.5};
    ASSERT_TRUE(writeZoomPage(out, 224, 91, cells, RGB(1, 2, 3), viewer, &error)) << error;

    const std::string json = textOf(out + ".json");
    // The closing brace right after "bytes" matters: a cell without a duration must carry no
    // "movieSeconds" at all.
    EXPECT_NE(
        json.find("{\"x\":8,\"y\":8,\"width\":100,\"height\":75,\"name\":\"a\\u003cb\\u003e.jpg\","
                  "\"date\":\"2024-05-01 10:00:00\",\"pixelWidth\":4000,\"pixelHeight\":3000,"
                  "\"bytes\":123456}"),
        std::string::npos)
        << json;
    EXPECT_NE(json.find("\"bytes\":99,\"movieSeconds\":83.5}"), std::string::npos) << json;
    const std::string page = textOf(out + ".html");
    EXPECT_EQ(page.find("a<b>"), std::string::npos);  // only as escapes
    // The space of "my sheet" is %20 in the page's URLs only; the names on disk keep it, as the
    // reads through `out` show.
    EXPECT_NE(page.find("\"tiles\":\"my%20sheet_files/\""), std::string::npos);
    EXPECT_NE(page.find("<script src=\"my%20sheet_viewer/openseadragon.min.js\">"),
              std::string::npos);
    // Three different channels, so swapped red and blue would show as #030201.
    EXPECT_NE(page.find("background: #010203"), std::string::npos);
    for (const char *file : {"openseadragon.min.js", "LICENSE.txt", "images/home_rest.png"})
        EXPECT_EQ(textOf(out + "_viewer/" + file), textOf(viewer + "/" + file)) << file;

    // Written again over the first: the same files, replaced.
    ASSERT_TRUE(writeZoomPage(out, 224, 91, cells, RGB(1, 2, 3), viewer, &error)) << error;
}

TEST(ZoomPage, RefusesWhatStandsInTheViewersPlace) {
    std::string viewer, error;
    ASSERT_TRUE(findZoomViewer(&viewer, &error)) << error;
    ScratchDir dir, elsewhere;
    const std::string asFile = dir.file("file");
    testsupport::writeFile(asFile + "_viewer", {1});
    EXPECT_FALSE(writeZoomPage(asFile, 10, 10, {}, 0, viewer, &error));
    EXPECT_NE(error.find("not a folder"), std::string::npos) << error;

    // A link where a viewer file goes is not written through.
    const std::string linked = dir.file("linked");
    // The folder is made beforehand so that the link inside it is what stands in the way.
    ASSERT_EQ(mkdir((linked + "_viewer").c_str(), 0777), 0);
    // The link's target does not exist yet, so a write that followed the link would create it,
    // which the fileExists check below would catch.
    ASSERT_EQ(symlink(elsewhere.file("x").c_str(), (linked + "_viewer/LICENSE.txt").c_str()), 0);
    EXPECT_FALSE(writeZoomPage(linked, 10, 10, {}, 0, viewer, &error));
    EXPECT_FALSE(testsupport::fileExists(elsewhere.file("x")));

    // A sheet with a zero side is refused even though its other side is valid.
    EXPECT_FALSE(writeZoomPage(dir.file("empty"), 0, 10, {}, 0, viewer, &error));
    EXPECT_FALSE(writeZoomPage(dir.file("nowhere"), 10, 10, {}, 0, dir.file("no viewer"), &error));
    EXPECT_NE(error.find("no viewer"), std::string::npos) << error;
}

}  // namespace
