/*
 * Answers questions about paths by their text alone, without opening or looking up a file. The
 * functions are independent and keep no state. Each works from the last dot, the last separator or
 * the ending of the string it is given.
 */
#include "path_rules.h"

#include "win_kernel.h"

namespace imagepaths {

Extension classify(const unsigned short *path) {
    CStringT text(path);
    const int dot = text.ReverseFind(u'.');
    if (dot < 0) return Extension::None;
    // A path that ends in a dot gives an empty extension, which counts as Other; None is kept for
    // paths without a dot.
    CStringT extension = text.Mid(dot + 1);
    extension.MakeLower();
    static const WCHAR kWbmp[] = {u'w', u'b', u'm', u'p', 0};
    return extension == kWbmp ? Extension::Wbmp : Extension::Other;
}

bool hasPhotoDateName(const CStringT &path) {
    static const WCHAR kJpg[] = {u'.', u'j', u'p', u'g', 0};
    static const WCHAR kJpeg[] = {u'.', u'j', u'p', u'e', u'g', 0};
    static const WCHAR kHeic[] = {u'.', u'h', u'e', u'i', u'c', 0};
    static const WCHAR kHeif[] = {u'.', u'h', u'e', u'i', u'f', 0};
    static const WCHAR kAvif[] = {u'.', u'a', u'v', u'i', u'f', 0};
    const int length = path.GetLength();
    if (length >= 4 && path.Right(4).CompareNoCase(kJpg) == 0) return true;
    for (const WCHAR *ending : {kJpeg, kHeic, kHeif, kAvif})
        if (length >= 5 && path.Right(5).CompareNoCase(ending) == 0) return true;
    return false;
}

bool posterFileName(const CStringT &moviePath, CStringT *fileName) {
    const int dot = moviePath.ReverseFind(u'.');
    if (dot < 0) return false;
    static const WCHAR kBmp[] = {u'.', u'b', u'm', u'p', 0};
    const CStringT renamed = moviePath.Left(dot) + kBmp;
    // The search runs on the text already cut at the dot, so separators after that dot no longer
    // count. "movie.avi" becomes "movie.bmp", has no separator and fails, leaving *fileName as it
    // was.
    const int separator = renamed.ReverseFind(kPathSeparator);
    if (separator < 0) return false;
    *fileName = renamed.Mid(separator + 1);
    return true;
}

CStringT posterFolder(const CStringT &applicationData) {
    static const WCHAR kVendor[] = {u'T', u'h', u'a', u'l', u'v', u'e', u'k', kPathSeparator, 0};
    static const WCHAR kProduct[] = {u'T', u'h', u'a', u'l', u'v', u'e', u'k', u' ', u'M',
                                     u'i', u'r', u'o', u'w', u'e', u'n', u' ', u'3', 0};
    static const WCHAR kTemp[] = {kPathSeparator, u'T', u'e', u'm', u'p', 0};
    CStringT folder = applicationData;
    const int length = folder.GetLength();
    // The empty test comes first so that GetAt is not asked for index -1. An empty folder also
    // gets a separator, so its result begins with one.
    if (length == 0 || folder.GetAt(length - 1) != kPathSeparator) folder += kPathSeparator;
    folder += kVendor;
    folder += kProduct;
    folder += kTemp;
    return folder;
}

}  // namespace imagepaths
