/*
 * Looks up the Exif module's reader once; a failed lookup is kept as null and never retried.
 */
#include "file/exif_module.h"

#include "file/plugin_module.h"

namespace tk {

const ExifReader *exifReader() {
    static const ExifReader *const reader = [] {
        using Entry = decltype(&extimage_exif_entry);
        const auto entry =
            reinterpret_cast<Entry>(openToolkitModule(kExifModule, kExifModuleEntry));
        const ExifReader *found = entry ? entry(sizeof(ExifReader)) : nullptr;
        // Callers use captureDate without checking it.
        return found && found->captureDate ? found : nullptr;
    }();
    return reader;
}

}  // namespace tk
