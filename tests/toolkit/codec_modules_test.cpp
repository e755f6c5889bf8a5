// Codecs whose library is heavy are plug-in modules in the module folder
// beside the toolkit library, opened by the registry on the first use of
// their format; the others are linked into the toolkit.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "file/codecs/codec.h"
#include "file/codecs/codec_module.h"
#include "file/source.h"
#include "test_support.h"

namespace {

using testsupport::Bytes;

struct ModuleCase {
    int32_t format;
    const char *module;  // the file in the module folder, null: in the toolkit
    const char *fixture;
};

const ModuleCase kModules[] = {
    {TK_FMT_JPEG, nullptr, "jpeg/valid/baseline_420.jpg"},
    {TK_FMT_PNG, nullptr, "png/valid/rgb8.png"},
    {TK_FMT_GIF, nullptr, "gif/valid/anim3.gif"},
    {TK_FMT_TIFF, "extimage_codec_tiff.so", "tiff/valid/rgb_lzw.tif"},
    {TK_FMT_WEBP, nullptr, "webp/valid/anim2.webp"},
    {TK_FMT_HEIF, "extimage_codec_heif.so", "heif/valid/quad.heic"},
};

// The file the dynamic loader mapped `address` from.
std::string fileHolding(const void *address) {
    Dl_info where{};
    // dladdr returns 0 when no mapped file holds the address; the empty string then stands for
    // "unknown".
    if (dladdr(address, &where) == 0 || !where.dli_fname) return {};
    return where.dli_fname;
}

// Keeps the trailing slash, so a module name can be appended directly. Without a slash, npos + 1
// wraps to 0 and the result is empty, which the caller's assertion catches.
std::string folderOf(const std::string &path) { return path.substr(0, path.rfind('/') + 1); }

TEST(CodecModules, EachFormatIsReadByItsModuleOrTheToolkit) {
    const std::string toolkit = fileHolding(reinterpret_cast<const void *>(&tk::findCodec));
    const std::string toolkitFolder = folderOf(toolkit);
    ASSERT_FALSE(toolkitFolder.empty());
    for (const ModuleCase &c : kModules) {
        SCOPED_TRACE(c.fixture);
        const Bytes file = testsupport::readFile(testsupport::dataPath(c.fixture));
        const tk::ByteSpan bytes{file.data(), file.size()};
        const tk::Codec *codec = tk::findCodec(bytes);
        ASSERT_NE(codec, nullptr);
        EXPECT_EQ(codec, tk::codecForFormat(c.format));  // one opening serves both roads
        EXPECT_EQ(codec->format, c.format);
        // The record may be copied into the program that names it; its code
        // stays where it was built.
        EXPECT_EQ(fileHolding(reinterpret_cast<const void *>(codec->readInfo)),
                  c.module ? toolkitFolder + "extimage/" + c.module : toolkit);
        tk::ImageInfo info;
        tk::MemorySource source(bytes);
        EXPECT_EQ(codec->readInfo(source, {}, &info), TK_SUCCESS);
        EXPECT_EQ(info.format, c.format);
    }
}

TEST(CodecModules, AMissingModuleOrOneOfAnotherFormatIsRefused) {
    EXPECT_EQ(tk::openCodecModule("extimage_codec_none.so", TK_FMT_TIFF), nullptr);
    EXPECT_EQ(tk::openCodecModule("extimage_codec_tiff.so", TK_FMT_HEIF), nullptr);
    // A module of another kind.
    EXPECT_EQ(tk::openCodecModule("extimage_display_x11.so", TK_FMT_TIFF), nullptr);
    const tk::Codec *tiff = tk::openCodecModule("extimage_codec_tiff.so", TK_FMT_TIFF);
    ASSERT_NE(tiff, nullptr);
    EXPECT_EQ(tiff->format, TK_FMT_TIFF);
}

TEST(CodecModules, FirstUsesOnManyThreadsShareOneOpening) {
    std::vector<const tk::Codec *> seen(8, nullptr);
    std::vector<std::thread> threads;
    // The vector already has its full size and each thread writes only its own slot, so no lock is
    // needed. The index is captured by value because the loop goes on changing it.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = tk::codecForFormat(TK_FMT_TIFF); });
    // The slots may be read only after all the threads have been joined.
    for (std::thread &thread : threads) thread.join();
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0]->format, TK_FMT_TIFF);
    for (const tk::Codec *codec : seen) EXPECT_EQ(codec, seen[0]);
}

}  // namespace
