// Media metadata: the capture date of photos and the poster frame of movies.
// Both work on the file named by their argument only; the image object is
// neither read nor changed.
#include <cstring>

#include "CGraph.h"
#include "extImage.h"
#include "path_rules.h"
#include "tag_time.h"
#include "toolkit.h"

CTime extImage::GetTagTimeInfo(CString path) {
    if (path.IsEmpty() || !imagepaths::hasPhotoDateName(path)) return CTime(0);
    const int size =
        toolkit().readFileComment(path.GetString(), TK_COMMENT_CAPTURE_DATE, nullptr, 0, nullptr);
    if (size < 1) return CTime(0);
    HGLOBAL memory = GlobalAlloc(GHND, size_t(size));
    char *block = static_cast<char *>(GlobalLock(memory));
    if (!block) {
        if (memory) GlobalFree(memory);
        return CTime(0);
    }
    toolkit().readFileComment(path.GetString(), TK_COMMENT_CAPTURE_DATE,
                              reinterpret_cast<unsigned char *>(block), size, nullptr);
    WCHAR working[tagtime::kWorkingUnits];
    const bool converted = tagtime::commentText(block, size_t(size), working);
    // The block goes before the text is taken apart, so that nothing is
    // held when the conversion of the moment throws.
    GlobalUnlock(memory);
    GlobalFree(memory);
    if (!converted) return CTime(0);
    return tagtime::momentOfText(working);
}

int extImage::GetPictureFromMovie(unsigned short *path, int withPicture) {
    CGraph graph;
    graph.mediaPath = path;
    graph.framePosition = 0.0;
    const long info = graph.GetMediaInfo();
    if (withPicture == 0 || info < 0) return graph.mediaCode;
    if (graph.mediaCode == MG_MEDIA_AUDIO) return MG_MEDIA_AUDIO;

    CStringT fileName;
    if (!imagepaths::posterFileName(CStringT(path), &fileName)) return 0;
    // The folder query's answer is not needed: a failed query leaves the
    // text empty, and the folder is then sought from the root.
    WCHAR applicationData[MAX_PATH] = {0};
    SHGetSpecialFolderPathW(nullptr, applicationData, CSIDL_APPDATA, FALSE);
    const CStringT folder = imagepaths::posterFolder(applicationData);
    // Only the last level is made; the folders above it belong to the
    // program's installation.
    if (_waccess(folder.GetString(), 0) != 0) CreateDirectoryW(folder.GetString(), nullptr);
    const CStringT target = folder + kPathSeparator + fileName;
    // A name that does not fit the caller's buffer could not be handed back:
    // no picture is written for it.
    if (target.GetLength() + 1 > MAX_PATH) return graph.mediaCode;

    HDC screen = GetDC(nullptr);
    struct_TK_Bitmap picture;
    std::memset(&picture, 0, sizeof(picture));
    const bool converted = toolkit().convertDeviceBitmap(screen, &picture, sizeof(picture),
                                                         graph.frameBitmap, nullptr) == TK_SUCCESS;
    const bool saved = converted && toolkit().saveFile(target.GetString(), &picture, TK_FMT_BMP, 24,
                                                       0, nullptr) == TK_SUCCESS;
    ReleaseDC(nullptr, screen);
    if (converted) toolkit().freeBitmap(&picture);
    if (saved)
        std::memcpy(path, target.GetString(), size_t(target.GetLength() + 1) * sizeof(WCHAR));
    return graph.mediaCode;
}
