// The loading members' rules, observed at the toolkit seam: which operation
// is called with which arguments, and what each result leads to.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "call_log.h"
#include "extImage.h"
#include "picture_bytes.h"
#include "test_support.h"
#include "toolkit.h"

namespace {

constexpr int kMarker = 0x12348765;

using testsupport::countOf;
using testsupport::firstOf;
using testsupport::inOrder;
using testsupport::lastOf;

// What the doubles record and answer.
struct Script {
    std::vector<std::string> calls;
    std::vector<int> infoResults;  // one per readFileInfo call, last repeated
    std::vector<int> loadResults;  // one per loadFile call, last repeated
    int32_t format = TK_FMT_JPEG;
    uint32_t flags = 0;
    int32_t frames = 1;
    std::vector<uint32_t> infoOptionFlags;  // the sixth options field of each read
    std::vector<int32_t> loadDepths;
    std::vector<int32_t> loadOrders;
    int readCount = 0;
    int loadCount = 0;
    // The object's two handles, so that a free says which one it emptied.
    const struct_TK_Bitmap *picture = nullptr, *alphaMask = nullptr;
};
Script *script = nullptr;

int pick(const std::vector<int> &results, int index) {
    if (results.empty()) return TK_SUCCESS;
    return results[size_t(index) < results.size() ? size_t(index) : results.size() - 1];
}

int fakeReadInfo(const unsigned short *, struct_file_information *info, uint32_t size, uint32_t,
                 struct_load_options *options) {
    script->calls.push_back("readFileInfo");
    script->infoOptionFlags.push_back(options ? options->Flags : 0xFFFFFFFFu);
    EXPECT_EQ(size, 1176u);
    EXPECT_EQ(info->uStructSize, 1176u);
    const int result = pick(script->infoResults, script->readCount);
    info->Format = script->format;
    info->Flags = script->flags;
    info->TotalPages = script->frames;
    info->BitsPerPixel = 24 + script->readCount;  // tells the reads apart
    ++script->readCount;
    return result;
}

int fakeLoad(const unsigned short *, struct_TK_Bitmap *, uint32_t size, int32_t depth,
             int32_t order, struct_load_options *options, struct_file_information *info) {
    script->calls.push_back("loadFile");
    EXPECT_EQ(size, 164u);
    EXPECT_EQ(options, nullptr);
    EXPECT_EQ(info, nullptr);
    script->loadDepths.push_back(depth);
    script->loadOrders.push_back(order);
    return pick(script->loadResults, script->loadCount++);
}

int fakeFree(struct_TK_Bitmap *bitmap) {
    script->calls.push_back(bitmap == script->picture     ? "free picture"
                            : bitmap == script->alphaMask ? "free alpha mask"
                                                          : "free other");
    return TK_SUCCESS;
}
int fakeExtractAlpha(struct_TK_Bitmap *, struct_TK_Bitmap *, uint32_t size) {
    EXPECT_EQ(size, 164u);
    script->calls.push_back("extractAlpha");
    return TK_SUCCESS;
}
int fakeRegionFromMask(struct_TK_Bitmap *, void *transform, struct_TK_Bitmap *, uint32_t combine) {
    EXPECT_EQ(transform, nullptr);
    EXPECT_EQ(combine, 1u);
    script->calls.push_back("regionFromMask");
    return TK_SUCCESS;
}
int fakeConvert(HDC, struct_TK_Bitmap *, uint32_t, HBITMAP, HPALETTE palette) {
    EXPECT_EQ(palette, nullptr);
    script->calls.push_back("convertDeviceBitmap");
    return TK_SUCCESS;
}

class LoadingRules : public ::testing::Test {
protected:
    void SetUp() override {
        script = &state;
        fresh();
        ToolkitBinding &t = binding.table();
        t.readFileInfo = &fakeReadInfo;
        t.loadFile = &fakeLoad;
        t.freeBitmap = &fakeFree;
        t.extractAlpha = &fakeExtractAlpha;
        t.regionFromMask = &fakeRegionFromMask;
        t.convertDeviceBitmap = &fakeConvert;
    }
    void TearDown() override { script = nullptr; }

    // A new script for the next case, knowing the object's handles.
    Script &fresh() {
        state = Script{};
        state.picture = &image.bitmap;
        state.alphaMask = &image.alphaBitmap;
        return state;
    }

    int load(const std::string &path) {
        WideString wide(path);
        return image.loadFile(wide.get(), 0);
    }

    // The image outlives the doubles: it is emptied by the real toolkit.
    Script state;
    extImage image;
    ScopedToolkitBinding binding;
    testsupport::ScratchDir dir;
};

TEST_F(LoadingRules, OrdinaryLoadReadsCountingFramesThenFreesAndLoads) {
    state.frames = 1;
    EXPECT_EQ(load("/any/photo.jpg"), 1);
    EXPECT_EQ(image.GetMagicNumber(), kMarker);
    // The file is described first; the earlier picture and mask go before
    // the load fills the handle, and the loaded picture stays.
    EXPECT_TRUE(inOrder(state.calls, {"readFileInfo", "free picture", "loadFile"}));
    EXPECT_TRUE(inOrder(state.calls, {"readFileInfo", "free alpha mask", "loadFile"}));
    EXPECT_EQ(countOf(state.calls, "loadFile"), 1u);
    EXPECT_LT(lastOf(state.calls, "free picture"), firstOf(state.calls, "loadFile"));
    EXPECT_EQ(state.infoOptionFlags[0], TK_LOAD_COUNT_FRAMES);
    EXPECT_EQ(state.loadDepths[0], 0);
    EXPECT_EQ(state.loadOrders[0], TK_ORDER_BGR);
}

TEST_F(LoadingRules, IncompleteFirstLoadIsReadAndLoadedOnceMore) {
    state.loadResults = {TK_ERR_INCOMPLETE, TK_SUCCESS};
    EXPECT_EQ(load("/any/growing.jpg"), 1);
    EXPECT_EQ(image.GetMagicNumber(), kMarker);
    // The file is described again before the second load.
    EXPECT_TRUE(inOrder(state.calls, {"readFileInfo", "loadFile", "readFileInfo", "loadFile"}));
    ASSERT_EQ(state.infoOptionFlags.size(), 2u);
    EXPECT_EQ(state.infoOptionFlags[1], 0u);     // the toolkit's defaults unchanged
    EXPECT_EQ(image.fileInfo.BitsPerPixel, 25);  // fileInfo holds the second read
    EXPECT_EQ(state.loadCount, 2);
}

TEST_F(LoadingRules, OnlyIncompleteIsRetriedAndTheSecondResultIsFinal) {
    struct Case {
        std::vector<int> loads;
        int result;
        int loadCalls;
    } cases[] = {
        {{TK_ERR_INCOMPLETE, TK_ERR_INCOMPLETE}, TK_ERR_INCOMPLETE, 2},
        {{TK_ERR_INCOMPLETE, TK_ERR_FILE_FORMAT}, TK_ERR_FILE_FORMAT, 2},
        {{TK_ERR_FILE_FORMAT}, TK_ERR_FILE_FORMAT, 1},
        {{TK_ERR_FILE_OPEN}, TK_ERR_FILE_OPEN, 1},
    };
    for (const Case &c : cases) {
        fresh().loadResults = c.loads;
        image.magicNumber = kMarker;
        EXPECT_EQ(load("/any/picture.png"), c.result);
        EXPECT_EQ(state.loadCount, c.loadCalls);
        EXPECT_EQ(image.IsValid(), 1);
        // A failed load leaves the object empty: what the load left in the
        // handle is freed after the last attempt.
        EXPECT_LT(lastOf(state.calls, "loadFile"), lastOf(state.calls, "free picture"));
        EXPECT_EQ(countOf(state.calls, "extractAlpha"), 0u);
        EXPECT_FALSE(image.Load(WideString("/any/missing.png").get(), 0));
    }
}

TEST_F(LoadingRules, FailedInformationReadTakesTheWbmpRoadOnlyForWbmpExtensions) {
    // A real, decodable 1 x 1 white WBMP file under names of every kind.
    struct Case {
        std::string name;
        bool wbmpRoad;
    } cases[] = {
        {"photo.wbmp", true},      {"PHOTO.WBMP", true}, {"photo.Wbmp", true},
        {"photo.wbmp.bak", false}, {"photo", false},     {"dir.wbmp/photo", false},
        {"dir.d/photo", false},    {"photo.png", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fresh().infoResults = {TK_ERR_FILE_FORMAT};
        state.loadResults = {TK_ERR_FILE_FORMAT};
        const std::string path = dir.file(c.name);
        if (c.name.find('/') != std::string::npos)
            ::mkdir(dir.file(c.name.substr(0, c.name.find('/'))).c_str(), 0755);
        testsupport::writeFile(path, testsupport::makeWbmp(1, 1, {0x80}));
        image.magicNumber = 0;
        const int result = load(path);
        if (c.wbmpRoad) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(image.GetMagicNumber(), kMarker);
            // The library's own codec brings the picture, not the toolkit's
            // load; the picture is not freed first, and the alpha mask of an
            // earlier picture goes once the new one is in.
            EXPECT_EQ(state.loadCount, 0);
            EXPECT_TRUE(
                inOrder(state.calls, {"readFileInfo", "convertDeviceBitmap", "free alpha mask"}));
            EXPECT_GT(firstOf(state.calls, "free picture"),
                      firstOf(state.calls, "convertDeviceBitmap"));
        } else {
            EXPECT_EQ(result, TK_ERR_FILE_FORMAT);
            EXPECT_EQ(state.loadCount, 1);
            EXPECT_EQ(image.IsValid(), 1);
        }
    }
}

TEST_F(LoadingRules, WbmpRoadThatDecodesNothingReportsFailureAndKeepsTheMarker) {
    state.infoResults = {TK_ERR_FILE_FORMAT};
    const std::string path = dir.file("broken.wbmp");
    testsupport::writeFile(path, {0x01, 0x00, 0x01, 0x01, 0x80});  // type 1
    for (int marker : {0, kMarker}) {
        state.calls.clear();
        image.magicNumber = marker;
        EXPECT_LT(load(path), 1);
        EXPECT_EQ(image.GetMagicNumber(), marker);
        EXPECT_EQ(state.loadCount, 0);  // no ordinary load on this road
    }
}

TEST_F(LoadingRules, FrameCountsSetAnimateWhichStaysSet) {
    state.frames = 3;
    load("/any/anim.gif");
    EXPECT_TRUE(image.IsAnimate());
    state.frames = 1;
    load("/any/still.gif");
    EXPECT_TRUE(image.IsAnimate());
    EXPECT_EQ(image.GetNumFrames(), 1);
}

TEST_F(LoadingRules, AlphaStepRunsForLoadedPngWithAlphaOnly) {
    struct Case {
        int32_t format;
        uint32_t flags;
        int load;
        bool alphaStep;
    } cases[] = {
        {TK_FMT_PNG, TK_INFO_ALPHA, TK_SUCCESS, true},
        {TK_FMT_PNG, TK_INFO_ALPHA | TK_INFO_BACKGROUND, TK_SUCCESS, true},
        {TK_FMT_PNG, 0, TK_SUCCESS, false},
        {TK_FMT_WEBP, TK_INFO_ALPHA, TK_SUCCESS, false},
        {TK_FMT_PNG, TK_INFO_ALPHA, TK_ERR_FILE_READ, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.format << " " << c.flags << " " << c.load);
        fresh().format = c.format;
        state.flags = c.flags;
        state.loadResults = {c.load};
        load("/any/picture.png");
        // The mask is taken from the loaded picture, then the region from
        // the mask.
        if (c.alphaStep) {
            EXPECT_TRUE(inOrder(state.calls, {"loadFile", "extractAlpha", "regionFromMask"}));
        } else {
            EXPECT_EQ(countOf(state.calls, "extractAlpha"), 0u);
            EXPECT_EQ(countOf(state.calls, "regionFromMask"), 0u);
        }
    }
}

TEST_F(LoadingRules, CreateFromMemoryPassesTheBufferAndSetsTheMarkerOnSuccessOnly) {
    binding.table().loadMemory = [](const unsigned char *buffer, struct_TK_Bitmap *, uint32_t size,
                                    int32_t depth, int32_t order, int32_t bytes,
                                    struct_load_options *options,
                                    struct_file_information *info) -> int {
        EXPECT_EQ(size, 164u);
        EXPECT_EQ(depth, 0);
        EXPECT_EQ(order, 1);
        EXPECT_EQ(options, nullptr);
        EXPECT_EQ(info, nullptr);
        return buffer[0] == 'B' && bytes == 2 ? TK_SUCCESS : TK_ERR_FILE_FORMAT;
    };
    unsigned char good[] = {'B', 'M'};
    unsigned char bad[] = {0, 0};
    EXPECT_FALSE(image.CreateFromMemory(bad, 2));
    EXPECT_EQ(image.IsValid(), 1);
    EXPECT_TRUE(image.CreateFromMemory(good, 2));
    EXPECT_EQ(image.IsValid(), 0);
    EXPECT_FALSE(image.CreateFromMemory(bad, 2));
    EXPECT_EQ(image.IsValid(), 0);  // a failed create keeps the marker as it was
}

}  // namespace
