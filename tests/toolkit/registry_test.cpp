// The codec registry as the one source of format facts: codes, names,
// endings and the depths each codec reads, checked against the codecs
// themselves.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "codec_decode.h"
#include "file/codecs/codec.h"
#include "toolkit.h"
#include "toolkit_records.h"

namespace {

std::vector<const tk::Codec *> codecs() {
    size_t count = 0;
    const tk::Codec *const *all = tk::allCodecs(&count);
    return {all, all + count};
}

TEST(Registry, EveryCodeNamesOneCodec) {
    std::set<int32_t> seen;
    for (const tk::Format &format : tk::formatTable()) {
        SCOPED_TRACE(format.name);
        const tk::Codec *codec = tk::codecForFormat(format.code);
        ASSERT_NE(codec, nullptr);
        ASSERT_FALSE(format.codes.empty());
        EXPECT_EQ(format.codes.front().code, format.code) << "the code reads report comes first";
        EXPECT_EQ(codec->format, format.code) << "the table names its own codec";
        EXPECT_FALSE(codec->readDepths.empty());
        EXPECT_EQ(codec->save != nullptr, !codec->writeDepths.empty());
        EXPECT_EQ(codec->save != nullptr, format.writes);
        for (const tk::FormatCode &code : format.codes) {
            EXPECT_TRUE(seen.insert(code.code).second) << code.code << " claimed twice";
            EXPECT_EQ(tk::codecForFormat(code.code), codec) << code.code;
            EXPECT_STREQ(tk_format_name(code.code), format.name) << code.code;
        }
    }
    for (int32_t unknown : {0, 1, 4, 7, 76, 9999, -10}) {
        EXPECT_EQ(tk::codecForFormat(unknown), nullptr) << unknown;
        EXPECT_STREQ(tk_format_name(unknown), "unknown") << unknown;
    }
}

// What the public header tells of the formats is the table itself: every
// format once, its endings lower case without a dot, and no ending claimed
// by two formats.
TEST(Registry, ThePublicFactsAreTheTable) {
    size_t count = 0;
    const TkFormatFacts *facts = tk_formats(&count);
    const std::span<const tk::Format> table = tk::formatTable();
    ASSERT_EQ(count, table.size());
    std::set<std::string> endings;
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(facts[i].name);
        EXPECT_EQ(facts[i].code, table[i].code);
        EXPECT_STREQ(facts[i].name, table[i].name);
        EXPECT_EQ(facts[i].writes, table[i].writes);
        ASSERT_NE(facts[i].endings, nullptr);
        ASSERT_NE(facts[i].endings[0], nullptr);
        for (const char *const *ending = facts[i].endings; *ending; ++ending) {
            const std::string text = *ending;
            EXPECT_EQ(text.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789"),
                      std::string::npos)
                << text;
            EXPECT_TRUE(endings.insert(text).second) << text << " claimed twice";
        }
    }
    for (const char *known :
         {"jpg", "jpeg", "jpe", "png", "gif", "bmp", "tif", "tiff", "webp", "heic", "avif"})
        EXPECT_TRUE(endings.count(known)) << known;
}

// The codes saving takes for JPEG, with the chroma subsampling that
// toolkit_records.h documents for each.
TEST(Registry, JpegCodesCarryTheirChromaSubsampling) {
    const std::map<int32_t, std::pair<int, int>> documented = {
        {5, {1, 1}},  {21, {1, 1}}, {96, {1, 1}}, {11, {2, 1}}, {22, {2, 1}}, {97, {2, 1}},
        {10, {2, 2}}, {23, {2, 2}}, {83, {2, 2}}, {98, {2, 2}}, {24, {4, 1}}, {101, {4, 1}},
    };
    const tk::Format *jpeg = tk::formatForCode(TK_FMT_JPEG);
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(jpeg->codes.size(), documented.size());
    for (const auto &[code, factors] : documented) {
        const tk::FormatCode *entry = jpeg->findCode(code);
        ASSERT_NE(entry, nullptr) << code;
        EXPECT_EQ(entry->chroma.across, factors.first) << code;
        EXPECT_EQ(entry->chroma.down, factors.second) << code;
    }
}

// Every picture in the test data and the fuzz corpora that a codec reads
// comes out at a depth its record lists, from the header and from the load.
TEST(Registry, LoadsGiveTheDepthsTheRecordsList) {
    namespace fs = std::filesystem;
    std::map<std::string, std::set<int32_t>> depthsSeen;
    for (const char *root : {"/tests/data", "/fuzz/corpus"}) {
        for (const auto &entry :
             fs::recursive_directory_iterator(std::string(EXTIMAGE_SOURCE_DIR) + root)) {
            if (!entry.is_regular_file()) continue;
            const testsupport::Bytes bytes = testsupport::readFile(entry.path().string());
            const tk::Codec *codec = tk::findCodec(tktest::span(bytes));
            if (!codec) continue;
            SCOPED_TRACE(entry.path().string());
            tk::ImageInfo header;
            if (codec->readInfo(tktest::inMemory(bytes), {}, &header) == TK_SUCCESS) {
                EXPECT_TRUE(codec->readDepths.has(header.bitsPerPixel)) << header.bitsPerPixel;
            }
            auto decoded = tktest::decodeWith(*codec, bytes);
            if (decoded->status != TK_SUCCESS) continue;
            const int32_t depth = decoded->bitmap.handle.BitsPerPixel;
            EXPECT_TRUE(codec->readDepths.has(depth)) << depth;
            depthsSeen[tk_format_name(codec->format)].insert(depth);
        }
    }
    EXPECT_EQ(depthsSeen.size(), codecs().size()) << "every codec has pictures to read";
}

}  // namespace
