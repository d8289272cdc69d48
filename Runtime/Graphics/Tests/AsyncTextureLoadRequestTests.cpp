// The request pool and the buffer sizes of asynchronous texture loads: one pixel of room for
// uncompressed formats, none for block-compressed ones, rounding to four, the two image sets of a
// converted texture, room for a reduced cubemap, refusal of sizes beyond 32 bits, and a pool that
// grows past its 32 records.
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Graphics/AsyncTextureLoadRequest.h"
#include "Runtime/Graphics/ImageMipmaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"

namespace
{
AsyncTextureLoadRequest Request(TextureFormat format, uint64_t imageSize, int32_t imageCount = 1)
{
    AsyncTextureLoadRequest request{};
    request.format = format;
    request.imageSize = imageSize;
    request.imageCount = imageCount;
    return request;
}
} // namespace

TEST(AsyncTextureRequests, SizesPadUncompressedImagesByOnePixelAndRoundToFour)
{
    const struct
    {
        TextureFormat format;
        uint64_t imageSize;
        uint32_t read;
        uint32_t buffer;
    } cases[] = {
        {kTexFormatRGBA32, 64, 64, 68}, // 4 x 4, four bytes a pixel
        {kTexFormatDXT1, 8, 8, 8},      // one 4 x 4 block, no room added
        {kTexFormatAlpha8, 9, 9, 12},   // 3 x 3: one pixel, then rounding
    };
    for (const auto& c : cases)
    {
        uint32_t read = 0, buffer = 0, offsetB = 0;
        ASSERT_TRUE(CalculateAsyncTextureLoadSizes(Request(c.format, c.imageSize), read, buffer, offsetB));
        EXPECT_EQ(c.read, read) << c.format;
        EXPECT_EQ(c.buffer, buffer) << c.format;
        EXPECT_EQ(0u, offsetB);
    }
}

TEST(AsyncTextureRequests, TwoImageSetsFollowTheImageEachWithItsOwnPixelOfRoom)
{
    AsyncTextureLoadRequest request = Request(kTexFormatAlpha8, 9, 2);
    request.flags = AsyncTextureLoadRequest::kNeedsConversion;
    request.scaledImage.imageSize = 16;
    request.scaledImage.imageCount = 2;
    request.scaledImage.format = kTexFormatRGBA32;
    request.paddedImage.imageSize = 5;
    request.paddedImage.imageCount = 1;
    request.paddedImage.format = kTexFormatAlpha8;
    uint32_t read = 0, buffer = 0, offsetB = 0;
    ASSERT_TRUE(CalculateAsyncTextureLoadSizes(request, read, buffer, offsetB));
    // A at 18 + 1 = 19; B at 19 + 32 + 4 = 55; 55 + 5 + 1 = 61, rounded 64.
    EXPECT_EQ(18u, read);
    EXPECT_EQ(55u, offsetB);
    EXPECT_EQ(64u, buffer);
}

TEST(AsyncTextureRequests, ACubemapWithAMipLimitGetsRoomForSixReducedFaces)
{
    AsyncTextureLoadRequest request = Request(kTexFormatRGBA32, 6 * 64 * 64 * 4);
    request.width = 64;
    request.height = 64;
    request.packedSettings = 7u | (uint32_t(kTexDimCUBE) << 14); // seven mips, a cubemap
    request.mipsDropped = 1;
    uint32_t read = 0, buffer = 0, offsetB = 0;
    ASSERT_TRUE(CalculateAsyncTextureLoadSizes(request, read, buffer, offsetB));
    const uint64_t reducedFace = CalculateImageSizeWithFullMipChain(32, 32, kTexFormatRGBA32);
    EXPECT_EQ(uint64_t(read) + 4 + 6 * reducedFace, uint64_t(buffer));
}

TEST(AsyncTextureRequests, SizesBeyondThirtyTwoBitsAreRefused)
{
    const AsyncTextureLoadRequest cases[] = {
        Request(kTexFormatRGBA32, uint64_t(UINT32_MAX) + 1),
        Request(kTexFormatRGBA32, 1u << 30, 4),
        Request(kTexFormatRGBA32, UINT32_MAX - 2),
        Request(kTexFormatRGBA32, 8, -1),
    };
    for (const AsyncTextureLoadRequest& request : cases)
    {
        uint32_t read = 7, buffer = 7, offsetB = 7;
        EXPECT_FALSE(CalculateAsyncTextureLoadSizes(request, read, buffer, offsetB)) << request.imageSize << " x " << request.imageCount;
        EXPECT_EQ(7u, buffer) << "nothing is written";
    }
}

TEST(AsyncTextureRequests, TheThirtyThirdRequestInFlightIsAllocatedAndStaysPooled)
{
    const int32_t before = AsyncTextureLoadRequestPool::GetAllocatedCount();
    ASSERT_GE(before, AsyncTextureLoadRequestPool::kInitialCount) << "made at start-up";
    std::vector<AsyncTextureLoadRequest*> taken;
    for (int32_t i = 0; i < before + 1; ++i)
    {
        taken.push_back(AsyncTextureLoadRequestPool::Acquire());
        EXPECT_TRUE(taken.back()->path.empty());
        EXPECT_EQ(nullptr, taken.back()->textureToNotify);
        EXPECT_EQ(0, taken.back()->uploadState);
        taken.back()->path.assign("used");
        taken.back()->uploadState = 3;
    }
    EXPECT_EQ(before + 1, AsyncTextureLoadRequestPool::GetAllocatedCount());
    for (AsyncTextureLoadRequest* request : taken)
        AsyncTextureLoadRequestPool::Release(request);
    // All of them come back without a new allocation, reset.
    for (size_t i = 0; i < taken.size(); ++i)
    {
        taken[i] = AsyncTextureLoadRequestPool::Acquire();
        EXPECT_TRUE(taken[i]->path.empty());
        EXPECT_EQ(0, taken[i]->uploadState);
    }
    EXPECT_EQ(before + 1, AsyncTextureLoadRequestPool::GetAllocatedCount());
    for (AsyncTextureLoadRequest* request : taken)
        AsyncTextureLoadRequestPool::Release(request);
}
