// Codecs that need a library of their own are plug-in modules beside the
// toolkit library, opened by the registry on the first use of their format.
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
    const char *module;
    const char *fixture;
};

const ModuleCase kModules[] = {
    {TK_FMT_JPEG, "extimage_codec_jpeg", "jpeg/valid/baseline_420.jpg"},
    {TK_FMT_PNG, "extimage_codec_png", "png/valid/rgb8.png"},
    {TK_FMT_GIF, "extimage_codec_gif", "gif/valid/anim3.gif"},
    {TK_FMT_TIFF, "extimage_codec_tiff", "tiff/valid/rgb_lzw.tif"},
    {TK_FMT_WEBP, "extimage_codec_webp", "webp/valid/anim2.webp"},
    {TK_FMT_HEIF, "extimage_codec_heif", "heif/valid/quad.heic"},
};

// The file the dynamic loader mapped `address` from.
std::string fileHolding(const void *address) {
    Dl_info where{};
    if (dladdr(address, &where) == 0 || !where.dli_fname) return {};
    return where.dli_fname;
}

std::string folderOf(const std::string &path) { return path.substr(0, path.rfind('/') + 1); }

TEST(CodecModules, EachFormatIsReadByItsModuleBesideTheToolkit) {
    const std::string toolkitFolder =
        folderOf(fileHolding(reinterpret_cast<const void *>(&tk::findCodec)));
    ASSERT_FALSE(toolkitFolder.empty());
    for (const ModuleCase &c : kModules) {
        SCOPED_TRACE(c.module);
        const Bytes file = testsupport::readFile(testsupport::dataPath(c.fixture));
        const tk::ByteSpan bytes{file.data(), file.size()};
        const tk::Codec *codec = tk::findCodec(bytes);
        ASSERT_NE(codec, nullptr);
        EXPECT_EQ(codec, tk::codecForFormat(c.format));  // one opening serves both roads
        EXPECT_EQ(codec->format, c.format);
        EXPECT_EQ(fileHolding(codec), toolkitFolder + c.module + ".so");
        tk::ImageInfo info;
        tk::MemorySource source(bytes);
        EXPECT_EQ(codec->readInfo(source, {}, &info), TK_SUCCESS);
        EXPECT_EQ(info.format, c.format);
    }
}

TEST(CodecModules, AMissingModuleOrOneOfAnotherFormatIsRefused) {
    EXPECT_EQ(tk::openCodecModule("extimage_codec_none", TK_FMT_JPEG), nullptr);
    EXPECT_EQ(tk::openCodecModule("extimage_codec_png", TK_FMT_JPEG), nullptr);
    const tk::Codec *png = tk::openCodecModule("extimage_codec_png", TK_FMT_PNG);
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->format, TK_FMT_PNG);
}

TEST(CodecModules, FirstUsesOnManyThreadsShareOneOpening) {
    std::vector<const tk::Codec *> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = tk::codecForFormat(TK_FMT_TIFF); });
    for (std::thread &thread : threads) thread.join();
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0]->format, TK_FMT_TIFF);
    for (const tk::Codec *codec : seen) EXPECT_EQ(codec, seen[0]);
}

}  // namespace
