// A program that uses the installed library: it calls every member of the
// image object's lifecycle, its state queries and its inert members, loads
// pictures and reads files' facts, and checks what it gets back.
#include <CExtWbmp.h>
#include <CGraph.h>
#include <extImage.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Decides the exit status at the end of main.
int failures = 0;

// Reports and counts a failure but does not stop, so one run shows every check that fails and the
// clean-up still happens.
void check(bool ok, const char *what) {
    if (!ok) {
        std::fprintf(stderr, "client: FAILED: %s\n", what);
        ++failures;
    }
}

// Builds a whole BMP file in memory: 54 bytes of headers, then rows of a repeating byte pattern.
// The same bytes serve the file and the memory loading checks.
std::vector<unsigned char> bmp24(int width, int height) {
    // Rows are padded to a multiple of four bytes: width 5 needs 15 and gets 16, while width 640
    // needs 1920 and gets no padding.
    const int stride = (width * 3 + 3) & ~3;
    std::vector<unsigned char> file(54 + size_t(stride) * height, 0);
    BITMAPFILEHEADER fh{};
    fh.bfType = 0x4D42;
    fh.bfSize = DWORD(file.size());
    fh.bfOffBits = 54;
    BITMAPINFOHEADER ih{};
    ih.biSize = 40;
    ih.biWidth = width;
    ih.biHeight = height;
    ih.biPlanes = 1;
    ih.biBitCount = 24;
    std::memcpy(file.data(), &fh, sizeof fh);
    // The info header starts right after the 14-byte file header, and 14 + 40 gives the 54 stored
    // in bfOffBits.
    std::memcpy(file.data() + 14, &ih, sizeof ih);
    // The cast keeps the low eight bits: byte 54 is 702 modulo 256, or 190. Row padding gets the
    // pattern too.
    for (size_t i = 54; i < file.size(); ++i) file[i] = (unsigned char)(i * 13);
    return file;
}

}  // namespace

int main(int argc, char **argv) {
    // The process id keeps the files of runs going on at the same time apart.
    const std::string scratch = "/tmp/extimage-client-" + std::to_string(::getpid());
    std::string bmpPath = scratch + ".bmp";
    std::vector<unsigned char> bytes = bmp24(640, 480);
    if (FILE *f = std::fopen(bmpPath.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    WideString path(bmpPath);

    // Lifecycle and state queries.
    extImage empty;
    // IsValid reads the other way round from its name: these checks expect 1 from an object
    // without a picture and 0 from a loaded one.
    check(empty.IsValid() == 1 && empty.GetMagicNumber() == 0, "new object is empty");
    check(!empty.IsAnimate() && empty.GetNumFrames() == 0 && empty.GetBpp() == 0, "new facts");
    check(empty.Delete() == 0, "Delete on an empty object");
    extImage ignored(1ul, 2ul, 3ul, 4ul);
    check(ignored.IsValid() == 1, "four-value constructor");

    extImage image(path.get(), 0ul);
    check(image.IsValid() == 0 && image.GetMagicNumber() == 0x12348765, "loading constructor");
    check(image.GetWidth() == 640 && image.GetHeight() == 480, "size");
    check(image.GetBpp() == 24 && image.GetNumFrames() == 1 && image.GetImageSize() > 0, "facts");

    // The string and memory constructors must give the same picture as the path constructor above.
    CStringT text(path.get());
    extImage byString(text, 0ul);
    check(byString.GetWidth() == 640, "string constructor");
    extImage fromMemory(bytes.data(), int(bytes.size()));
    check(fromMemory.GetHeight() == 480, "memory constructor");

    extImage copy(image);
    check(copy.GetWidth() == 640 && copy.GetBpp() == 24, "copy construction");
    extImage assigned;
    assigned = image;
    check(assigned.GetWidth() == 640 && assigned.GetMagicNumber() == 0x12348765, "assignment");
    // The object held a picture until here; 1 from IsValid means it is empty again.
    assigned.InitDataGroup();
    check(assigned.IsValid() == 1, "InitDataGroup");
    // Only the copy is emptied. `image` is queried next and must still be 640 wide, so deleting a
    // copy must not take the original's picture with it.
    check(copy.Delete() == 0 && copy.IsValid() == 1 && copy.GetWidth() == 0, "Delete");

    int width = 0, height = 0, bits = 0, format = 0;
    // The two overloads return different things: without a path the result is 6, the same value
    // GetFileDemention stores in `format` for this file; with a path it is 1 for success.
    check(image.GetImageInfo(&width, &height) == 6 && width == 640, "GetImageInfo");
    check(image.GetImageInfo(path.get(), &width, &height) == 1 && height == 480, "path info");
    check(image.GetFileDemention(path.get(), width, height, bits, &format) == 1 && bits == 24 &&
              format == 6,
          "GetFileDemention");
    // Both calls load over the picture the object already holds, and the later checks rely on
    // `image` staying loaded.
    check(image.Load(path.get(), 0) && image.loadFile(path.get(), 0) == 1, "Load, loadFile");
    extImage other;
    check(other.CreateFromMemory(bytes.data(), int(bytes.size())), "CreateFromMemory");

    HDC screen = GetDC(nullptr);
    HBITMAP device = CreateCompatibleBitmap(screen, 16, 16);
    // The bitmap does not depend on the device context it was made from, so the context can be
    // released before the bitmap is used.
    ReleaseDC(nullptr, screen);
    // `other` held the 640-wide picture from memory, so a width of 16 shows that it was replaced.
    check(other.CreateFromHBITMAP(device, nullptr) && other.GetWidth() == 16, "CreateFromHBITMAP");
    DeleteObject(device);

    // The inert members: fixed results, no change.
    extImage *none = nullptr;
    // Handed to PreCalcHSL below, which must leave it null.
    tagRGBQUAD *table = nullptr;
    image.AlphaStrip();
    check(image.AniDraw(nullptr, nullptr, nullptr, 0) == 0, "AniDraw");
    check(image.Contour(1, none), "Contour");
    image.Copy();
    image.Copy(other, true, true, true);
    image.CopyData(none);
    image.CopyPixel(0, 0, 1, 1, none);
    image.CopyPixel(CRect(0, 0, 1, 1), none);
    image.CopyPixelDiff(0, 0, none, 0, 0, 1, 1);
    image.CopyPixelWithTrans(none, CRect());
    check(image.Create(1, 2, 3, 4) == nullptr, "Create");
    image.Crop();
    // Crop reports success, yet the width must still be 640 and not 10.
    check(image.Crop(0, 0, 10, 10, none) && image.GetWidth() == 640, "Crop");
    check(image.Crop(tagRECT{0, 0, 1, 1}, none), "Crop(rect)");
    check(image.Dilate(1, none) && image.Erode(1, none), "Dilate, Erode");
    check(image.Draw(static_cast<HDC>(nullptr)) == 0, "Draw(HDC)");
    check(image.Filter(nullptr, 0, 0, 0) && image.Flip(), "Filter, Flip");
    image.SetFrameDelay(500);
    // The delay still reads 1 after 500 was set: the setter has no effect.
    check(image.GetFrameDelay() == 1, "frame delay");
    check(image.GetTransIndex() == 0 && image.GetXDPI() == 0 && image.GetYDPI() == 0, "getters");
    image.GrayScale24();
    check(image.Jitter(1, none) && image.Light(1, 2) && image.Light(1, 2, none), "Jitter, Light");
    image.loadFileProgressive(path.get(), nullptr);
    check(image.Lut(nullptr, none) && image.Median(3), "Lut, Median");
    image.Mirror();
    check(image.Noise(1, none), "Noise");
    image.Pixelate(2, false, none);
    image.PreCalcHSL(table);
    check(table == nullptr && image.Saturate(1, none, nullptr), "PreCalcHSL, Saturate");
    check(image.SelectionAddRect(tagRECT{0, 0, 1, 1}), "SelectionAddRect");
    image.SetPaletteColor(1, 0ul);
    image.SetPaletteColor(1, tagRGBQUAD{});
    image.SetPaletteColor(1, 2, 3, 4, 5);
    check(image.Stretch(nullptr, 0, 0, 1, 1, SRCCOPY) == 0, "Stretch");
    check(image.Stretch(nullptr, tagRECT{0, 0, 1, 1}, SRCCOPY) == 0, "Stretch(rect)");
    image.Thresold24(1);
    image.Thresold24(1, none);
    // Members that return nothing have no check of their own; this one catches a call in the group
    // that resized or emptied the picture.
    check(image.GetWidth() == 640 && image.IsValid() == 0, "inert members changed nothing");

    // A WBMP file through the library's own codec.
    const std::string wbmpPath = scratch + ".wbmp";
    if (FILE *f = std::fopen(wbmpPath.c_str(), "wb")) {
        const unsigned char white[] = {0, 0, 1, 1, 0x80};
        std::fwrite(white, 1, sizeof white, f);
        std::fclose(f);
    }
    WideString wbmp(wbmpPath);
    extImage wbmpImage;
    check(wbmpImage.loadFile(wbmp.get(), 0) == 1 && wbmpImage.GetWidth() == 1, "WBMP load");
    CStringT wbmpText(wbmp.get());
    CExtWbmp codec;
    check(codec.Decode(wbmpText) && codec.GetSize() == 52, "CExtWbmp decode");

    // Photo dates and movie poster frames: the media plug-in module is found
    // beside the installed library.
    if (argc > 1) {
        // The optional argument names a folder of test media. Without it this block is skipped and
        // the run can still pass.
        const std::string data = argv[1];
        extImage metadata;
        WideString photo(data + "/exif/original.jpg");
        check(metadata.GetTagTimeInfo(CString(photo.get())).GetYear() == 2011, "photo date");

        CGraph graph;
        WideString movie(data + "/movie/quadrants_h264.mp4");
        graph.mediaPath = movie.get();
        const long info = graph.GetMediaInfo();
        // A failure prints the text for the result code, which tells more than a fixed name.
        check(info == MG_OK && graph.mediaCode == MG_MEDIA_VIDEO && graph.frameBitmap,
              movigraph_result_text(info));

        const std::string appData = scratch + "-data";
        const std::string installed = appData + "/Thalvek/Thalvek Mirowen 3";
        // Set before the poster call, so that the application-data folder resolves inside the
        // scratch area and not in the user's own data.
        setenv("XDG_DATA_HOME", appData.c_str(), 1);
        const std::string folders[] = {appData, appData + "/Thalvek", installed};
        // Parents come first in the array, since mkdir makes one level at a time.
        for (const std::string &folder : folders) mkdir(folder.c_str(), 0700);
        // The buffer goes in holding the movie's path, terminator included, and comes back holding
        // the poster's. It is enlarged to MAX_PATH units because the new path can be longer than
        // the old one.
        std::vector<unsigned short> buffer(movie.get(), movie.get() + movie.length() + 1);
        buffer.resize(MAX_PATH);
        check(metadata.GetPictureFromMovie(buffer.data(), 1) == MG_MEDIA_VIDEO, "poster result");
        std::string picture;
        Utf16ToUtf8(buffer.data(), picture);
        const std::string poster = installed + "/Temp/quadrants_h264.bmp";
        check(picture == poster, "poster name");
        std::remove(poster.c_str());  // never the buffer's text, which may name the movie
        rmdir((installed + "/Temp").c_str());
        // rmdir removes only empty folders, so the poster and Temp go first and then the folders
        // from the deepest up.
        for (int i = 2; i >= 0; --i) rmdir(folders[i].c_str());
    }

    std::remove(bmpPath.c_str());
    std::remove(wbmpPath.c_str());
    if (failures) return 1;
    std::printf("client: all checks passed\n");
    return 0;
}
