// The Python module extimage._extimage: pictures as arrays, thumbnails,
// contact sheets and photo dates, over the library's public interface.
// Decoding and saving run with the interpreter's lock released, so Python
// threads load pictures side by side.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "extImage.h"
#include "picture.h"
#include "picture_files.h"
#include "picture_formats.h"
#include "picture_quality.h"
#include "sheet_builder.h"
#include "sheet_layout.h"
#include "toolkit.h"
#include "win_kernel.h"

namespace py = pybind11;

namespace {

// extimage.Error, defined in Python (extimage/_error.py) so that it pickles
// across processes; kept for the life of the interpreter.
PyObject *g_errorClass = nullptr;

// A box from Python: None, one number (a square) or (width, height).
std::optional<Box> boxFrom(const py::object &size) {
    // No box is a valid answer here; a caller that cannot do without one has to refuse it itself,
    // as thumbnail does.
    if (size.is_none()) return std::nullopt;
    Box box;
    // The single number is tested first because it cannot be cast to a pair: 400 becomes 400 by
    // 400, while (400, 300) takes the other branch.
    if (py::isinstance<py::int_>(size)) {
        box.first = box.second = size.cast<int>();
    } else {
        box = size.cast<Box>();
    }
    if (box.first <= 0 || box.second <= 0)
        throw py::value_error("a size is one or two whole numbers above 0");
    return box;
}

// None becomes 0, which no caller can pass by hand since the accepted range starts at 1, so 0 can
// stand for "not given" further on. It reads a Python object and so must run while the
// interpreter's lock is held.
long qualityFrom(const py::object &quality) {
    if (quality.is_none()) return 0;
    const long percent = quality.cast<long>();
    if (percent < 1 || percent > 100) throw py::value_error("quality is 1 to 100");
    return percent;
}

// The thumbnail of `source` in `destination`, upright and in sRGB, as large
// as fits into the box; its size.
Box writeThumbnail(const std::string &source, const std::string &destination, Box box) {
    // The ending is checked before the source is opened, so a name that cannot be written fails
    // without any decoding. No Python object is touched in this function, which lets its caller
    // release the interpreter's lock around it.
    const int format = formatCodeForPath(destination);
    if (format == 0)
        throw PictureError(destination, "the name does not end in a picture format's extension (" +
                                            writtenEndingsText() + ")");
    WideString in = widePath(source), out = widePath(destination);
    // The size read and the thumbnail read one source, as the photo is shown.
    const TkSource job(in.get(), TK_LOAD_AS_SHOWN);
    if (job.status() != TK_SUCCESS) throw PictureError(source, tk_status_text(job.status()));
    extImage image;
    int width = 0, height = 0;
    const int info = image.GetImageInfo(in.get(), &width, &height);
    // -1 is handled apart from the toolkit's status codes, which tk_status_text puts into words.
    if (info != TK_SUCCESS)
        throw PictureError(source, info == -1 ? "the file is missing" : tk_status_text(info));
    // The sides are corrected before the fit, not after it: a photo stored 4000 by 3000 but shown
    // as 3000 by 4000 must fit a 400 by 400 box as 300 by 400.
    shownSides(in.get(), &width, &height);
    Box fitted;
    fitInside(width, height, box.first, box.second, &fitted.first, &fitted.second);
    if (image.MakeThumbNailFile(in.get(), out.get(), fitted.first, fitted.second, format, 0) != 1)
        throw PictureError(destination, "the thumbnail could not be written");
    return fitted;
}

// What the sheet builder said: (file, reason) for each file left out, and
// its other lines (about the labels) as they stand.
struct SheetMessages {
    std::vector<std::pair<std::string, std::string>> skipped;
    std::vector<std::string> others;
};

// The contact sheet, built as extimg sheet builds it, its lines
// ("extimg sheet: FILE: reason") sorted into `messages`.
SheetOutcome writeSheet(SheetRequest &request, SheetMessages *messages) {
    // The stream owns this buffer while it is open and may move it as it grows. Both text and
    // length are dependable only after the fclose below, and the buffer then has to be released
    // with free.
    char *text = nullptr;
    size_t length = 0;
    FILE *errors = open_memstream(&text, &length);
    if (!errors) throw std::bad_alloc();
    SheetOutcome outcome = buildSheet(request, errors);
    std::fclose(errors);
    std::string lines(text, length);
    std::free(text);
    const std::string prefix = "extimg sheet: ";
    for (size_t start = 0; start < lines.size();) {
        size_t end = lines.find('\n', start);
        // A last line without a newline runs to the end of the text; start then lands beyond the
        // size and ends the loop.
        if (end == std::string::npos) end = lines.size();
        std::string line = lines.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        if (line.compare(0, prefix.size(), prefix) == 0) line.erase(0, prefix.size());
        bool named = false;
        // Lines are matched against the requested names rather than split at the first ": ",
        // because a file name may itself contain one. "extimg sheet: a.jpg: no codec" loses its
        // prefix and gives ("a.jpg", "no codec"). The length test asks for at least one character
        // of reason.
        for (const std::string &file : request.files) {
            if (line.size() > file.size() + 2 && line.compare(0, file.size(), file) == 0 &&
                line.compare(file.size(), 2, ": ") == 0) {
                messages->skipped.emplace_back(file, line.substr(file.size() + 2));
                named = true;
                break;
            }
        }
        // A line that starts with none of the requested names is kept whole apart from the prefix,
        // so nothing the builder said is dropped.
        if (!named) messages->others.push_back(line);
    }
    return outcome;
}

py::object photoDate(const std::string &path) {
    WideString wide = widePath(path);
    // Mode 4 asks for read access. Testing it first makes an unreadable file an error, so that it
    // is not mistaken for a photo without a date.
    if (_waccess(wide.get(), 4) != 0) throw PictureError(path, "the file cannot be opened");
    CTime taken;
    {
        // The lock is released for this block alone, since the code after it builds Python
        // objects. A PictureError thrown inside also leaves through the block's end, which takes
        // the lock back before the error is translated.
        py::gil_scoped_release unlocked;
        extImage image;
        try {
            taken = image.GetTagTimeInfo(CString(wide.get()));
        } catch (COleException *exception) {
            // MFC exceptions are thrown as pointers, and whoever catches one must delete it.
            exception->Delete();
            throw PictureError(path, "the date lies outside the times that can be shown");
        }
    }
    // Time 0 stands for no date found. The comment is then asked for once more, only for its
    // status: a missing codec is raised as an error, and any other status gives None.
    if (taken.GetTime() == 0) {
        const int status =
            toolkit().readFileComment(wide.get(), TK_COMMENT_CAPTURE_DATE, nullptr, 0, nullptr);
        if (status == TK_ERR_NO_CODEC) throw PictureError(path, tk_status_text(status));
        return py::none();
    }
    // The datetime is built from the local fields and carries no time zone.
    return py::module_::import("datetime")
        .attr("datetime")(taken.GetYear(), taken.GetMonth(), taken.GetDay(), taken.GetHour(),
                          taken.GetMinute(), taken.GetSecond());
}

}  // namespace

PYBIND11_MODULE(_extimage, m) {
    m.doc() = "Pictures, thumbnails, contact sheets and photo dates.";
    // release() gives up ownership without dropping the reference, so the class is not freed by a
    // static destructor after the interpreter has gone.
    g_errorClass = py::object(py::module_::import("extimage._error").attr("Error")).release().ptr();
    // Only PictureError is caught; any other exception leaves the lambda and goes on to pybind11's
    // other translators. The tuple becomes the arguments of the class, as in Error(file, reason).
    py::register_exception_translator([](std::exception_ptr raised) {
        try {
            if (raised) std::rethrow_exception(raised);
        } catch (const PictureError &error) {
            PyErr_SetObject(g_errorClass, py::make_tuple(error.file, error.reason).ptr());
        }
    });

    py::class_<Picture>(m, "Image", py::buffer_protocol(),
                        "A picture: rows of R, G, B (and A at 32 bits) bytes, top row first.")
        .def(py::init([](int width, int height, int bits, uint32_t fill) {
                 return std::make_unique<Picture>(width, height, bits, fill);
             }),
             py::arg("width"), py::arg("height"), py::arg("bits") = 24, py::arg("fill") = 0,
             "A new picture of one colour, fill as 0xRRGGBB.")
        .def_property_readonly("width", &Picture::width)
        .def_property_readonly("height", &Picture::height)
        .def_property_readonly("bits", &Picture::bits)
        .def_property_readonly("format",
                               [](const Picture &picture) -> py::object {
                                   // An empty format string is shown to Python as None.
                                   if (picture.format().empty()) return py::none();
                                   return py::str(picture.format());
                               })
        .def(
            "save",
            [](const Picture &picture, const std::string &path, const py::object &quality) {
                // The quality is read before the lock is released, since it is a Python object; a
                // bad value thus raises before any file is written.
                const long percent = qualityFrom(quality);
                py::gil_scoped_release unlocked;
                picture.save(path, percent);
            },
            py::arg("path"), py::arg("quality") = py::none(),
            "Writes the picture in the format its name ends in; quality 1-100 for JPEG and WebP.")
        .def_buffer([](Picture &picture) {
            // 24 bits give 3 channels and 32 bits give 4.
            const py::ssize_t channels = picture.bits() / 8;
            py::ssize_t stride = picture.stride();
            uint8_t *top = picture.pixels();
            // Rows stored bottom up are shown top first without a copy, by starting at the last
            // stored row and stepping backwards. With 3 rows and a stride of 12, the view starts
            // at byte 24 and goes on to 12 and 0.
            if (!picture.topDown()) {
                top += size_t(picture.height() - 1) * size_t(stride);
                stride = -stride;
            }
            // The view shares the picture's own pixels and is writable, so a change made through
            // an array changes the picture. Its axes are row, column and channel, and the row step
            // comes from the stride, so rows need not be packed tightly.
            return py::buffer_info(
                top, 1, py::format_descriptor<uint8_t>::format(), 3,
                {py::ssize_t(picture.height()), py::ssize_t(picture.width()), channels},
                {stride, channels, py::ssize_t(1)});
        });

    m.def(
        "load",
        [](const std::string &path, const py::object &size) {
            // The box is read from its Python object before the lock goes. The returned picture is
            // wrapped for Python only after the lambda has ended and the lock is held again.
            const std::optional<Box> box = boxFrom(size);
            py::gil_scoped_release unlocked;
            return Picture::load(path, box);
        },
        py::arg("path"), py::arg("size") = py::none(),
        "The picture as it is shown (upright, sRGB); with size (a number or (width, height)), "
        "as large as fits into that box.");

    m.def(
        "thumbnail",
        [](const std::string &source, const std::string &destination, const py::object &size) {
            const std::optional<Box> box = boxFrom(size);
            // boxFrom lets None through, so it has to be refused here, before the box is
            // dereferenced below.
            if (!box) throw py::value_error("a thumbnail needs a size");
            py::gil_scoped_release unlocked;
            return writeThumbnail(source, destination, *box);
        },
        py::arg("src"), py::arg("dst"), py::arg("size"),
        "Writes a thumbnail of src to dst that fits into size; returns its (width, height).");

    m.def(
        "sheet",
        [](const std::vector<std::string> &paths, const std::string &out, Box cell,
           const py::object &columns, bool labels, bool zoom) {
            // Every argument is copied into this plain C++ request while the lock is held, so the
            // build can run without touching a Python object.
            SheetRequest request;
            request.files = paths;
            if (zoom) {
                // The pyramid's tiles are JPEG; out names the pyramid and
                // its page without an ending.
                request.zoom = out;
                request.outputFormat = TK_FMT_JPEG;
            } else {
                request.output = out;
                request.outputFormat = formatCodeForPath(out);
                // An unknown ending fails here, before any picture is read.
                if (request.outputFormat == 0)
                    throw PictureError(out,
                                       "the name does not end in a picture format's extension (" +
                                           writtenEndingsText() + ")");
            }
            if (cell.first <= 0 || cell.second <= 0)
                throw py::value_error("a cell is two whole numbers above 0");
            request.cellWidth = cell.first;
            request.cellHeight = cell.second;
            // None and 0 make the same request, and only a negative count is refused.
            request.columns = columns.is_none() ? 0 : columns.cast<int>();
            if (request.columns < 0) throw py::value_error("columns must be 0 or more");
            request.labels = labels;
            SheetMessages messages;
            SheetOutcome outcome;
            {
                // The lock is back before the result is built, since the dict and its entries are
                // Python objects.
                py::gil_scoped_release unlocked;
                outcome = writeSheet(request, &messages);
            }
            // Only a sheet that was not written raises. Files left out of a written sheet do not;
            // the caller learns of them from "skipped".
            if (!outcome.written) throw PictureError(out, outcome.error);
            py::dict result;
            result["placed"] = outcome.placed;
            result["skipped"] = messages.skipped;
            result["messages"] = messages.others;
            result["size"] = py::make_tuple(outcome.width, outcome.height);
            return result;
        },
        py::arg("paths"), py::arg("out"), py::arg("cell") = Box{200, 150},
        py::arg("columns") = py::none(), py::arg("labels") = false, py::arg("zoom") = false,
        "Builds the contact sheet of the pictures into out, as extimg sheet does; returns "
        "{placed, skipped: [(path, reason)], messages (about labels), size}. With zoom=True, "
        "out names a zoomable sheet as extimg sheet --zoom makes it: out.dzi with its tiles "
        "in out_files/, and the page out.html.");

    m.def("date", &photoDate, py::arg("path"),
          "When the photo was taken (a local datetime), or None when it does not say.");

    m.def(
        "sheet_layout",
        [](int count, Box cell, int columns) {
            const SheetLayout layout =
                SheetLayout::make(count, cell.first, cell.second, columns, false);
            // Nothing is drawn or read here, so a caller can learn the geometry without any files;
            // a count of 0 lists no cells.
            std::vector<std::tuple<int, int, int, int>> cells;
            for (int i = 0; i < count; ++i) {
                const RECT box = layout.cell(i);
                cells.emplace_back(box.left, box.top, box.right, box.bottom);
            }
            // A fresh request supplies the default background. The sheet function sets no other,
            // so the colour reported here is the one it asks for.
            const COLORREF background = SheetRequest().background;
            py::dict result;
            result["size"] = py::make_tuple(layout.width(), layout.height());
            result["cells"] = cells;
            // COLORREF keeps red in its lowest byte, so the channels are put in the opposite
            // order: 0x00332211 becomes 0x112233.
            result["background"] = (uint32_t(GetRValue(background)) << 16) |
                                   (uint32_t(GetGValue(background)) << 8) | GetBValue(background);
            return result;
        },
        py::arg("count"), py::arg("cell"), py::arg("columns") = 0,
        "The sheet's size, each cell's (left, top, right, bottom) and the background 0xRRGGBB, "
        "as extimg sheet lays them out.");

    m.def(
        "centred",
        [](std::tuple<int, int, int, int> box, int width, int height) {
            const auto [left, top, right, bottom] = box;
            const RECT placed = centredIn(RECT{left, top, right, bottom}, width, height);
            // Only the corner is returned, as the caller already knows the width and height it
            // passed.
            return std::make_tuple(placed.left, placed.top);
        },
        py::arg("box"), py::arg("width"), py::arg("height"),
        "Where a picture of that size goes when centred in the box: (left, top).");
}
