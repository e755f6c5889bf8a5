// extimg poster: the poster frame of a movie, written as a 24-bit BMP into
// the temporary picture folder (and copied to OUT when one is given).
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CGraph.h"
#include "atomic_file.h"
#include "cli_args.h"
#include "cli_output.h"
#include "commands.h"
#include "extImage.h"
#include "path_rules.h"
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
    WCHAR applicationData[MAX_PATH] = {0};
    if (!SHGetSpecialFolderPathW(nullptr, applicationData, CSIDL_APPDATA, TRUE)) return;
    CStringT parents = imagepaths::posterFolder(applicationData);
    parents = parents.Left(parents.ReverseFind(kPathSeparator));
    const int vendor = parents.ReverseFind(kPathSeparator);
    CreateDirectoryW(parents.Left(vendor).GetString(), nullptr);
    CreateDirectoryW(parents.GetString(), nullptr);
}

// Why no picture was written, from the media library and the name rules.
std::string whyNoPicture(const WideString &movie) {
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
    return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// Copies `from` over `to` as a whole: `to` holds its old contents or the
// whole copy, never a part.
bool copyFile(const std::string &from, const std::string &to) {
    FILE *in = std::fopen(from.c_str(), "rb");
    if (!in) return false;
    AtomicFile out;
    bool ok = out.open(to);
    char block[65536];
    size_t got;
    while (ok && (got = std::fread(block, 1, sizeof(block), in)) > 0) ok = out.write(block, got);
    ok = ok && !std::ferror(in);
    std::fclose(in);
    return ok && out.commit();
}

}  // namespace

int runPosterCommand(int argc, char **argv) {
    CommandLine line(
        {.command = "poster",
         .operands = "MOVIE [OUT.bmp]",
         .fewest = 1,
         .most = 2,
         .about = "Writes the first frame of MOVIE as a 24-bit BMP file into the temporary\n"
                  "picture folder under the application-data folder ($XDG_DATA_HOME, else\n"
                  "~/.local/share), named after the movie, and prints its name. With OUT,\n"
                  "the picture is also copied there (an existing OUT is replaced only once\n"
                  "the copy is complete) and OUT is printed.\n",
         .options = {}});
    if (!line.read(argc, argv)) return line.exitStatus();
    ErrorReport &report = line.report();
    const std::vector<const char *> &files = line.operands();
    const char *movieName = files[0];
    WideString movie(movieName);
    if (!movie.ok()) return report.fileError(movieName, "the name is not valid UTF-8");
    if (movie.length() >= MAX_PATH)
        return report.fileError(movieName, "the path is longer than %d characters", MAX_PATH - 1);
    if (files.size() == 2 && sameFile(movieName, files[1]))
        return report.fileError(files[1], "is the movie itself");
    makeInstalledFolders();
    std::vector<unsigned short> buffer(MAX_PATH, 0);
    std::memcpy(buffer.data(), movie.get(), (movie.length() + 1) * sizeof(unsigned short));
    extImage image;
    image.GetPictureFromMovie(buffer.data(), 1);
    if (std::memcmp(buffer.data(), movie.get(), (movie.length() + 1) * sizeof(unsigned short)) == 0)
        return report.fileError(movieName, "no poster frame: %s", whyNoPicture(movie).c_str());
    std::string picture;
    Utf16ToUtf8(buffer.data(), picture);
    if (files.size() == 2) {
        if (!copyFile(picture, files[1])) return report.fileError(files[1], "cannot be written");
        picture = files[1];
    }
    std::printf("%s\n", picture.c_str());
    return 0;
}
