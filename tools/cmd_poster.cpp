// extimg poster: the poster frame of a movie, written as a 24-bit BMP into
// the temporary picture folder, or into OUT alone when one is given.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CGraph.h"
#include "cli_args.h"
#include "cli_output.h"
#include "commands.h"
#include "extImage.h"
#include "movie_frame.h"
#include "path_rules.h"
#include "picture_files.h"
#include "picture_formats.h"
#include "win_kernel.h"

namespace {

std::string utf8(const CStringT &text) {
    std::string out;
    Utf16ToUtf8(text.GetString(), out);
    return out;
}

// Makes the folders above the temporary picture folder, as the program's
// installation does; the library makes only the last one itself.
void makeInstalledFolders() {
    // TRUE asks for the application-data folder to be created if it is missing; the folders below
    // are then made inside it.
    WCHAR applicationData[MAX_PATH] = {0};
    if (!SHGetSpecialFolderPathW(nullptr, applicationData, CSIDL_APPDATA, TRUE)) return;
    CStringT parents = imagepaths::posterFolder(applicationData);
    parents = parents.Left(parents.ReverseFind(kPathSeparator));
    const int vendor = parents.ReverseFind(kPathSeparator);
    // CreateDirectoryW makes one level at a time, so the outer folder comes first. For a poster
    // folder base/a/b/c this makes base/a, then base/a/b, and leaves c to the library. Results are
    // ignored because a folder that already exists also counts as a failure.
    CreateDirectoryW(parents.Left(vendor).GetString(), nullptr);
    CreateDirectoryW(parents.GetString(), nullptr);
}

// Why no picture was written, from the media library and the name rules.
std::string whyNoPicture(const WideString &movie) {
    // Works by elimination: an unreadable movie, then one without video, then a path that gives no
    // poster name. What remains is blamed on writing the picture, so a new cause needs its test
    // before the last return.
    CGraph graph;
    graph.mediaPath = movie.get();
    const long result = graph.GetMediaInfo();
    if (result < 0) return movigraph_result_text(result);
    if (graph.mediaCode == MG_MEDIA_AUDIO) return "it has sound and no video";
    CStringT name;
    if (!imagepaths::posterFileName(CStringT(movie.get()), &name))
        return "the poster is named after the movie, whose path has no '.' after a folder";
    WCHAR applicationData[MAX_PATH] = {0};
    SHGetSpecialFolderPathW(nullptr, applicationData, CSIDL_APPDATA, FALSE);
    return "the picture cannot be written into " + utf8(imagepaths::posterFolder(applicationData)) +
           " (or its name is longer than 259 characters)";
}

// True when both names lead to one file.
bool sameFile(const char *a, const char *b) {
    struct stat first, second;
    // Both numbers are needed, as inode numbers are unique within one file system only. stat
    // follows symbolic links, so a link to the movie matches too. An OUT that does not exist yet
    // gives false.
    return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

}  // namespace

int runPosterCommand(int argc, char **argv) {
    int format = 0;
    const Option options[] = {formatOption(&format)};
    CommandLine line(
        {.command = "poster",
         .operands = "MOVIE [OUT]",
         .fewest = 1,
         .most = 2,
         .about = "Writes the first frame of MOVIE as a 24-bit BMP file into the temporary\n"
                  "picture folder under the application-data folder ($XDG_DATA_HOME, else\n"
                  "~/.local/share), named after the movie, and prints its name. With OUT,\n"
                  "the frame is written to OUT alone, in the format of its name (an\n"
                  "existing OUT is replaced only once the new file is complete), and OUT\n"
                  "is printed; OUT - writes standard output (with --format).\n",
         .options = options});
    if (!line.read(argc, argv)) return line.exitStatus();
    ErrorReport &report = line.report();
    const std::vector<const char *> &files = line.operands();
    const char *movieName = files[0];
    const char *outName = files.size() == 2 ? files[1] : nullptr;
    WideString movie(movieName);
    if (!movie.ok()) return report.fileError(movieName, "the name is not valid UTF-8");
    if (movie.length() >= MAX_PATH)
        return report.fileError(movieName, "the path is longer than %d characters", MAX_PATH - 1);
    if (outName && sameFile(movieName, outName))
        return report.fileError(outName, "is the movie itself");
    if (outName) {
        if (int bad = checkOutput(report, outName, format, &format)) return bad;
        if (!format)
            return report.usageError("%s: name the file %s, or give --format", outName,
                                     writtenEndingsText().c_str());
        // The frame goes to OUT straight away: nothing is written into the
        // temporary folder, which a given OUT does not need.
        extImage image;
        const std::string why = movieFirstFrame(movie.get(), image);
        if (!why.empty()) return report.fileError(movieName, "no poster frame: %s", why.c_str());
        // Like the temporary picture, 24 bits: a movie frame holds no alpha.
        if (image.GetBpp() != 24 && !image.IncreaseBpp(24))
            return report.fileError(movieName, "the frame cannot be made 24-bit");
        if (!savePicture(report, image, outName, format)) return 1;
        if (!isStandardStream(outName)) std::printf("%s\n", outName);
        return 0;
    }
    makeInstalledFolders();
    std::vector<unsigned short> buffer(MAX_PATH, 0);
    std::memcpy(buffer.data(), movie.get(), (movie.length() + 1) * sizeof(unsigned short));
    extImage image;
    image.GetPictureFromMovie(buffer.data(), 1);
    if (std::memcmp(buffer.data(), movie.get(), (movie.length() + 1) * sizeof(unsigned short)) == 0)
        return report.fileError(movieName, "no poster frame: %s", whyNoPicture(movie).c_str());
    std::string picture;
    Utf16ToUtf8(buffer.data(), picture);
    std::printf("%s\n", picture.c_str());
    return 0;
}
