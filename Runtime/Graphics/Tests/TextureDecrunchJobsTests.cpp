// The post-read jobs of texture load requests on hand-made requests: the mips a decrunch skips,
// crunched data unpacked (or refused, keeping what was read), a cubemap cut down to its mip
// limit in the room after the read data, CPU images extracted with edge repetition, the job
// chosen per request, and the record pools filled at start-up.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Kits/Crunch/CrunchDecoder.h"
#include "Runtime/Graphics/AsyncTextureLoadRequest.h"
#include "Runtime/Graphics/AsyncTextureUpload.h"
#include "Runtime/Graphics/ImageMipmaps.h"
#include "Runtime/Graphics/TextureDecrunchJobs.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
using Bytes = std::vector<uint8_t>;

// A request as a texture fills it: mip count and dimension in the settings word.
AsyncTextureLoadRequest JobRequest(TextureFormat format, int32_t width, int32_t height, int32_t mipCount, int32_t dimension)
{
    AsyncTextureLoadRequest request{};
    request.format = format;
    request.width = request.dataWidth = width;
    request.height = request.dataHeight = height;
    request.imageCount = 1;
    request.packedSettings = uint32_t(dimension & 0xF) << 14;
    request.SetMipCount(mipCount);
    return request;
}

uint8_t FacePattern(int32_t face, uint64_t i) { return uint8_t(face * 31 + i * 7); }
} // namespace

TEST(DecrunchJobs, MipsToSkipFollowTheLimitTheMinimumSideAndTheDeviceMaximum)
{
    const struct
    {
        int32_t limit, width, height, mips;
        bool honourMaximum;
        uint32_t maxTexture;
        int32_t expected;
    } cases[] = {
        {2, 256, 256, 9, false, 4096, 2}, // 64 x 64, 7 mips left
        {3, 32, 32, 6, false, 4096, 2},   // 32 >> 3 = 4 < 8 lowers it once
        {0, 512, 512, 10, false, 128, 2}, // raised until 128
        {3, 256, 256, 9, true, 4096, 2},  // an honoured maximum: one less
        {6, 256, 256, 3, false, 4096, 2}, // at most the last mip
        {0, 512, 512, 2, false, 16, 1},   // the device maximum never skips past the last mip
    };
    const uint32_t maxTextureSize = GetGraphicsCaps().maxTextureSize;
    for (const auto& c : cases)
    {
        GetGraphicsCaps().maxTextureSize = c.maxTexture;
        EXPECT_EQ(c.expected, CalculateMipSkipForLimit(c.limit, c.mips, c.width, c.height, c.honourMaximum))
            << c.limit << " " << c.width << "x" << c.height << " mips " << c.mips;
    }
    GetGraphicsCaps().maxTextureSize = maxTextureSize;
}

TEST(DecrunchJobs, DecrunchTakesTheUnpackedMipsAndShrinksTheRequest)
{
    // 16 x 16 DXT1 (code 0, 8 bytes a block), five levels, level l filled with l + 1.
    const CrunchTextureInfo info = {sizeof(CrunchTextureInfo), 16, 16, 5, 1, 8, 1, 0, 0, 1};
    std::vector<Bytes> levels;
    for (uint32_t level = 0; level < 5; ++level)
    {
        const uint32_t blocks = (std::max(16u >> level, 1u) + 3) / 4;
        levels.push_back(Bytes(size_t(blocks) * blocks * 8, uint8_t(level + 1)));
    }
    Bytes container = CrunchWriteContainer(info, levels);
    AsyncTextureLoadRequest request = JobRequest(kTexFormatDXT1_Crunch, 16, 16, 5, kTexDim2D);
    request.data = container.data();
    request.imageSize = container.size();
    request.mipsDropped = 1; // 16 >> 1 = 8: one mip goes
    DecrunchJob(&request);
    ASSERT_NE(nullptr, request.decompressedData);
    EXPECT_EQ(kTexFormatDXT1, request.format);
    EXPECT_EQ(8, request.width);
    EXPECT_EQ(8, request.height);
    EXPECT_EQ(8, request.dataWidth);
    EXPECT_EQ(4, request.GetMipCount());
    EXPECT_EQ(1, request.mipsDropped); // now the mips dropped from the data
    // 8 x 8, 4 x 4, 2 x 2 and 1 x 1: 4 + 1 + 1 + 1 blocks of levels 1 to 4.
    ASSERT_EQ(uint64_t(7 * 8), request.imageSize);
    const Bytes expected = [] {
        Bytes bytes(32, 2);
        for (uint8_t level = 3; level <= 5; ++level)
            bytes.insert(bytes.end(), 8, level);
        return bytes;
    }();
    EXPECT_EQ(expected, Bytes(request.decompressedData, request.decompressedData + request.imageSize));
    KESTU_FREE(MemLabelIdentifier::TempBackgroundJobAlloc, request.decompressedData);
}

TEST(DecrunchJobs, UndecodableDataKeepsWhatWasReadWithTheError)
{
    Bytes read(64, 0xAB);
    for (int32_t mips : {1, 0})
    {
        SCOPED_TRACE(mips);
        AsyncTextureLoadRequest request = JobRequest(kTexFormatETC_RGB_Crunch, 8, 8, mips, kTexDim2D);
        request.data = read.data();
        request.imageSize = read.size();
        LogCollector logs(LogCollector::kQuietConsole);
        DecrunchJob(&request);
        ASSERT_FALSE(logs.Messages().empty());
        EXPECT_EQ("DoDeCruncherJob failed.", logs.Messages().back());
        EXPECT_EQ(nullptr, request.decompressedData);
        EXPECT_EQ(read.data(), request.data);
        EXPECT_EQ(uint64_t(64), request.imageSize);
        EXPECT_EQ(8, request.width);
        EXPECT_EQ(kTexFormatETC_RGB_Crunch, request.format);
    }
}

TEST(DecrunchJobs, CubemapMipLimitKeepsTheLastBytesOfEachFaceAfterTheReadData)
{
    // Six 32 x 32 RGBA32 faces with their full chains, read into a buffer laid out for the limit.
    AsyncTextureLoadRequest request = JobRequest(kTexFormatRGBA32, 32, 32, 6, kTexDimCUBE);
    request.faceSize = CalculateImageSizeWithFullMipChain(32, 32, kTexFormatRGBA32);
    request.imageSize = 6 * request.faceSize;
    request.fileSize = uint32_t(request.imageSize);
    request.mipsDropped = 1;
    uint32_t readSize = 0, bufferSize = 0, offsetB = 0;
    ASSERT_TRUE(CalculateAsyncTextureLoadSizes(request, readSize, bufferSize, offsetB));
    Bytes staging(bufferSize, 0);
    for (int32_t face = 0; face < 6; ++face)
        for (uint64_t i = 0; i < request.faceSize; ++i)
            staging[face * request.faceSize + i] = FacePattern(face, i);
    request.data = staging.data();
    request.stagingSize = bufferSize;
    const uint64_t faceSize = request.faceSize;
    const uint64_t n = CalculateImageSizeWithFullMipChain(16, 16, kTexFormatRGBA32);

    CubemapMipLimitJob(&request);
    EXPECT_EQ(16, request.width);
    EXPECT_EQ(16, request.height);
    EXPECT_EQ(5, request.GetMipCount());
    EXPECT_EQ(6 * n, request.imageSize);
    EXPECT_EQ(n, request.faceSize);
    ASSERT_EQ(staging.data() + readSize + 4, request.data); // after the read bytes and their pixel of room
    for (int32_t face = 0; face < 6; ++face)
        for (uint64_t j = 0; j < n; ++j)
            ASSERT_EQ(FacePattern(face, faceSize - n + j), request.data[face * n + j]) << face << " " << j;

    // Faces smaller than the reduced chain (a damaged file) leave the request alone.
    AsyncTextureLoadRequest damaged = JobRequest(kTexFormatRGBA32, 32, 32, 6, kTexDimCUBE);
    damaged.faceSize = n - 1;
    damaged.imageSize = 6 * damaged.faceSize;
    damaged.fileSize = uint32_t(damaged.imageSize);
    damaged.mipsDropped = 1;
    damaged.data = staging.data();
    damaged.stagingSize = bufferSize;
    LogCollector logs(LogCollector::kQuietConsole);
    CubemapMipLimitJob(&damaged);
    EXPECT_FALSE(logs.Messages().empty());
    EXPECT_EQ(staging.data(), damaged.data);
    EXPECT_EQ(32, damaged.width);
    EXPECT_EQ(6, damaged.GetMipCount());
}

TEST(DecrunchJobs, ExtractImagesRepeatsTheLastPixelAndRowIntoAWiderPaddedImage)
{
    // A 2 x 2 RGBA32 source (rows from the bottom), extracted into a 4 x 3 padded image and a
    // 2 x 2 scaled one.
    const uint8_t source[16] = {10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33, 40, 41, 42, 43};
    Bytes padded(4 * 3 * 4 + 4, 0), scaled(2 * 2 * 4 + 4, 0);
    AsyncTextureLoadRequest request = JobRequest(kTexFormatRGBA32, 2, 2, 1, kTexDim2D);
    request.flags = AsyncTextureLoadRequest::kNeedsConversion;
    request.data = const_cast<uint8_t*>(source);
    request.imageSize = sizeof(source);
    request.paddedImage = {padded.data(), 48, 4, 3, 1, kTexFormatRGBA32, 1};
    request.scaledImage = {scaled.data(), 16, 2, 2, 1, kTexFormatRGBA32, 1};
    ASSERT_EQ(kTextureLoadExtractImages, ChooseTextureLoadJob(request));
    const uint64_t runs = GetExtractImagesJobRunCount();
    ExtractImagesJob(&request);
    EXPECT_EQ(runs + 1, GetExtractImagesJobRunCount());
    auto pixel = [&](int32_t x, int32_t y) { return padded[size_t(4 * (y * 4 + x))]; };
    const uint8_t expected[3][4] = {{10, 20, 20, 20}, {30, 40, 40, 40}, {30, 40, 40, 40}};
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(expected[y][x], pixel(x, y)) << x << "," << y;
    EXPECT_EQ(Bytes(source, source + 16), Bytes(scaled.begin(), scaled.begin() + 16));

    // A lightmap of format 6 keeps no scaled image.
    std::fill(scaled.begin(), scaled.end(), 0);
    request.packedSettings |= 6u << 18;
    ExtractImagesJob(&request);
    EXPECT_EQ(Bytes(scaled.size(), 0), scaled);

    // Crunched data that cannot be unpacked fails the extraction.
    AsyncTextureLoadRequest crunched = request;
    crunched.format = kTexFormatDXT5_Crunch;
    std::fill(padded.begin(), padded.end(), 0);
    LogCollector logs(LogCollector::kQuietConsole);
    ExtractImagesJob(&crunched);
    ASSERT_FALSE(logs.Messages().empty());
    EXPECT_EQ("Decrunching failed.", logs.Messages().back());
    EXPECT_EQ(Bytes(padded.size(), 0), padded);
}

TEST(DecrunchJobs, EachRequestGetsItsJobAndTheJobRunsBeforeTheHandleCompletes)
{
    AsyncTextureLoadRequest plain = JobRequest(kTexFormatRGBA32, 4, 4, 1, kTexDim2D);
    AsyncTextureLoadRequest crunched = JobRequest(kTexFormatDXT1_Crunch, 4, 4, 1, kTexDim2D);
    AsyncTextureLoadRequest cube = JobRequest(kTexFormatRGBA32, 4, 4, 3, kTexDimCUBE);
    cube.mipsDropped = 1;
    AsyncTextureLoadRequest cubeWithoutLimit = JobRequest(kTexFormatRGBA32, 4, 4, 3, kTexDimCUBE);
    EXPECT_EQ(kTextureLoadNoJob, ChooseTextureLoadJob(plain));
    EXPECT_EQ(kTextureLoadDecrunch, ChooseTextureLoadJob(crunched));
    EXPECT_EQ(kTextureLoadCubemapMipLimit, ChooseTextureLoadJob(cube));
    EXPECT_EQ(kTextureLoadNoJob, ChooseTextureLoadJob(cubeWithoutLimit));

    int32_t runs = 0;
    JobGroupHandle handle;
    RunJobOrInline(handle, [](void* data) { ++*static_cast<int32_t*>(data); }, &runs);
    SyncJobGroupHandle(handle);
    EXPECT_EQ(1, runs);
}

TEST(DecrunchJobs, StartUpFillsBothRecordPools)
{
    EXPECT_GE(AsyncTextureLoadRequestPool::GetAllocatedCount(), AsyncTextureLoadRequestPool::kInitialCount);
    EXPECT_GE(GetAllocatedTextureDeletionRecordCount(), kTextureDeletionRecordPoolSize);
}
