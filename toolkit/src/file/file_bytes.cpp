// Writing a file safely, through the platform's atomic replacement: the
// bytes go to a temporary file beside the target, which replaces it only
// once complete and flushed.
#include "file/file_bytes.h"

#include "atomic_file.h"
#include "toolkit_records.h"

namespace tk {

int replaceFile(const unsigned short *path, const std::vector<uint8_t> &bytes) {
    switch (ReplaceFileContents(path, bytes.data(), bytes.size())) {
        case ReplaceFileResult::Replaced:
            return TK_SUCCESS;
        case ReplaceFileResult::NotCreated:
            return TK_ERR_FILE_OPEN;
        case ReplaceFileResult::NotWritten:
            break;
    }
    return TK_ERR_FILE_WRITE;
}

}  // namespace tk
