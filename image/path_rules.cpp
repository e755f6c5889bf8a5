#include "path_rules.h"

namespace imagepaths {

Extension classify(const unsigned short *path) {
    CStringT text(path);
    const int dot = text.ReverseFind(u'.');
    if (dot < 0) return Extension::None;
    CStringT extension = text.Mid(dot + 1);
    extension.MakeLower();
    static const WCHAR kWbmp[] = {u'w', u'b', u'm', u'p', 0};
    return extension == kWbmp ? Extension::Wbmp : Extension::Other;
}

}  // namespace imagepaths
