/*
 * Turns a list of cells into what a browser needs beside the tile pyramid: a cell list, a copy of
 * the viewer and one HTML page. writeZoomPage runs those steps in that order and stops at the
 * first that fails, passing the reason back through the caller's `error` string. The same builder
 * makes the separate cell list and the one embedded in the page, which also carries the relative
 * URLs of the tiles and the viewer. The page's script parses the embedded list, describes the
 * pyramid to the viewer from it, and looks up cells by their rectangles or their index.
 */
#include "zoom_page.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "atomic_file.h"
#include "json_text.h"
#include "sheet_cells.h"
#include "zoom_pyramid.h"
#include "zoom_viewer.h"

namespace {

// Letters, digits and - . _ ~ as they are; every other byte as %XX, so the
// name of a file beside the page is one path segment of a URL.
std::string urlSegment(const std::string &name) {
    std::string encoded;
    // The bytes are taken as unsigned so that "%02X" prints two digits: a negative char would
    // widen to something like FFFFFFC3 and be cut short by the buffer. A two-byte letter C3 A9
    // becomes "%C3%A9", and "my sheet" becomes "my%20sheet".
    for (const unsigned char c : name) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += char(c);
        } else {
            // Room for the percent sign, two hex digits and the closing null.
            char escape[4];
            std::snprintf(escape, sizeof(escape), "%%%02X", c);
            encoded += escape;
        }
    }
    return encoded;
}

// Text for HTML outside tags: the page's title.
std::string htmlText(const std::string &text) {
    std::string plain;
    // The step is taken inside the loop, since a character may be several bytes long.
    for (size_t i = 0; i < text.size();) {
        const size_t length = utf8Length(text, i);
        // A length of 0 marks a byte that starts no valid character. It is shown as U+FFFD and
        // only that one byte is skipped, so the text after it is still read and the loop always
        // moves on.
        if (length == 0) {
            plain += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        // The first byte is enough to choose by, as the characters replaced here are all single
        // bytes. The cast to uint8_t below matters: the lead byte of a longer character is 0x80 or
        // more, and as a signed char it would count as below 0x20 and turn into a space.
        const char c = text[i];
        if (c == '<')
            plain += "&lt;";
        else if (c == '>')
            plain += "&gt;";
        else if (c == '&')
            plain += "&amp;";
        else if (uint8_t(c) < 0x20 || c == 0x7F)
            plain += ' ';
        else
            plain.append(text, i, length);
        i += length;
    }
    return plain;
}

// A number for JSON with at most three decimals and no idle zeros: 12.5 is printed as "12.500" and
// cut to "12.5".
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.3f", value);
    std::string s = text;
    while (s.back() == '0') s.pop_back();
    // The zeros stop at the point, which protects those before it: 10 gives "10.000", then "10.",
    // then "10".
    if (s.back() == '.') s.pop_back();
    return s;
}

// `extra` is put in as it stands, straight after the tile size, so it must be empty or hold
// complete JSON members that begin with a comma. The cells keep the order of the vector, because a
// cell's index is the N of #cell=N.
std::string cellsJson(int sheetWidth, int sheetHeight, const std::vector<ZoomCell> &cells,
                      const std::string &extra) {
    std::string json =
        "{\"width\":" + std::to_string(sheetWidth) + ",\"height\":" + std::to_string(sheetHeight) +
        ",\"tileSize\":" + std::to_string(ZoomPyramid::kTileSize) + extra + ",\"cells\":[";
    for (size_t i = 0; i < cells.size(); ++i) {
        const ZoomCell &c = cells[i];
        // The comma goes before each cell but the first, so none trails the last one, which JSON
        // would refuse. Without cells the array is just a line break.
        json += i ? ",\n" : "\n";
        json += "{\"x\":" + std::to_string(c.x) + ",\"y\":" + std::to_string(c.y) +
                ",\"width\":" + std::to_string(c.width) +
                ",\"height\":" + std::to_string(c.height) + ",\"name\":" + jsonString(c.name) +
                ",\"date\":" + jsonString(c.date) +
                ",\"pixelWidth\":" + std::to_string(c.pixelWidth) +
                ",\"pixelHeight\":" + std::to_string(c.pixelHeight) +
                ",\"bytes\":" + std::to_string(c.bytes);
        // The member is left out for a picture, and the page's script tests for exactly that
        // before it adds a movie line. Infinity passes the first test but has no form in JSON,
        // hence the second.
        if (c.movieSeconds >= 0 && std::isfinite(c.movieSeconds))
            json += ",\"movieSeconds\":" + number(c.movieSeconds);
        json += "}";
    }
    json += "\n]}\n";
    return json;
}

// Writes `bytes` as the whole content of `path`. The steps are chained so that the first failure
// skips the rest, and errno is read while `file` still exists, before its destructor can run.
bool writeWhole(const std::string &path, const std::string &bytes, std::string *error) {
    AtomicFile file;
    if (!file.open(path) || !file.write(bytes.data(), bytes.size()) || !file.commit()) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Reads a file into `bytes`, dropping what was there. After a failed read `bytes` may hold the
// part that was read, so it is of use only when this returns true.
bool readWhole(const std::string &path, std::string *bytes, std::string *error) {
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    bytes->clear();
    char buffer[1 << 16];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) bytes->append(buffer, got);
    // fread returns 0 both at the end and on an error, and only ferror tells them apart. It has to
    // be asked before fclose, after which the stream is gone.
    const bool failed = std::ferror(file);
    std::fclose(file);
    if (failed) *error = path + ": it cannot be read";
    return !failed;
}

// A folder the page's files are copied into: made when missing, refused
// when something else (a file, a link) has its name.
bool ownFolder(const std::string &path, std::string *error) {
    struct stat info;
    // lstat looks at the name itself, so a link to a folder does not pass for a folder. When lstat
    // fails for whatever reason, mkdir is tried and its error is the one reported.
    if (lstat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return true;
        *error = path + " is in the way of the zoomable sheet's viewer (it is not a folder)";
        return false;
    }
    if (mkdir(path.c_str(), 0777) != 0) {
        *error = "the folder " + path + " cannot be made: " + std::strerror(errno);
        return false;
    }
    return true;
}

// Copies a file of the viewer; a link or a folder at the target is refused,
// never written through.
bool copyFile(const std::string &from, const std::string &to, std::string *error) {
    struct stat info;
    // A missing target passes, since lstat then fails, and so does a plain file, which is
    // replaced.
    if (lstat(to.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        *error = to + " is in the way of the zoomable sheet's viewer (it is not a plain file)";
        return false;
    }
    std::string bytes;
    // The source is read completely before the target is opened, so a source that cannot be read
    // leaves an earlier copy as it was.
    return readWhole(from, &bytes, error) && writeWhole(to, bytes, error);
}

// Copies the script, the licence and the pictures of the viewer's buttons. mkdir makes one level
// only, so `to` must come before its images folder. Files of other names already in `to` are left
// alone.
bool copyViewer(const std::string &from, const std::string &to, std::string *error) {
    if (!ownFolder(to, error) || !ownFolder(to + "/images", error)) return false;
    for (const char *file : {kZoomViewerScript, "LICENSE.txt"})
        if (!copyFile(from + "/" + file, to + "/" + file, error)) return false;
    DIR *images = opendir((from + "/images").c_str());
    if (!images) {
        *error = from + "/images: " + std::strerror(errno);
        return false;
    }
    bool copied = true;
    while (dirent *item = readdir(images)) {
        const std::string name = item->d_name;
        // Passes over "." and ".." along with hidden files. Every other entry has to be copied, or
        // the whole copy fails.
        if (name[0] == '.') continue;
        if (!copyFile(from + "/images/" + name, to + "/images/" + name, error)) {
            // Leaves the loop rather than the function, so that the folder is still closed below.
            copied = false;
            break;
        }
    }
    closedir(images);
    return copied;
}

// The page's own script: the viewer over the pyramid, the box naming the
// cell under a resting pointer, and #cell=N.
constexpr const char *kPageScript = R"JS(
(function () {
  "use strict";
  var sheet = JSON.parse(document.getElementById("sheet-cells").textContent);
  var viewer = OpenSeadragon({
    id: "viewer",
    prefixUrl: sheet.viewer + "/images/",
    // The canvas drawer reads tiles from the disk too, where a WebGL
    // drawer is refused pictures of another origin.
    drawer: "canvas",
    showNavigator: true,
    maxZoomPixelRatio: 4,
    visibilityRatio: 0.5,
    tileSources: {
      Image: {
        xmlns: "http://schemas.microsoft.com/deepzoom/2008",
        Url: sheet.tiles,
        Format: "jpg",
        Overlap: "0",
        TileSize: String(sheet.tileSize),
        Size: { Width: String(sheet.width), Height: String(sheet.height) }
      }
    }
  });
  var tip = document.getElementById("tip");

  function size(bytes) {
    var units = ["bytes", "KB", "MB", "GB", "TB"], i = 0;
    while (bytes >= 1024 && i < units.length - 1) { bytes /= 1024; ++i; }
    return (i ? bytes.toFixed(1) : String(bytes)) + " " + units[i];
  }
  function duration(seconds) {
    var s = Math.round(seconds), h = Math.floor(s / 3600), m = Math.floor(s / 60) % 60;
    var text = (h ? h + ":" + String(m).padStart(2, "0") : String(m)) + ":" +
        String(s % 60).padStart(2, "0");
    return "movie, " + text;
  }
  function describe(cell) {
    var lines = [cell.name];
    if (cell.date) lines.push(cell.date);
    lines.push(cell.pixelWidth + " \u00d7 " + cell.pixelHeight + ", " + size(cell.bytes));
    if (cell.movieSeconds !== undefined) lines.push(duration(cell.movieSeconds));
    return lines.join("\n");
  }
  function cellAt(point) {
    for (var i = 0; i < sheet.cells.length; ++i) {
      var c = sheet.cells[i];
      if (point.x >= c.x && point.x < c.x + c.width && point.y >= c.y && point.y < c.y + c.height)
        return i;
    }
    return -1;
  }
  function showTip(index, left, top) {
    if (index < 0) { tip.style.display = "none"; return; }
    tip.textContent = describe(sheet.cells[index]);
    tip.setAttribute("data-cell", String(index));
    tip.style.display = "block";
    var room = viewer.element.getBoundingClientRect();
    tip.style.left = Math.max(0, Math.min(left + 14, room.width - tip.offsetWidth - 4)) + "px";
    tip.style.top = Math.max(0, Math.min(top + 14, room.height - tip.offsetHeight - 4)) + "px";
  }

  // The box comes when the pointer rests a moment, and goes when it moves.
  var resting = null;
  new OpenSeadragon.MouseTracker({
    element: viewer.canvas,
    moveHandler: function (event) {
      tip.style.display = "none";
      clearTimeout(resting);
      var at = event.position;
      resting = setTimeout(function () {
        var point = viewer.viewport.viewerElementToImageCoordinates(at);
        showTip(cellAt(point), at.x, at.y);
      }, 250);
    },
    leaveHandler: function () { clearTimeout(resting); tip.style.display = "none"; }
  });

  // #cell=N: zoomed into cell N, with its box shown.
  function openHash(immediately) {
    var match = /^#cell=(\d+)$/.exec(location.hash);
    if (!match) return;
    var index = Number(match[1]);
    if (index >= sheet.cells.length) return;
    var c = sheet.cells[index];
    var rect = viewer.viewport.imageToViewportRectangle(c.x, c.y, c.width, c.height);
    viewer.viewport.fitBounds(rect, immediately);
    showTip(index, 0, 40);  // below the buttons
  }
  viewer.addHandler("open", function () { openHash(true); });
  // The root element's data-tiles tells scripts that look at the page (its
  // tests among them) whether every tile the view needs is drawn ("drawn")
  // or still coming ("loading").
  viewer.addHandler("open", function () {
    var item = viewer.world.getItemAt(0);
    function mark() {
      document.documentElement.setAttribute("data-tiles",
                                            item.getFullyLoaded() ? "drawn" : "loading");
    }
    item.addHandler("fully-loaded-change", mark);
    mark();
  });
  window.addEventListener("hashchange", function () { openHash(false); });
})();
)JS";

}  // namespace

// Both the copying and the page's URL take the folder's name from here, so they cannot drift
// apart.
std::string zoomViewerCopy(const std::string &out) { return out + "_viewer"; }

bool writeZoomPage(const std::string &out, int sheetWidth, int sheetHeight,
                   const std::vector<ZoomCell> &cells, COLORREF background,
                   const std::string &viewerFolder, std::string *error) {
    if (sheetWidth < 1 || sheetHeight < 1) {
        *error = "a zoomable sheet of " + std::to_string(sheetWidth) + " x " +
                 std::to_string(sheetHeight) + " pixels has no page";
        return false;
    }
    const std::string name = baseName(out);
    // The list for other programs gets no extra members: the URLs of tiles and viewer are added
    // only to the embedded one.
    if (!writeWhole(out + ".json", cellsJson(sheetWidth, sheetHeight, cells, ""), error))
        return false;
    if (!copyViewer(viewerFolder, zoomViewerCopy(out), error)) return false;

    // Where the page finds its files: beside it, by relative URLs.
    const std::string viewerUrl = urlSegment(baseName(zoomViewerCopy(out)));
    // The slash is added after the encoding, which would make it "%2F". For an `out` ending in "my
    // sheet" the result is "my%20sheet_files/", relative to the page.
    const std::string tilesUrl = urlSegment(name + "_files") + "/";
    const std::string embedded =
        cellsJson(sheetWidth, sheetHeight, cells,
                  ",\"tiles\":" + jsonString(tilesUrl) + ",\"viewer\":" + jsonString(viewerUrl));
    // Holds "#", six hex digits and the closing null. A COLORREF keeps red in its lowest byte, so
    // the parts are taken out one by one: 0x00332211 becomes "#112233".
    char colour[8];
    std::snprintf(colour, sizeof(colour), "#%02x%02x%02x", GetRValue(background),
                  GetGValue(background), GetBValue(background));
    // The order of the scripts counts: the page's own runs as soon as it is reached, and needs the
    // cell list and the viewer's script before it. The browser does not run the list, as its type
    // is not a script's; the page's script reads it as text. viewerUrl can stand in the attribute
    // as it is, since urlSegment leaves no quotes or spaces in it.
    const std::string page =
        std::string("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n") +
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
        htmlText(name) + "</title>\n<style>\n" +
        "html, body { margin: 0; height: 100%; overflow: hidden; background: " + colour +
        "; }\n#viewer { position: absolute; inset: 0; }\n" +
        "#tip { position: absolute; display: none; pointer-events: none; z-index: 10;\n" +
        "  background: rgba(0, 0, 0, 0.8); color: #fff; font: 13px/1.4 sans-serif;\n" +
        "  padding: 4px 8px; border-radius: 4px; white-space: pre; }\n" +
        "</style>\n</head>\n<body>\n<div id=\"viewer\"></div>\n<div id=\"tip\"></div>\n" +
        "<script type=\"application/json\" id=\"sheet-cells\">" + embedded + "</script>\n" +
        "<script src=\"" + viewerUrl + "/" + kZoomViewerScript + "\"></script>\n<script>" +
        kPageScript + "</script>\n</body>\n</html>\n";
    return writeWhole(out + ".html", page, error);
}
