// GetPictureFromMovie: poster frames of movies written as 24-bit BMP files
// into the temporary picture folder under the application-data folder, and
// the name handed back in the caller's buffer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "CGraph.h"
#include "call_log.h"
#include "extImage.h"
#include "media_test_util.h"
#include "path_rules.h"
#include "test_support.h"
#include "toolkit.h"

namespace {

namespace fs = std::filesystem;
using mediatest::moviePath;

// A caller's path buffer: MAX_PATH units, then a guard that must stay as it is.
class PathBuffer {
public:
    // Every unit starts as the guard value, then the path is copied over the front with its
    // terminating zero, hence length + 1. The length must stay below MAX_PATH so that the zero
    // also falls before the guard.
    explicit PathBuffer(const std::string &path) : units_(MAX_PATH + kGuard, kGuardUnit) {
        WideString wide(path);
        EXPECT_LT(wide.length(), size_t(MAX_PATH));
        std::memcpy(units_.data(), wide.get(), (wide.length() + 1) * sizeof(WCHAR));
    }
    // Writable, because the member under test reads the movie's path from this storage and puts
    // the picture's path back into it.
    unsigned short *get() { return units_.data(); }
    std::string text() const {
        std::string out;
        Utf16ToUtf8(units_.data(), out);
        return out;
    }
    // Looks at the units from index MAX_PATH to the end; a single changed one means a write beyond
    // the caller's buffer.
    bool guardIntact() const {
        for (size_t i = MAX_PATH; i < units_.size(); ++i)
            if (units_[i] != kGuardUnit) return false;
        return true;
    }

private:
    static constexpr size_t kGuard = 64;
    // Not zero, so that a stray terminating zero written past the end shows as well.
    static constexpr WCHAR kGuardUnit = 0xBEEF;
    std::vector<WCHAR> units_;
};

// The application-data folder is a scratch folder, with the folders an
// installation makes (the member makes only the last level, Temp).
class PosterFrame : public ::testing::Test {
protected:
    // Runs before each test body, so the variable points into the scratch folder before any poster
    // is asked for. hadData is kept apart from the saved text because an unset variable and an
    // empty one must be restored differently.
    void SetUp() override {
        const char *saved = std::getenv("XDG_DATA_HOME");
        hadData = saved != nullptr;
        if (saved) savedData = saved;
        appData = dir.file("app data");
        setenv("XDG_DATA_HOME", appData.c_str(), 1);
        installed = appData + "/Thalvek/Thalvek Mirowen 3";
        fs::create_directories(installed);
        // Just the name: the folder is not made here, so its existence later shows that the member
        // made it.
        temp = installed + "/Temp";
    }
    // gtest calls this even after a failed assertion in the test body, so later tests in the same
    // process see the environment as it was.
    void TearDown() override {
        if (hadData)
            setenv("XDG_DATA_HOME", savedData.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }

    // A copy of a test movie at `relative` in the scratch folder.
    std::string placeMovie(const std::string &movie, const std::string &relative) {
        const std::string path = dir.file(relative);
        fs::create_directories(fs::path(path).parent_path());
        fs::copy_file(moviePath(movie), path, fs::copy_options::overwrite_existing);
        return path;
    }

    // Uses a new extImage for each call, so no state passes between calls. The result is the kind
    // of media and does not say whether a picture was written; the tests learn that from the
    // buffer and the folder.
    int poster(PathBuffer &buffer, int withPicture = 1) {
        extImage image;
        return image.GetPictureFromMovie(buffer.get(), withPicture);
    }

    // Checks that `path` is a 24-bit BMP of the quadrant pattern.
    static void expectQuadrantBmp(const std::string &path) {
        struct_file_information info{};
        info.uStructSize = sizeof(info);
        // A failed ASSERT in here leaves this helper but not the test that called it, which goes
        // on.
        ASSERT_EQ(toolkit().readFileInfo(WideString(path).get(), &info, sizeof(info), 0, nullptr),
                  TK_SUCCESS)
            << path;
        EXPECT_EQ(info.Format, TK_FMT_BMP);
        EXPECT_EQ(info.BitsPerPixel, 24);
        EXPECT_EQ(info.Width, 64);
        EXPECT_EQ(info.Height, 48);
        struct_TK_Bitmap bitmap{};
        toolkit().initBitmapHandle(&bitmap, sizeof(bitmap), 1, 1, 1);
        ASSERT_EQ(toolkit().loadFile(WideString(path).get(), &bitmap, sizeof(bitmap), 0,
                                     TK_ORDER_BGR, nullptr, nullptr),
                  TK_SUCCESS);
        for (int q = 0; q < 4; ++q) {
            uint32_t argb = 0;
            // Samples the centre of each 32 x 24 quadrant of the 64 x 48 frame: q = 0 gives (16,
            // 12), q = 1 gives (48, 12) and q = 3 gives (48, 36).
            ASSERT_TRUE(tk_get_pixel(&bitmap, (q % 2) * 32 + 16, (q / 2) * 24 + 12, &argb));
            // Video coding is lossy, so colours are compared within a tolerance and away from the
            // quadrant borders.
            EXPECT_TRUE(mediatest::near(argb & 0xFFFFFF, mediatest::kQuadrantColors[q],
                                        mediatest::kColorTolerance))
                << "quadrant " << q << std::hex << " " << argb;
        }
        toolkit().freeBitmap(&bitmap);
    }

    testsupport::ScratchDir dir;
    std::string appData, installed, temp, savedData;
    bool hadData = false;
};

TEST_F(PosterFrame, MoviesGiveA24BitBmpOfTheirFirstFrame) {
    struct Case {
        const char *movie;
        const char *bmp;
    };
    const Case cases[] = {
        {"quadrants_h264.mp4", "quadrants_h264.bmp"},
        {"quadrants_mpeg4.3gp", "quadrants_mpeg4.bmp"},
    };
    for (const Case &c : cases) {
        PathBuffer buffer(moviePath(c.movie));
        EXPECT_EQ(poster(buffer), MG_MEDIA_VIDEO) << c.movie;
        EXPECT_EQ(buffer.text(), temp + "/" + c.bmp);
        EXPECT_TRUE(buffer.guardIntact());
        expectQuadrantBmp(temp + "/" + c.bmp);
    }
}

TEST_F(PosterFrame, NoPictureIsWrittenWhenTheMovieGivesNone) {
    testsupport::writeFile(dir.file("notes.mp4"), {'t', 'e', 'x', 't'});
    struct Case {
        std::string path;
        int withPicture;
        int want;
    };
    // The last case returns 0 although its content is a good movie, since without a dot no picture
    // name can be formed. It relies on the scratch folder's own path having no dot.
    const Case cases[] = {
        {moviePath("quadrants_h264.mp4"), 0, MG_MEDIA_VIDEO},  // the information only
        {moviePath("tone.wav"), 1, MG_MEDIA_AUDIO},
        {moviePath("tone.wav"), 0, MG_MEDIA_AUDIO},
        {dir.file("notes.mp4"), 1, MG_MEDIA_NONE},
        {moviePath("media_garbled.mp4"), 1, MG_MEDIA_NONE},
        {dir.file("missing.mp4"), 1, MG_MEDIA_NONE},
        {placeMovie("quadrants_h264.mp4", "Holiday"), 1, 0},  // no '.' in the whole path
    };
    for (const Case &c : cases) {
        PathBuffer buffer(c.path);
        EXPECT_EQ(poster(buffer, c.withPicture), c.want) << c.path;
        EXPECT_EQ(buffer.text(), c.path);          // unchanged
        EXPECT_FALSE(fs::exists(temp)) << c.path;  // nothing made, nothing written
    }
    extImage image;
    EXPECT_EQ(image.GetPictureFromMovie(nullptr, 1), 0);
}

TEST_F(PosterFrame, NamesComeFromTheLastDotOfTheWholePath) {
    // A dot only in a folder name names the picture after that folder.
    PathBuffer dotInFolder(placeMovie("quadrants_h264.mp4", "My.Movies/Holiday"));
    EXPECT_EQ(poster(dotInFolder), MG_MEDIA_VIDEO);
    // The last dot is the one after "My", and the name starts after the separator before that dot,
    // so "My" is kept and "Movies/Holiday" is dropped.
    EXPECT_EQ(dotInFolder.text(), temp + "/My.bmp");
    expectQuadrantBmp(temp + "/My.bmp");

    // The same movie name in two folders gives one picture file, replaced
    // by the second call.
    PathBuffer first(placeMovie("quadrants_h264.mp4", "a/clip.mp4"));
    EXPECT_EQ(poster(first), MG_MEDIA_VIDEO);
    // Overwrites the first poster with plain text, so the check at the end can pass only if the
    // second call wrote the file again.
    testsupport::writeFile(temp + "/clip.bmp", {'o', 'l', 'd'});
    PathBuffer second(placeMovie("quadrants_mpeg4.3gp", "b/clip.mp4"));
    EXPECT_EQ(poster(second), MG_MEDIA_VIDEO);
    EXPECT_EQ(first.text(), temp + "/clip.bmp");
    EXPECT_EQ(second.text(), first.text());
    expectQuadrantBmp(temp + "/clip.bmp");
}

TEST_F(PosterFrame, AMissingParentOrAFileInPlaceOfTheFolderWritesNothing) {
    fs::remove_all(appData + "/Thalvek");
    PathBuffer missingParent(moviePath("quadrants_h264.mp4"));
    // The result is still video: failing to store the picture does not change it, and the
    // unchanged buffer is what tells the caller.
    EXPECT_EQ(poster(missingParent), MG_MEDIA_VIDEO);
    EXPECT_EQ(missingParent.text(), moviePath("quadrants_h264.mp4"));
    EXPECT_FALSE(fs::exists(appData + "/Thalvek"));  // only the last level is made

    fs::create_directories(installed);
    // A regular file now has the folder's name, so the folder cannot be made; the file must
    // survive as it is.
    testsupport::writeFile(temp, {'f', 'i', 'l', 'e'});
    PathBuffer fileAsFolder(moviePath("quadrants_h264.mp4"));
    EXPECT_EQ(poster(fileAsFolder), MG_MEDIA_VIDEO);
    EXPECT_EQ(fileAsFolder.text(), moviePath("quadrants_h264.mp4"));
    EXPECT_TRUE(fs::is_regular_file(temp));
}

TEST_F(PosterFrame, ANameThatDoesNotFitTheBufferIsNeitherWrittenNorHandedBack) {
    // The picture's name is the folder, '/', the movie's name and ".bmp":
    // 259 units fit with the terminating zero, 260 do not.
    const size_t fixed = WideString(temp + "/").length() + 4;
    for (size_t nameLength : {259 - fixed, 260 - fixed}) {
        const std::string name(nameLength, 'm');
        // The movie lies in a shorter folder than the picture would, so its own path still fits
        // the buffer when the picture's does not.
        const std::string movie = placeMovie("quadrants_h264.mp4", "long/" + name + ".mp4");
        PathBuffer buffer(movie);
        EXPECT_EQ(poster(buffer), MG_MEDIA_VIDEO);
        EXPECT_TRUE(buffer.guardIntact());
        const std::string picture = temp + "/" + name + ".bmp";
        if (fixed + nameLength < MAX_PATH) {
            EXPECT_EQ(buffer.text(), picture);
            EXPECT_TRUE(fs::exists(picture));
        } else {
            EXPECT_EQ(buffer.text(), movie);
            EXPECT_FALSE(fs::exists(picture));
        }
    }
}

// The toolkit calls of the picture steps, observed through the binding.
struct PictureCalls {
    // A result left at TK_SUCCESS lets the call go on to the real toolkit; another value is
    // returned in its place.
    std::vector<std::string> calls;
    int saveResult = TK_SUCCESS;
    int convertResult = TK_SUCCESS;
    ToolkitBinding real{};
};
// The binding takes plain function pointers, which carry no state, so the recorders find the
// current record here. It must be set before the first recorded call.
PictureCalls *calls = nullptr;

int recordConvert(HDC dc, struct_TK_Bitmap *bitmap, uint32_t size, HBITMAP device,
                  HPALETTE palette) {
    calls->calls.push_back("convert");
    EXPECT_NE(dc, nullptr);
    EXPECT_EQ(size, 164u);
    EXPECT_NE(device, nullptr);
    EXPECT_EQ(palette, nullptr);
    // A forced failure returns before the real conversion, so no bitmap is made, and that case
    // lists neither a save nor a free.
    if (calls->convertResult != TK_SUCCESS) return calls->convertResult;
    return calls->real.convertDeviceBitmap(dc, bitmap, size, device, palette);
}
int recordSave(const unsigned short *path, struct_TK_Bitmap *bitmap, int32_t format, int32_t bits,
               int32_t quality, void *options) {
    calls->calls.push_back("save");
    EXPECT_EQ(format, TK_FMT_BMP);
    EXPECT_EQ(bits, 24);
    EXPECT_EQ(quality, 0);
    EXPECT_EQ(options, nullptr);
    // The call is already logged at this point, so a forced failure still counts as a save, but no
    // file is written.
    if (calls->saveResult != TK_SUCCESS) return calls->saveResult;
    return calls->real.saveFile(path, bitmap, format, bits, quality, options);
}
int recordFree(struct_TK_Bitmap *bitmap) {
    calls->calls.push_back("free");
    // Goes to the real function in each case, since the live bitmap count could not return to its
    // start otherwise.
    return calls->real.freeBitmap(bitmap);
}

TEST_F(PosterFrame, ThePictureBitmapIsFreedWhateverTheSaveGives) {
    struct Case {
        int convert, save;
        std::vector<std::string> want;
        bool written;
    };
    const Case cases[] = {
        {TK_SUCCESS, TK_SUCCESS, {"convert", "save", "free"}, true},
        {TK_SUCCESS, TK_ERR_FILE_WRITE, {"convert", "save", "free"}, false},
        {TK_ERR_INVALID_PARAM, TK_SUCCESS, {"convert"}, false},
    };
    for (const Case &c : cases) {
        ScopedToolkitBinding binding;
        PictureCalls recorded;
        // The recorders forward through this copy; going through the replaced table entries would
        // make them call themselves without end.
        recorded.real = binding.real();
        recorded.convertResult = c.convert;
        recorded.saveResult = c.save;
        calls = &recorded;
        binding.table().convertDeviceBitmap = &recordConvert;
        binding.table().saveFile = &recordSave;
        binding.table().freeBitmap = &recordFree;
        const uint32_t live = tk_live_bitmap_count();
        PathBuffer buffer(moviePath("quadrants_h264.mp4"));
        EXPECT_EQ(poster(buffer), MG_MEDIA_VIDEO);
        // The picture is written after the conversion and freed after the
        // save, whatever it gave; a failed conversion writes nothing.
        EXPECT_TRUE(testsupport::inOrder(recorded.calls, c.want));
        // For the failed conversion both counts are 0, so a save attempted after it would be
        // noticed.
        EXPECT_EQ(testsupport::countOf(recorded.calls, "save"),
                  testsupport::countOf(c.want, "save"));
        // The buffer changes exactly when the picture was written; a failed save must leave the
        // movie's path in it.
        EXPECT_EQ(buffer.text() != moviePath("quadrants_h264.mp4"), c.written);
        EXPECT_EQ(tk_live_bitmap_count(), live);
        // The record ends with this pass, so the pointer is cleared before it would dangle.
        calls = nullptr;
    }
}

TEST(PosterPaths, TheFolderGetsOneSeparator) {
    const auto folder = [](const char *data) {
        std::string out;
        Utf16ToUtf8(imagepaths::posterFolder(CStringT(data)).GetString(), out);
        return out;
    };
    EXPECT_EQ(folder("/home/u/.local/share"),
              "/home/u/.local/share/Thalvek/Thalvek Mirowen 3/Temp");
    // The data folder already ends in a separator here, so none is added; the case before has none
    // and gets one.
    EXPECT_EQ(folder("/data/"), "/data/Thalvek/Thalvek Mirowen 3/Temp");
    EXPECT_EQ(folder(""), "/Thalvek/Thalvek Mirowen 3/Temp");  // a failed folder query
    struct Case {
        const char *movie;
        const char *bmp;  // null: no name
    };
    const Case cases[] = {
        {"/movies/Holiday.3gp", "Holiday.bmp"},
        {"/My.Movies/Holiday", "My.bmp"},
        {"/movies/archive.tar.mp4", "archive.tar.bmp"},
        {"/movies/.mp4", ".bmp"},
        {"/movies/Holiday", nullptr},
        {"Holiday.3gp", nullptr},  // no folder before the name
    };
    for (const Case &c : cases) {
        CStringT name;
        // The result tells whether a name could be formed. For "/movies/archive.tar.mp4" the cut
        // is at the last dot, so "archive.tar" stays and ".bmp" is added; for "/movies/.mp4"
        // nothing stands before the dot, which still counts as a name.
        const bool named = imagepaths::posterFileName(CStringT(c.movie), &name);
        EXPECT_EQ(named, c.bmp != nullptr) << c.movie;
        std::string out;
        Utf16ToUtf8(name.GetString(), out);
        // After a refusal the text left in the name is not checked, so callers should go by the
        // result.
        if (c.bmp) {
            EXPECT_EQ(out, c.bmp) << c.movie;
        }
    }
}

}  // namespace
