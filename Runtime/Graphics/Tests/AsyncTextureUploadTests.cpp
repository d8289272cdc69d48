// Textures whose pixels live in a stream file, uploaded through the asynchronous upload manager
// on the recorder device: the staging size, the bytes read with and without dropped mips, the
// refused mip change while an upload runs, a load's integration held until its upload finished, deletion deferred past a running upload, the image
// extraction a request for CPU images runs between its read and its upload, a failed
// read, and stream regions that do not fit the file or the texture; and on the real OpenGL ES 3
// device, every GL level of a streamed chain read back against the chain the test wrote.
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "Kits/Crunch/CrunchDecoder.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Graphics/AsyncTextureUpload.h"
#include "Runtime/Graphics/ImageMipmaps.h"
#include "Runtime/Graphics/TextureDecrunchJobs.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/CubemapArrayTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture2DArray.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/PreloadManager/SceneLoading.h"
#include "Runtime/Serialize/AsyncReadManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/TemporaryFolder.h"

using texturetest::LinesOf;
using texturetest::TextureDeviceScope;

namespace
{
constexpr uint32_t kLeadingBytes = 100; // the texture's data does not start the file
constexpr uint64_t kChainBytes = 21844; // 64 x 64 RGBA32 with its 7 mips

// Reads wait here until the test runs them.
std::vector<AsyncReadCommand*>& HeldReads()
{
    static std::vector<AsyncReadCommand*> s_Reads;
    return s_Reads;
}

void HoldRead(AsyncReadCommand* command)
{
    HeldReads().push_back(command);
}

// Lets the manager start its reads, then runs them from the file.
void RunReads(GfxDevice& device)
{
    AsyncUploadBufferSettings settings;
    GetAsyncUploadManager().ProcessUploads(device, 0, settings);
    while (!HeldReads().empty())
    {
        AsyncReadCommand* read = HeldReads().front();
        HeldReads().erase(HeldReads().begin());
        AsyncReadRequestSync(read);
    }
}

// The reads of the tests go through the held list and the read manager.
class StreamReads
{
public:
    StreamReads()
    {
        if (GetAsyncReadManagerPtr() == nullptr)
        {
            CreateAsyncReadManager();
            m_MadeReadManager = true;
        }
        HeldReads().clear();
        GetAsyncUploadManager().SetReadFunction(&HoldRead);
    }
    ~StreamReads()
    {
        GetAsyncUploadManager().SetReadFunction(nullptr);
        if (m_MadeReadManager)
            DestroyAsyncReadManager();
    }

private:
    bool m_MadeReadManager = false;
};

// Level L of the 64 x 64 chain: pixel (x, y) is (4x, 4y, 36L, 255 - L).
std::vector<uint8_t> MakeChain()
{
    std::vector<uint8_t> chain;
    for (int32_t level = 0; level < 7; ++level)
    {
        const int32_t side = 64 >> level;
        for (int32_t y = 0; y < side; ++y)
            for (int32_t x = 0; x < side; ++x)
                chain.insert(chain.end(), {uint8_t(4 * x), uint8_t(4 * y), uint8_t(36 * level), uint8_t(255 - level)});
    }
    return chain;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
    AsyncReadForceCloseFile(path.c_str());
}

// Named after the request so that its tests read AsyncTextureUpload.*.
class AsyncTextureUpload : public testing::Test
{
protected:
    static void SetUpTestSuite() { texturetest::SetUpTextureTestModules(); }

    AsyncTextureUpload()
    {
        m_Pixels = MakeChain();
        m_Path = m_Folder.Path() + "/stream.resS";
        WriteStreamFile(kLeadingBytes + uint32_t(kChainBytes));
    }
    ~AsyncTextureUpload() override { Drain(); }

    // The leading bytes, then the chain, cut to `length` bytes.
    void WriteStreamFile(uint32_t length)
    {
        std::vector<uint8_t> bytes(kLeadingBytes, 0xEE);
        bytes.insert(bytes.end(), m_Pixels.begin(), m_Pixels.end());
        bytes.resize(length, 0);
        WriteFile(m_Path, bytes);
    }

    Texture2D* NewStreamedTexture(uint32_t offset = kLeadingBytes, uint32_t size = uint32_t(kChainBytes))
    {
        Texture2D* texture = m_Textures.Make("Tex");
        EXPECT_TRUE(texture->InitTexture(64, 64, kTexFormatRGBA32, 0, 1, 7));
        texture->GetStreamData().path.assign(m_Path.c_str());
        texture->GetStreamData().offset = offset;
        texture->GetStreamData().size = size;
        return texture;
    }

    void RunReads() { ::RunReads(m_Scope.device); }

    void Drain()
    {
        AsyncUploadBufferSettings settings;
        for (int i = 0; i < 4; ++i)
        {
            RunReads();
            GetAsyncUploadManager().ProcessUploads(m_Scope.device, 10000, settings);
        }
    }

    std::string Digest(uint64_t from, uint64_t to)
    {
        GfxDeviceRecorder probe;
        probe.AddDataDigest("UploadTexture2D", m_Pixels.data() + from, size_t(to - from));
        return probe.GetDataDigests().at(0);
    }

    TextureDeviceScope m_Scope;
    StreamReads m_Reads;
    texturetest::TestTexture2Ds m_Textures;
    TemporaryFolder m_Folder;
    std::string m_Path;
    std::vector<uint8_t> m_Pixels;
};

class AsyncTextureUploadGLES : public texturetest::GLESDeviceTest
{
protected:
    static void SetUpTestSuite() { texturetest::SetUpTextureTestModules(); }
    void TearDown() override
    {
        if (m_Texture != nullptr)
            DestroySingleObject(m_Texture);
        GLESDeviceTest::TearDown();
    }

    StreamReads m_Reads;
    TemporaryFolder m_Folder;
    Texture2D* m_Texture = nullptr;
};
} // namespace

TEST_F(AsyncTextureUpload, TheStagingSizeAddsOnePixelAndRoundsToFour)
{
    const struct
    {
        TextureFormat format;
        uint64_t imageSize;
        int32_t imageCount;
        uint32_t staging;
    } cases[] = {
        {kTexFormatRGBA32, kChainBytes, 1, uint32_t(kChainBytes) + 4},
        {kTexFormatAlpha8, 5, 1, 8},
        {kTexFormatAlpha8, 5, 2, 12},
        {kTexFormatDXT1, 8, 1, 8},
    };
    for (const auto& c : cases)
    {
        AsyncTextureLoadRequest request{};
        request.format = c.format;
        request.imageSize = c.imageSize;
        request.imageCount = c.imageCount;
        uint32_t read = 0, staging = 0, offsetB = 0;
        ASSERT_TRUE(CalculateAsyncTextureLoadSizes(request, read, staging, offsetB));
        EXPECT_EQ(c.staging, staging) << c.format << " " << c.imageSize;
        EXPECT_EQ(c.imageSize * uint64_t(c.imageCount), read);
    }
}

TEST_F(AsyncTextureUpload, ConvertedImagesFollowTheDataInTheStaging)
{
    // A 100 x 60 RGBA32 image (24,000 bytes) scaled to 128 x 64 and padded to 128 x 64 on a
    // device without full non-power-of-two support: the scaled set follows the data and its
    // pixel, the padded set the scaled one and its pixel.
    AsyncTextureLoadRequest request{};
    request.format = kTexFormatRGBA32;
    request.imageSize = 100 * 60 * 4;
    request.imageCount = 1;
    request.flags |= AsyncTextureLoadRequest::kNeedsConversion;
    for (AsyncTextureImageDescription* description : {&request.scaledImage, &request.paddedImage})
    {
        description->width = 128;
        description->height = 64;
        description->format = kTexFormatRGBA32;
        description->imageCount = 1;
        description->imageSize = 128 * 64 * 4;
    }
    uint32_t read = 0, staging = 0, offsetB = 0;
    ASSERT_TRUE(CalculateAsyncTextureLoadSizes(request, read, staging, offsetB));
    EXPECT_EQ(24000u, read);
    EXPECT_EQ(24004u + 32768u + 4u, offsetB);
    EXPECT_EQ(24004u + 32772u + 32772u, staging);
    // Block-compressed data adds no pixel; a scaled set of RGBA32 does, and the total rounds up to 4.
    request.format = kTexFormatDXT1;
    request.imageSize = 100 * 60 / 2;
    request.scaledImage.imageSize = 128 * 64 * 4;
    request.paddedImage.format = kTexFormatDXT1;
    request.paddedImage.imageSize = 128 * 64 / 2 + 2;
    ASSERT_TRUE(CalculateAsyncTextureLoadSizes(request, read, staging, offsetB));
    EXPECT_EQ(3000u, read);
    EXPECT_EQ(3000u + 32768u + 4u, offsetB);
    EXPECT_EQ(3000u + 32772u + 4098u + 2u, staging);
}

TEST_F(AsyncTextureUpload, MipsOfADescriptionFollowTheChain)
{
    AsyncTextureImageDescription description{};
    description.data = m_Pixels.data();
    description.width = description.height = 64;
    description.format = kTexFormatRGBA32;
    description.imageSize = kChainBytes;
    const ImageReference mip2 = GetImageReferenceOfDescription(description, 0, 2);
    EXPECT_EQ(16, mip2.GetWidth());
    EXPECT_EQ(64, mip2.GetRowBytes());
    EXPECT_EQ(m_Pixels.data() + 20480, mip2.GetImageData());
    EXPECT_EQ(1, GetImageReferenceOfDescription(description, 0, 9).GetWidth());
}

TEST_F(AsyncTextureUpload, AFirstLoadUploadsTheStreamedChain)
{
    Texture2D* texture = NewStreamedTexture();
    ASSERT_TRUE(texture->StartAsyncUpload(0, true));
    EXPECT_TRUE(texture->IsUploaded());
    RunReads();
    ASSERT_TRUE(texture->UploadFromStreamData());
    EXPECT_TRUE(texture->IsAsyncUploadDone());
    const std::vector<std::string> uploads = LinesOf(m_Scope.device, "UploadTexture2D");
    ASSERT_EQ(1u, uploads.size());
    EXPECT_NE(std::string::npos, uploads[0].find(", 21844, 64, 64, ")) << uploads[0];
    EXPECT_EQ(std::vector<std::string>{Digest(0, kChainBytes)}, m_Scope.device.GetDataDigests());
}

// What the upload callback of a request for CPU images finds once its read is done: the padded
// image set the extraction job filled from the bytes read.
static std::vector<uint8_t> s_PaddedAtUpload;
static int32_t PeekThenUpload(GfxDevice& device, const AsyncUploadCallbackArgs& args)
{
    const AsyncTextureLoadRequest& request = *static_cast<const AsyncTextureLoadRequest*>(args.userData);
    s_PaddedAtUpload.assign(request.paddedImage.data, request.paddedImage.data + request.paddedImage.imageSize);
    return AsyncTextureUploadCallback(device, args);
}

TEST_F(AsyncTextureUpload, TheReadRunsTheImageExtractionBeforeTheUpload)
{
    AsyncTextureLoadRequest* request = AsyncTextureLoadRequestPool::Acquire();
    request->format = kTexFormatRGBA32;
    request->width = request->height = 64;
    request->packedSettings = uint32_t(kTexDim2D) << 14;
    request->SetMipCount(7);
    request->imageCount = 1;
    request->imageSize = kChainBytes;
    request->flags = AsyncTextureLoadRequest::kNeedsConversion;
    request->paddedImage = {nullptr, kChainBytes, 64, 64, 1, kTexFormatRGBA32, 7};
    request->scaledImage = {nullptr, CalculateImageSizeWithMips(32, 32, kTexFormatRGBA32, 6), 32, 32, 1, kTexFormatRGBA32, 6};
    uint32_t readSize = 0, bufferSize = 0, offsetB = 0;
    ASSERT_TRUE(CalculateAsyncTextureLoadSizes(*request, readSize, bufferSize, offsetB));
    const uint64_t runs = GetExtractImagesJobRunCount();
    s_PaddedAtUpload.clear();
    LogCollector logs(LogCollector::kQuietConsole); // the converted upload itself is not made here
    const AsyncUploadFence fence =
        GetAsyncUploadManager().QueueUpload(m_Path.c_str(), kLeadingBytes, readSize, bufferSize - readSize, &AsyncTextureReadCallback, &PeekThenUpload, request);
    RunReads();
    // With job workers the extraction runs on one of them: the upload follows once it is done.
    AsyncUploadBufferSettings settings;
    GetAsyncUploadManager().WaitForUploads(m_Scope.device, fence, settings);
    EXPECT_EQ(runs + 1, GetExtractImagesJobRunCount());
    EXPECT_EQ(m_Pixels, s_PaddedAtUpload);
}

TEST_F(AsyncTextureUpload, StreamedCubemapsAndVolumesUploadWithOneCallEach)
{
    // 4 x 4 RGBA32 without mips: six faces of 64 bytes; a 4 x 4 x 4 volume of 256 bytes.
    Cubemap* cube = CreateCubemapFromCode(4, MemLabelIdentifier::BaseObject);
    ASSERT_TRUE(cube->InitTexture(4, 4, kTexFormatRGBA32, 0, 6, 1));
    Texture3D* volume = CreateTexture3DFromCode(4, MemLabelIdentifier::BaseObject);
    ASSERT_TRUE(volume->InitTexture(4, 4, 4, kTexFormatRGBA32, false));
    for (Texture* texture : std::initializer_list<Texture*>{cube, volume})
    {
        texture->GetStreamData().path.assign(m_Path.c_str());
        texture->GetStreamData().offset = kLeadingBytes;
        texture->GetStreamData().size = texture == cube ? 384 : 256;
        ASSERT_TRUE(texture->StartAsyncUpload(0, true));
        RunReads();
        ASSERT_TRUE(texture->UploadFromStreamData());
    }
    const std::vector<std::string> cubes = LinesOf(m_Scope.device, "UploadTextureCube");
    ASSERT_EQ(1u, cubes.size());
    EXPECT_NE(std::string::npos, cubes[0].find(", 384, 64, 4, " + std::to_string(kFormatRGBA8_UNorm) + ", 1, 1)")) << cubes[0];
    EXPECT_EQ(kTexWrapClamp, cube->GetSettings().m_WrapU);
    const std::vector<std::string> volumes = LinesOf(m_Scope.device, "UploadTexture3D");
    ASSERT_EQ(1u, volumes.size());
    EXPECT_NE(std::string::npos, volumes[0].find(", 256, 4, 4, 4, " + std::to_string(kFormatRGBA8_UNorm) + ", 1, 0)")) << volumes[0];
    DestroySingleObject(cube);
    DestroySingleObject(volume);
}

TEST_F(AsyncTextureUpload, StreamedArraysUploadWithOneCallEachAndAreSkippedWithoutDeviceSupport)
{
    m_Scope.caps.has2DArrayTextures = true;
    m_Scope.caps.hasCubeArrayTextures = true;
    m_Scope.caps.maxTextureArraySlices = 64;
    // 4 x 4 RGBA32 without mips: two slices of 64 bytes; one cubemap of six 2 x 2 faces of 16.
    Texture2DArray* array = CreateTexture2DArrayFromCode(4, MemLabelIdentifier::BaseObject);
    ASSERT_TRUE(array->InitTexture(4, 4, 2, kTexFormatRGBA32, false));
    CubemapArray* cubes = CreateCubemapArrayFromCode(4, MemLabelIdentifier::BaseObject);
    ASSERT_TRUE(cubes->InitTexture(2, 2, 1, kTexFormatRGBA32, false));
    for (bool supported : {true, false})
    {
        m_Scope.caps.has2DArrayTextures = m_Scope.caps.hasCubeArrayTextures = supported;
        m_Scope.device.ClearLines();
        LogCollector logs(LogCollector::kQuietConsole);
        for (Texture* texture : std::initializer_list<Texture*>{array, cubes})
        {
            texture->GetStreamData().path.assign(m_Path.c_str());
            texture->GetStreamData().offset = kLeadingBytes;
            texture->GetStreamData().size = texture == array ? 128 : 96;
            ASSERT_TRUE(texture->StartAsyncUpload(0, true));
            RunReads();
            ASSERT_TRUE(texture->UploadFromStreamData());
        }
        Drain();
        EXPECT_EQ(std::vector<std::string>{}, logs.Messages());
        const std::vector<std::string> arrays = LinesOf(m_Scope.device, "UploadTexture2DArray");
        const std::vector<std::string> cubeArrays = LinesOf(m_Scope.device, "UploadTextureCubeArray");
        if (!supported)
        {
            EXPECT_TRUE(arrays.empty());
            EXPECT_TRUE(cubeArrays.empty());
            continue;
        }
        ASSERT_EQ(1u, arrays.size());
        EXPECT_NE(std::string::npos, arrays[0].find(", 64, 4, 4, 2, " + std::to_string(kFormatRGBA8_UNorm) + ", 1, 0)")) << arrays[0];
        ASSERT_EQ(1u, cubeArrays.size());
        EXPECT_NE(std::string::npos, cubeArrays[0].find(", 96, 16, 2, 1, " + std::to_string(kFormatRGBA8_UNorm) + ", 1, 0)")) << cubeArrays[0];
        // The bytes after the file's leading ones, as many as each texture holds.
        auto digestOf = [this](const char* name, size_t size) {
            GfxDeviceRecorder probe;
            probe.AddDataDigest(name, m_Pixels.data(), size);
            return probe.GetDataDigests().at(0);
        };
        EXPECT_EQ((std::vector<std::string>{digestOf("UploadTexture2DArray", 128), digestOf("UploadTextureCubeArray", 96)}), m_Scope.device.GetDataDigests());
    }
    DestroySingleObject(array);
    DestroySingleObject(cubes);
}

TEST_F(AsyncTextureUpload, DroppedMipsAreNotRead)
{
    Texture2D* texture = NewStreamedTexture();
    ASSERT_TRUE(texture->StartAsyncUpload(2, true));
    RunReads();
    ASSERT_TRUE(texture->UploadFromStreamData());
    // 64^2 x 4 + 32^2 x 4 = 20,480 bytes left in the file: a 16 x 16 chain of 5 mips.
    const std::vector<std::string> uploads = LinesOf(m_Scope.device, "UploadTexture2D");
    ASSERT_EQ(1u, uploads.size());
    const std::string rest = std::to_string(kChainBytes - 20480);
    EXPECT_NE(std::string::npos, uploads[0].find(", " + rest + ", 16, 16, " + std::to_string(kFormatRGBA8_UNorm) + ", 5, ")) << uploads[0];
    EXPECT_EQ(std::vector<std::string>{Digest(20480, kChainBytes)}, m_Scope.device.GetDataDigests());
}

TEST_F(AsyncTextureUpload, ACrunchedTextureWithDroppedMipsReadsItsWholeContainer)
{
    // A 64 x 64 DXT1 container of 7 levels, level L filled with L + 1.
    const CrunchTextureInfo info = {sizeof(CrunchTextureInfo), 64, 64, 7, 1, 8, 1, 0, 0, 1};
    std::vector<std::vector<uint8_t>> levels;
    std::vector<uint8_t> expected;
    for (uint32_t level = 0; level < 7; ++level)
    {
        const uint32_t blocks = (std::max(64u >> level, 1u) + 3) / 4;
        levels.push_back(std::vector<uint8_t>(size_t(blocks) * blocks * 8, uint8_t(level + 1)));
        if (level >= 2)
            expected.insert(expected.end(), levels.back().begin(), levels.back().end());
    }
    const std::vector<uint8_t> container = CrunchWriteContainer(info, levels);
    std::vector<uint8_t> file(kLeadingBytes, 0xEE);
    file.insert(file.end(), container.begin(), container.end());
    WriteFile(m_Path, file);

    Texture2D* texture = m_Textures.Make("Tex");
    ASSERT_TRUE(texture->InitTexture(64, 64, kTexFormatDXT1_Crunch, Texture2D::kMipmapsRequested, 1, 7));
    texture->SetIsReadable(false);
    texture->GetStreamData().path.assign(m_Path.c_str());
    texture->GetStreamData().offset = kLeadingBytes;
    texture->GetStreamData().size = container.size();
    ASSERT_TRUE(texture->StartAsyncUpload(2, true));
    AsyncUploadBufferSettings settings;
    GetAsyncUploadManager().ProcessUploads(m_Scope.device, 0, settings);
    // No file bytes are skipped: the read covers the whole container.
    ASSERT_EQ(1u, HeldReads().size());
    EXPECT_EQ(uint64_t(kLeadingBytes), HeldReads()[0]->offset);
    EXPECT_EQ(uint64_t(container.size()), HeldReads()[0]->size);
    RunReads();
    ASSERT_TRUE(texture->UploadFromStreamData());
    // Unpacked from mip 2: a 16 x 16 DXT1 chain of 5 mips (128 + 32 + 3 x 8 bytes).
    const std::vector<std::string> uploads = LinesOf(m_Scope.device, "UploadTexture2D");
    ASSERT_EQ(1u, uploads.size());
    EXPECT_NE(std::string::npos, uploads[0].find(", 184, 16, 16, " + std::to_string(kFormatRGBA_DXT1_UNorm) + ", 5, ")) << uploads[0];
    GfxDeviceRecorder probe;
    probe.AddDataDigest("UploadTexture2D", expected.data(), expected.size());
    EXPECT_EQ(probe.GetDataDigests(), m_Scope.device.GetDataDigests());
}

TEST_F(AsyncTextureUpload, AMipChangeWaitsForTheRunningUpload)
{
    Texture2D* texture = NewStreamedTexture();
    ASSERT_TRUE(texture->StartAsyncUpload(0, true));
    EXPECT_FALSE(StartAsyncUploadAtMip(*texture, 1));
    RunReads();
    ASSERT_TRUE(texture->UploadFromStreamData());
    ASSERT_TRUE(StartAsyncUploadAtMip(*texture, 1));
    EXPECT_FALSE(texture->IsAsyncUploadDone());
    Drain();
    EXPECT_TRUE(texture->IsAsyncUploadDone());
    const std::vector<std::string> uploads = LinesOf(m_Scope.device, "UploadTexture2D");
    ASSERT_EQ(2u, uploads.size());
    EXPECT_NE(std::string::npos, uploads[1].find(", 32, 32, ")) << uploads[1];
}

TEST_F(AsyncTextureUpload, ALoadIntegratesAStreamedTextureOnlyOnceItsUploadFinished)
{
    Texture2D* streamed = NewStreamedTexture();
    Texture2D* plain = m_Textures.Make("Plain");
    ASSERT_TRUE(plain->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, 1));
    ASSERT_TRUE(streamed->StartAsyncUpload(0, true));
    const AsyncUploadFence pending = QueryPendingAsyncUpload(streamed);
    EXPECT_EQ(streamed->GetAsyncUploadFence().command, pending.command);
    EXPECT_EQ(streamed->GetAsyncUploadFence().version, pending.version);
    EXPECT_FALSE(QueryPendingAsyncUpload(plain).IsValid());
    EXPECT_FALSE(QueryPendingAsyncUpload(nullptr).IsValid());

    // Integration takes the persistent manager's integration lock.
    struct PersistentManagerForLoads
    {
        const bool made = GetPersistentManagerPtr() == nullptr;
        PersistentManagerForLoads()
        {
            if (made)
                CreatePersistentManager();
        }
        ~PersistentManagerForLoads()
        {
            if (made)
                DestroyPersistentManager();
        }
    } persistentManager;
    LoadOperation withoutUpload(MemLabelIdentifier::Default);
    LoadOperation::ClassifyLoadedObject(plain, &withoutUpload);
    EXPECT_TRUE(withoutUpload.IntegrateLoadedObjects(1000));

    LoadOperation withUpload(MemLabelIdentifier::Default);
    LoadOperation::ClassifyLoadedObject(plain, &withUpload);
    LoadOperation::ClassifyLoadedObject(streamed, &withUpload);
    EXPECT_FALSE(withUpload.IntegrateLoadedObjects(1000)) << "the read has not run";
    AsyncUploadBufferSettings settings;
    GetAsyncUploadManager().ProcessUploads(m_Scope.device, 0, settings);
    EXPECT_FALSE(withUpload.IntegrateLoadedObjects(1000)) << "read slots taken, bytes not read";
    Drain();
    ASSERT_TRUE(streamed->IsAsyncUploadDone());
    EXPECT_TRUE(withUpload.IntegrateLoadedObjects(1000));
}

TEST_F(AsyncTextureUpload, DestroyingDuringTheUploadDeletesAfterIt)
{
    Texture2D* texture = NewStreamedTexture();
    ASSERT_TRUE(texture->StartAsyncUpload(0, true));
    m_Textures.Forget(texture);
    DestroySingleObject(texture);
    Drain();
    const std::vector<std::string> calls = m_Scope.device.GetCallNames();
    const auto upload = std::find(calls.begin(), calls.end(), "UploadTexture2D");
    ASSERT_NE(calls.end(), upload);
    // The upload deletes the old texture before it creates one; one more delete follows it.
    EXPECT_EQ(1, std::count(upload, calls.end(), "DeleteTexture"));
}

TEST_F(AsyncTextureUpload, AFailedReadLeavesNoDeviceTexture)
{
    Texture2D* texture = NewStreamedTexture();
    ASSERT_TRUE(texture->StartAsyncUpload(0, true));
    // The file shrinks before the read.
    WriteStreamFile(kLeadingBytes + 10);
    LogCollector log(LogCollector::kQuietConsole);
    RunReads();
    EXPECT_FALSE(texture->UploadFromStreamData());
    EXPECT_FALSE(texture->IsUploaded());
    EXPECT_TRUE(LinesOf(m_Scope.device, "UploadTexture2D").empty());
    const std::vector<std::string> messages = log.Messages();
    const std::string failed = "async texture load: failed to load Tex from " + m_Path + "\n";
    EXPECT_NE(messages.end(), std::find(messages.begin(), messages.end(), failed)) << testing::PrintToString(messages);
}

TEST_F(AsyncTextureUpload, RegionsThatDoNotFitAreRefusedBeforeQueueing)
{
    const struct
    {
        uint32_t offset;
        uint32_t size;
        const char* what;
    } cases[] = {
        {kLeadingBytes + 1, uint32_t(kChainBytes), "past the end of the file"},
        {kLeadingBytes, uint32_t(kChainBytes) - 4, "smaller than the image"},
        {0xFFFFFF00u, uint32_t(kChainBytes), "offset near the top of the range"},
    };
    for (const auto& c : cases)
    {
        Texture2D* texture = NewStreamedTexture(c.offset, c.size);
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_FALSE(texture->StartAsyncUpload(0, true)) << c.what;
        EXPECT_EQ(std::vector<std::string>{"async texture load: failed to load Tex from " + m_Path + "\n"}, log.Messages()) << c.what;
        EXPECT_TRUE(texture->IsAsyncUploadDone()) << c.what;
        EXPECT_FALSE(texture->IsUploaded()) << c.what;
    }
}

TEST_F(AsyncTextureUploadGLES, EveryLevelOfTheStreamedChainReadsBack)
{
    const std::vector<uint8_t> chain = MakeChain();
    const std::string path = m_Folder.Path() + "/stream.resS";
    WriteFile(path, chain);
    for (const int32_t dropped : {0, 2})
    {
        if (m_Texture != nullptr)
            DestroySingleObject(m_Texture);
        m_Texture = ::CreateTexture2DFromCode(0, MemLabelIdentifier::Texture);
        ASSERT_TRUE(m_Texture->InitTexture(64, 64, kTexFormatRGBA32, 0, 1, 7));
        m_Texture->SetIsReadable(false);
        m_Texture->GetStreamData().path.assign(path.c_str());
        m_Texture->GetStreamData().size = uint32_t(chain.size());
        ASSERT_TRUE(m_Texture->StartAsyncUpload(dropped, true));
        RunReads(*m_Device);
        ASSERT_TRUE(m_Texture->UploadFromStreamData());
        const TextureRecordGLES* record = GetGLTextureRecord(m_Texture->GetTextureID());
        ASSERT_NE(nullptr, record);
        for (int32_t level = 0; level + dropped < 7; ++level)
        {
            const int32_t source = level + dropped;
            const int32_t side = 64 >> source;
            const std::vector<uint8_t> pixels = ReadLevel(record->name, level, side, side);
            ASSERT_EQ(size_t(side) * side * 4, pixels.size()) << dropped << " " << level;
            for (int32_t y = 0; y < side; ++y)
                for (int32_t x = 0; x < side; ++x)
                {
                    const uint8_t* p = &pixels[(size_t(y) * side + x) * 4];
                    const uint8_t expected[4] = {uint8_t(4 * x), uint8_t(4 * y), uint8_t(36 * source), uint8_t(255 - source)};
                    ASSERT_EQ(0, memcmp(expected, p, 4)) << "dropped " << dropped << " level " << level << " at " << x << ", " << y;
                }
        }
    }
}

TEST_F(AsyncTextureUploadGLES, AReadableStreamedTextureKeepsThePixelsItsReadExtracted)
{
    const std::vector<uint8_t> chain = MakeChain();
    const std::string path = m_Folder.Path() + "/stream.resS";
    WriteFile(path, chain);
    m_Texture = ::CreateTexture2DFromCode(0, MemLabelIdentifier::Texture);
    ASSERT_TRUE(m_Texture->InitTexture(64, 64, kTexFormatRGBA32, 0, 1, 7));
    m_Texture->GetStreamData().path.assign(path.c_str());
    m_Texture->GetStreamData().size = uint32_t(chain.size());
    // A first load while not readable drops the CPU block; read again once readable, the mip
    // limit notwithstanding, the whole chain comes back into a new block and to the device.
    m_Texture->SetIsReadable(false);
    ASSERT_TRUE(m_Texture->StartAsyncUpload(0, true));
    RunReads(*m_Device);
    ASSERT_TRUE(m_Texture->UploadFromStreamData());
    ASSERT_EQ(nullptr, m_Texture->GetImageData());
    m_Texture->SetIsReadable(true);
    const uint64_t runs = GetExtractImagesJobRunCount();
    ASSERT_TRUE(m_Texture->StartAsyncUpload(2, true));
    RunReads(*m_Device);
    ASSERT_TRUE(m_Texture->UploadFromStreamData());
    EXPECT_EQ(runs + 1, GetExtractImagesJobRunCount());
    const SharedTextureData* data = m_Texture->GetImageData();
    ASSERT_NE(nullptr, data);
    ASSERT_EQ(7, data->GetMipCount());
    const TextureRecordGLES* record = GetGLTextureRecord(m_Texture->GetTextureID());
    ASSERT_NE(nullptr, record);
    for (int32_t level = 0; level < 7; ++level)
    {
        const int32_t side = 64 >> level;
        const uint8_t* cpu = data->GetImageData(0, level);
        ASSERT_NE(nullptr, cpu);
        const std::vector<uint8_t> gpu = ReadLevel(record->name, level, side, side);
        ASSERT_EQ(size_t(side) * side * 4, gpu.size()) << level;
        for (int32_t y = 0; y < side; ++y)
            for (int32_t x = 0; x < side; ++x)
            {
                const uint8_t expected[4] = {uint8_t(4 * x), uint8_t(4 * y), uint8_t(36 * level), uint8_t(255 - level)};
                const size_t at = (size_t(y) * side + x) * 4;
                ASSERT_EQ(0, memcmp(expected, cpu + at, 4)) << "CPU level " << level << " at " << x << ", " << y;
                ASSERT_EQ(0, memcmp(expected, &gpu[at], 4)) << "device level " << level << " at " << x << ", " << y;
            }
    }
}
