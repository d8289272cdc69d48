#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDevicePools.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/CompressedFormatSupport.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Testing/FreshProcess.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
// The process-wide capabilities back to their defaults after each test.
class GraphicsHelpers : public testing::Test
{
protected:
    void TearDown() override { GetGraphicsCaps().Shutdown(); }
};

std::vector<std::string> s_ReloadCalls;
void RecordReloadAllTextures(bool unload, bool upload, bool third)
{
    s_ReloadCalls.push_back("textures " + std::to_string(unload) + std::to_string(upload) + std::to_string(third));
}
void RecordReleaseAllRenderTextures()
{
    s_ReloadCalls.push_back("render textures");
}
} // namespace

// The pool as a process starts with it: other tests take and free ids too.
TEST(DevicePools, TextureIdsStartAt11AndFreedOnesWaitBehind1024Others)
{
    RunInAFreshProcess([] {
        EXPECT_EQ(11u, CreateTextureID());
        std::vector<TextureID> ids;
        for (int i = 0; i < 1100; ++i)
            ids.push_back(CreateTextureID());
        EXPECT_EQ(12u, ids.front());
        FreeTextureID(0);
        FreeTextureID(5); // below the first id: never handed out
        for (int i = 0; i < 1024; ++i)
            FreeTextureID(ids[size_t(i)]);
        EXPECT_EQ(1112u, CreateTextureID()) << "1024 waiting ids are not enough";
        FreeTextureID(ids[1024]);
        EXPECT_EQ(ids[0], CreateTextureID()) << "with 1025 waiting, the oldest comes back";
        EXPECT_EQ(1113u, CreateTextureID());
    });
}

TEST(DevicePools, TextureIdsFromTwoThreadsAreDistinct)
{
    constexpr int kPerThread = 3000;
    std::vector<TextureID> live[2];
    auto work = [](std::vector<TextureID>& mine) {
        for (int i = 0; i < kPerThread; ++i)
        {
            const TextureID id = CreateTextureID();
            if (i % 3 == 0)
                FreeTextureID(id);
            else
                mine.push_back(id);
        }
    };
    std::thread first(work, std::ref(live[0]));
    std::thread second(work, std::ref(live[1]));
    first.join();
    second.join();
    std::set<TextureID> all(live[0].begin(), live[0].end());
    all.insert(live[1].begin(), live[1].end());
    EXPECT_EQ(live[0].size() + live[1].size(), all.size()) << "no id is live twice";
    EXPECT_GE(*all.begin(), 11u);
}

// The counter as a process starts with it.
TEST(DevicePools, ComputeBufferIdsAndAllocatedTextureIds)
{
    RunInAFreshProcess([] {
        GfxDeviceRecorder device;
        EXPECT_EQ(1u, device.AllocateComputeBufferID());
        EXPECT_EQ(2u, AllocateComputeBufferID());
        device.FreeComputeBufferID(1);
        EXPECT_EQ(3u, device.AllocateComputeBufferID()) << "ids are not reused";
        EXPECT_GE(device.CreateAllocatedTextureID(), 11u);
    });
}

TEST(DevicePools, AsyncReadbackOnADeviceWithoutIt)
{
    GfxDeviceRecorder device;
    GfxAsyncReadbackData* data = device.CreateAsyncReadbackData();
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(0x7FFFFFFF, data->status);
    LogCollector log(LogCollector::kQuietConsole);
    data->status = 0;
    device.RequestAsyncReadbackData(data, nullptr);
    EXPECT_EQ(0x7FFFFFFF, data->status);
    device.RequestAsyncReadbackData(data, nullptr);
    device.RequestAsyncReadbackData(nullptr, nullptr);
    EXPECT_EQ(2, log.Count("This GfxDevice does not support asynchronous readback"));
    device.DeleteAsyncReadbackData(data);
    device.DeleteAsyncReadbackData(nullptr);
}

TEST_F(GraphicsHelpers, ChooseSupportedDepthFormat)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    constexpr uint32_t kRender = 1u << kFormatUsageRender;
    const struct
    {
        std::vector<GraphicsFormat> rendered;
        int32_t kind;
        GraphicsFormat expected;
    } rows[] = {
        {{94}, 1, 94},
        {{}, 1, 94}, // none of 90, 92, 94: the third anyway
        {{90, 92}, 1, 90},
        {{92, 94}, 1, 92},
        {{90}, 2, 94},
        {{92}, 2, 92},
        {{90, 92, 94}, 0, 0},
        {{90, 92, 94}, 7, 0},
        {{90, 92, 94}, -1, 0},
    };
    for (const auto& row : rows)
    {
        for (GraphicsFormat format : {90, 92, 94})
            caps.formatUsages[format] = 0x112;
        for (GraphicsFormat format : row.rendered)
            caps.formatUsages[format] |= kRender;
        EXPECT_EQ(row.expected, ChooseSupportedDepthFormat(row.kind)) << "kind " << row.kind;
    }
}

TEST_F(GraphicsHelpers, ShaderLevelFromRequirements)
{
    const struct
    {
        uint32_t mask;
        int32_t level;
    } rows[] = {
        {0x1, 20}, {0x21, 25}, {0xE3, 30}, {0x9, 30}, {0x401, 35}, {0xFEB, 35}, {0x1FEB, 40}, {0x1001, 40},
        {0x10CFEB, 45}, {0x4001, 45}, {0x100001, 45}, {0x131FEB, 46}, {0x20001, 46}, {0x13DFEB, 50},
        {0x24001, 50}, {0x40001, 50}, {0x1FFFFFFF, 50},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.level, GetShaderLevelFromRequirements(row.mask)) << std::hex << row.mask;
    // No base level: the lowest level (debug builds also report the assertion).
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_EQ(20, GetShaderLevelFromRequirements(0x0));
    EXPECT_EQ(20, GetShaderLevelFromRequirements(0x2));
}

TEST_F(GraphicsHelpers, FitRectPreservingAspect)
{
    const struct
    {
        int32_t a, b, c, d;
        int32_t x, y, width, height;
    } rows[] = {
        {1920, 1080, 1000, 1000, 0, 219, 1000, 562},
        {1080, 1920, 1000, 1000, 219, 0, 562, 1000},
        {100, 100, 300, 200, 50, 0, 200, 200},
        {0, 1080, 1000, 1000, 0, 0, 0, 0},
        {1920, 0, 1000, 1000, 0, 0, 0, 0},
        {65535, 65535, 65535, 1, 32767, 0, 1, 1}, // no overflow in the products
    };
    for (const auto& row : rows)
    {
        const RectInt rect = FitRectPreservingAspect(row.a, row.b, row.c, row.d);
        EXPECT_EQ(row.x, rect.x) << row.a << "x" << row.b;
        EXPECT_EQ(row.y, rect.y) << row.a << "x" << row.b;
        EXPECT_EQ(row.width, rect.width) << row.a << "x" << row.b;
        EXPECT_EQ(row.height, rect.height) << row.a << "x" << row.b;
    }
}

TEST_F(GraphicsHelpers, CalculateMipSkipForLimit)
{
    const struct
    {
        int32_t limit, mips, width, height;
        bool flag;
        uint32_t maxTextureSize;
        int32_t skip;
    } rows[] = {
        {2, 10, 256, 256, false, 256, 2},
        {2, 10, 256, 256, true, 256, 1},   // the flag takes one more
        {5, 6, 64, 64, false, 256, 3},     // mips of 7 pixels or less are kept
        {5, 6, 64, 64, true, 256, 2},
        {0, 10, 256, 256, true, 256, 0},   // the flag needs a skip to lower
        {10, 3, 1024, 1024, false, 4096, 2}, // below the mip count
        {0, 10, 512, 512, false, 256, 1},  // raised to the maximum texture size
        {0, 3, 4096, 4096, false, 256, 2}, // but not past the last mip
        {0, 14, 8192, 16, false, 4096, 1},
        {1, 10, 1024, 1024, true, 256, 1}, // the size is judged before the flag's step
        {-3, 10, 256, 256, false, 256, 0},
        {3, 0, 256, 256, false, 256, 0},
    };
    for (const auto& row : rows)
    {
        GetGraphicsCaps().maxTextureSize = row.maxTextureSize;
        EXPECT_EQ(row.skip, CalculateMipSkipForLimit(row.limit, row.mips, row.width, row.height, row.flag))
            << row.limit << " " << row.mips << " " << row.width << "x" << row.height << " " << row.flag;
    }
}

TEST_F(GraphicsHelpers, CalculateTextureSizeForMipLimit)
{
    uint64_t skipped = 7;
    int32_t width = 512, height = 256, mipsSkipped = -1;
    EXPECT_TRUE(CalculateTextureSizeForMipLimit(2, kTexFormatRGBA32, 10, skipped, width, height, mipsSkipped, false));
    EXPECT_EQ(2, mipsSkipped);
    EXPECT_EQ(7u + 512 * 256 * 4 + 256 * 128 * 4, skipped);
    EXPECT_EQ(128, width);
    EXPECT_EQ(64, height);

    // Too large even at the last mip.
    skipped = 0;
    width = 2048;
    height = 2048;
    EXPECT_FALSE(CalculateTextureSizeForMipLimit(0, kTexFormatDXT1, 2, skipped, width, height, mipsSkipped, false));
    EXPECT_EQ(1, mipsSkipped);
    EXPECT_EQ(uint64_t(512 * 512 * 8), skipped);
    EXPECT_EQ(1024, width);
}

TEST_F(GraphicsHelpers, UncompressedFormatForDecompression)
{
    EXPECT_EQ(kTexFormatRGBA32, GetUncompressedFormatForDecompression(kTexFormatBC6H));
    GetGraphicsCaps().formatUsages[kFormatRGBA16_SFloat] |= 1u << kFormatUsageSample;
    EXPECT_EQ(kTexFormatRGBAHalf, GetUncompressedFormatForDecompression(kTexFormatBC6H));
    EXPECT_EQ(kTexFormatRGBA32, GetUncompressedFormatForDecompression(kTexFormatDXT5));
}

TEST_F(GraphicsHelpers, OnlyCompressedFormatsTheDeviceCannotSampleNeedDecompression)
{
    const uint32_t sample = 1u << kFormatUsageSample;
    GetGraphicsCaps().formatUsages[kFormatRGBA_DXT5_UNorm] |= sample;
    GetGraphicsCaps().formatUsages[kFormatRGBA_DXT5_SRGB] &= ~sample;
    EXPECT_FALSE(IsCompressedFormatUnsupported(kTexFormatDXT5, false));
    EXPECT_TRUE(IsCompressedFormatUnsupported(kTexFormatDXT5, true)) << "the sRGB form is asked for";
    GetGraphicsCaps().formatUsages[kFormatRGBA8_UNorm] &= ~sample;
    EXPECT_FALSE(IsCompressedFormatUnsupported(kTexFormatRGBA32, false)) << "not compressed";
    GetGraphicsCaps().formatUsages[kFormatRGB_ETC_UNorm] &= ~sample;
    EXPECT_FALSE(IsCompressedFormatUnsupported(kTexFormatETC_RGB_Variant, false)) << "not counted as compressed";
    EXPECT_TRUE(IsCompressedFormatUnsupported(kTexFormatETC_RGB, false));
}

TEST_F(GraphicsHelpers, ReloadGraphicsResources)
{
    LogCollector log(LogCollector::kQuietConsole);
    ReloadGraphicsResources(2);
    EXPECT_EQ(std::vector<std::string>{"Cannot reload shaders on this platform"}, log.MessagesOf({LogTypeError}));
    s_ReloadCalls.clear();
    SetGraphicsResourceReloadFunctions(&RecordReloadAllTextures, &RecordReleaseAllRenderTextures);
    ReloadGraphicsResources(5);
    SetGraphicsResourceReloadFunctions(nullptr, nullptr);
    EXPECT_EQ((std::vector<std::string>{"textures 110", "render textures"}), s_ReloadCalls);
    ReloadGraphicsResources(7);
    EXPECT_EQ(2, log.Count("Cannot reload shaders on this platform"));
}

TEST_F(GraphicsHelpers, DrawBuffersWithTheIndexBuffersStride)
{
    GfxDeviceRecorder device;
    GfxBufferDesc desc;
    desc.size = 64;
    desc.target = GfxBufferDesc::kGfxBufferTargetIndex;
    desc.stride = 4;
    GfxBuffer* indices = device.CreateBuffer(desc);
    ASSERT_NE(nullptr, indices);
    device.ClearLines();
    DrawBuffersWithIndexBuffer(device, indices, nullptr, 0, nullptr, 0, nullptr);
    DrawBuffersWithIndexBuffer(device, nullptr, nullptr, 0, nullptr, 0, nullptr);
    ASSERT_EQ(2u, device.GetLines().size());
    EXPECT_NE(std::string::npos, device.GetLines()[0].find(", 4, ")) << device.GetLines()[0];
    EXPECT_NE(std::string::npos, device.GetLines()[1].find("null, 2, ")) << device.GetLines()[1];
    device.DeleteBuffer(indices);
}
