// Pictures encoded as JPEG with libjpeg's encoder, for the JPEG reader's
// tests and the memory benchmarks. Needs no test framework.
#pragma once

// clang-format off
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>  // after <cstdio>: it needs FILE and size_t
// clang-format on

namespace tktest {

struct EncodeOptions {
    J_COLOR_SPACE input = JCS_RGB;  // what `samples` hold
    int components = 3;
    J_COLOR_SPACE stored = JCS_UNKNOWN;  // colour space in the file; the default when unknown
    bool adobeMarker = true;             // for CMYK and YCCK
    bool progressive = false;
    std::vector<jpeg_scan_info> scans;  // a scan script of its own
};

namespace jpegdetail {

struct EncoderError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] inline void encoderFailed(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<EncoderError *>(cinfo->err)->jump, 1);
}

}  // namespace jpegdetail

// Encodes width x height pixels of `components` samples each; empty on error.
inline std::vector<uint8_t> encodeJpeg(int width, int height, const std::vector<uint8_t> &samples,
                                       const EncodeOptions &options) {
    jpeg_compress_struct cinfo{};
    jpegdetail::EncoderError error{};
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegdetail::encoderFailed;
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    std::vector<uint8_t> out;
    if (setjmp(error.jump) == 0) {
        jpeg_create_compress(&cinfo);
        jpeg_mem_dest(&cinfo, &buffer, &size);
        cinfo.image_width = JDIMENSION(width);
        cinfo.image_height = JDIMENSION(height);
        cinfo.input_components = options.components;
        cinfo.in_color_space = options.input;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, 95, TRUE);
        if (options.stored != JCS_UNKNOWN) jpeg_set_colorspace(&cinfo, options.stored);
        cinfo.write_Adobe_marker = options.adobeMarker;
        if (options.progressive) jpeg_simple_progression(&cinfo);
        if (!options.scans.empty()) {
            cinfo.scan_info = options.scans.data();
            cinfo.num_scans = int(options.scans.size());
        }
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(
                samples.data() + size_t(cinfo.next_scanline) * size_t(width * options.components));
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
        out.assign(buffer, buffer + size);
    }
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

}  // namespace tktest
