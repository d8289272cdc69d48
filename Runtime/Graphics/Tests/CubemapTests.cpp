// Cubemaps on the recorder device: the face checks of the set-up, the one cube upload with its
// clamp and CPU copy, the per-face mip rebuild, the streamed request and the stored form read
// from bytes laid out field by field.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Kits/Crunch/CrunchDecoder.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/AsyncTextureUpload.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/ImageMipmaps.h"
#include "Runtime/Graphics/Tests/StoredTextureLayout.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Testing/LogCollector.h"

using texturetest::LinesOf;

// The fixture carries the class's name, so that the suite is "Cubemap"; inside, the engine's
// class is ::Cubemap.
namespace cubemaptest
{
class Cubemap : public testing::Test
{
protected:
    static void SetUpTestSuite() { texturetest::SetUpTextureTestModules(); }
    void TearDown() override
    {
        for (::Cubemap* cubemap : m_Cubemaps)
            DestroySingleObject(cubemap);
    }
    ::Cubemap* NewCubemap(const char* name = "Cube")
    {
        ::Cubemap* cubemap = CreateCubemapFromCode(4, MemLabelIdentifier::BaseObject);
        cubemap->SetName(name);
        m_Cubemaps.push_back(cubemap);
        return cubemap;
    }
    std::vector<std::string> CubeUploads() const { return LinesOf(m_Scope.device, "UploadTextureCube"); }

    texturetest::TextureDeviceScope m_Scope;
    std::vector<::Cubemap*> m_Cubemaps;
};

TEST_F(Cubemap, FacesMustBeSquareAndPowerOfTwoUnlessTheDeviceAllowsOtherwise)
{
    struct Case
    {
        int32_t width, height, npotSupport, mipCount;
        const char* error;
    };
    const Case cases[] = {
        {64, 32, 2, -1, "Cubemap faces must be square"},
        {48, 48, 2, 6, nullptr},
        {48, 48, 1, -1, nullptr},
        {48, 48, 1, 0, nullptr},
        {48, 48, 1, 1, nullptr},
        {48, 48, 1, 2, "NPOT Cubemaps are not supported"},
        {48, 48, 0, 1, "NPOT Cubemaps are not supported"},
        {64, 64, 0, 7, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " npot " + std::to_string(c.npotSupport) + " mips " + std::to_string(c.mipCount));
        m_Scope.caps.npotSupport = c.npotSupport;
        ::Cubemap* cube = NewCubemap();
        LogCollector logs(LogCollector::kQuietConsole);
        EXPECT_EQ(c.error == nullptr, cube->InitTexture(c.width, c.height, kTexFormatRGBA32, 0, 1, c.mipCount));
        EXPECT_EQ(c.error != nullptr ? std::vector<std::string>{c.error} : std::vector<std::string>{}, logs.Messages());
        if (c.error == nullptr)
            EXPECT_EQ(::Cubemap::kFaceCount, cube->GetImageData()->GetImageCount()); // whatever the image count asked
        else
            EXPECT_EQ(nullptr, cube->GetImageData());
        EXPECT_EQ(::Cubemap::kFaceCount, cube->GetDepthOrSliceCount());
        EXPECT_EQ(kTexDimCUBE, cube->GetDimension());
    }
}

TEST_F(Cubemap, AnUploadHandsAllSixFacesOverOnceAndClampsEveryAxis)
{
    ::Cubemap* cube = NewCubemap();
    ASSERT_TRUE(cube->InitTexture(4, 4, kTexFormatRGBA32, Texture2D::kMipmapsRequested, 6, -1));
    TextureSettings& settings = cube->GetSettings();
    settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = kTexWrapRepeat;
    const SharedTextureData* data = cube->GetImageData();
    const std::string block = m_Scope.device.HandleOf(data->GetData(), 'P');
    const int32_t faceSize = int32_t(data->GetImageSize());
    EXPECT_EQ(4 * 4 * 4 + 2 * 2 * 4 + 4, faceSize);
    cube->UploadTexture();
    const std::vector<std::string> uploads = CubeUploads();
    ASSERT_EQ(1u, uploads.size());
    const std::string expected = "UploadTextureCube(" + std::to_string(cube->GetTextureID()) + ", " + block + ", " + std::to_string(6 * faceSize) + ", " +
                                 std::to_string(faceSize) + ", 4, " + std::to_string(int(GetGraphicsFormat(kTexFormatRGBA32, false))) + ", 3, 1)";
    EXPECT_EQ(0u, uploads[0].find(expected.substr(0, expected.size() - 1))) << uploads[0] << "\n" << expected;
    EXPECT_TRUE(cube->IsUploaded());
    EXPECT_EQ(kTexWrapClamp, cube->GetSettings().m_WrapU);
    EXPECT_EQ(kTexWrapClamp, cube->GetSettings().m_WrapV);
    EXPECT_EQ(kTexWrapClamp, cube->GetSettings().m_WrapW);
    EXPECT_NE(nullptr, cube->GetImageData()); // readable: the faces stay
}

TEST_F(Cubemap, ANonReadableCubemapDropsItsFacesAndCannotRebuildMipsAfterwards)
{
    ::Cubemap* cube = NewCubemap();
    ASSERT_TRUE(cube->InitTexture(4, 4, kTexFormatRGBA32, Texture2D::kMipmapsRequested, 6, -1));
    cube->SetIsReadable(false);
    cube->UploadTexture();
    EXPECT_EQ(nullptr, cube->GetImageData());
    LogCollector logs(LogCollector::kQuietConsole);
    cube->RebuildMipMap();
    EXPECT_EQ(std::vector<std::string>{"Cubemap must have 6 faces"}, logs.Messages());
}

TEST_F(Cubemap, ABlockOfOtherThanSixFacesIsRefusedWithoutAnUpload)
{
    ::Cubemap* cube = NewCubemap();
    ASSERT_TRUE(cube->Texture2D::InitTexture(4, 4, kTexFormatRGBA32, 0, 5, -1));
    LogCollector logs(LogCollector::kQuietConsole);
    cube->UploadTexture();
    EXPECT_EQ(std::vector<std::string>{"GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6"}, logs.Messages());
    EXPECT_TRUE(CubeUploads().empty());
    EXPECT_FALSE(cube->IsUploaded());
}

TEST_F(Cubemap, MipsAreRebuiltFaceByFace)
{
    ::Cubemap* cube = NewCubemap();
    ASSERT_TRUE(cube->InitTexture(2, 2, kTexFormatAlpha8, Texture2D::kMipmapsRequested, 6, -1));
    const SharedTextureData* data = cube->GetImageData();
    for (int32_t face = 0; face < 6; ++face)
    {
        const uint8_t top[4] = {uint8_t(face * 40), uint8_t(face * 40), uint8_t(face * 40 + 8), uint8_t(face * 40 + 8)};
        std::memcpy(data->GetImageData(face, 0), top, 4);
    }
    cube->RebuildMipMap();
    data = cube->GetImageData();
    for (int32_t face = 0; face < 6; ++face)
        EXPECT_EQ(face * 40 + 4, *data->GetImageData(face, 1)) << face;

    ::Cubemap* compressed = NewCubemap("Compressed");
    ASSERT_TRUE(compressed->InitTexture(8, 8, kTexFormatDXT1, Texture2D::kMipmapsRequested, 6, -1));
    LogCollector logs(LogCollector::kQuietConsole);
    compressed->RebuildMipMap();
    EXPECT_EQ(std::vector<std::string>{"Rebuilding mipmaps of compressed textures is not supported"}, logs.Messages());
}

TEST_F(Cubemap, AStreamedCubemapAsksForAllFacesAsOneImageAndClamps)
{
    ::Cubemap* cube = NewCubemap();
    ASSERT_TRUE(cube->InitTexture(4, 4, kTexFormatRGBA32, 0, 6, -1));
    cube->GetStreamData().path.assign("cube.resS");
    cube->GetStreamData().offset = 16;
    cube->GetStreamData().size = 6 * 64;
    AsyncTextureLoadRequest request = {};
    ASSERT_TRUE(cube->FillAsyncUploadRequest(request, 0));
    EXPECT_EQ(64u, request.faceSize);
    EXPECT_EQ(6u * 64u, request.imageSize);
    EXPECT_EQ(1, request.imageCount);
    EXPECT_EQ(4, request.width);
    EXPECT_EQ(4, request.height);
    EXPECT_EQ(16u, request.fileOffset);
    EXPECT_EQ(uint32_t(kTexWrapClamp), (request.packedSettings >> 25) & 3u);
    EXPECT_EQ(uint32_t(kTexWrapClamp), (request.packedSettings >> 27) & 3u);
    EXPECT_EQ(uint32_t(kTexWrapClamp), (request.packedSettings >> 29) & 3u);
    EXPECT_EQ(kTexWrapClamp, cube->GetSettings().m_WrapW);
    EXPECT_TRUE(cube->IsUploaded());
}

// A cubemap's stored form: Texture2D's, then the source textures.
struct StoredCubemap
{
    static const char* GetTypeString() { return "Cubemap"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        base.Transfer(transfer);
        transfer.Transfer(sourceCount, "size");
        for (const auto& source : sources)
        {
            int32_t fileID = source.first;
            int64_t pathID = source.second;
            transfer.Transfer(fileID, "m_FileID");
            transfer.Transfer(pathID, "m_PathID");
        }
        transfer.Align();
    }

    texturetest::StoredTexture2D base;
    int32_t sourceCount = 0;
    std::vector<std::pair<int32_t, int64_t>> sources;
};

StoredCubemap TwoByTwoFaces()
{
    StoredCubemap stored;
    stored.base.name.assign("Faces");
    stored.base.width = stored.base.height = 2;
    stored.base.completeImageSize = 16;
    stored.base.imageCount = 6;
    stored.base.dimension = kTexDimCUBE;
    stored.base.settings.m_WrapU = kTexWrapRepeat;
    stored.base.bytes.resize(6 * 16);
    for (size_t i = 0; i < stored.base.bytes.size(); ++i)
        stored.base.bytes[i] = uint8_t(i);
    return stored;
}

TEST_F(Cubemap, TheStoredFormIsTexture2DsThenTheSourceTextures)
{
    StoredCubemap stored = TwoByTwoFaces();
    stored.sourceCount = 1;
    stored.sources.push_back({0, 0});
    ::Cubemap* cube = NewCubemap();
    transfertest::ReadLayout(transfertest::Write(stored), *cube);
    EXPECT_STREQ("Faces", cube->GetName());
    ASSERT_NE(nullptr, cube->GetImageData());
    EXPECT_EQ(6, cube->GetImageData()->GetImageCount());
    EXPECT_EQ(16, *cube->GetImageData()->GetImageData(1, 0));
    EXPECT_EQ(1u, cube->GetSourceTextures().size());

    // An empty list writes a count of 0 and nothing more.
    StoredCubemap empty = TwoByTwoFaces();
    ::Cubemap* again = NewCubemap();
    transfertest::ReadLayout(transfertest::Write(empty), *again);
    const transfertest::Bytes base = transfertest::Write(empty.base);
    transfertest::Bytes expected = base;
    expected.insert(expected.end(), {0, 0, 0, 0});
    EXPECT_EQ(expected, transfertest::Write(*again));
}

TEST_F(Cubemap, AfterALoadedUploadTheWrapModesAreClamp)
{
    StoredCubemap stored = TwoByTwoFaces();
    ::Cubemap* cube = NewCubemap();
    transfertest::ReadLayout(transfertest::Write(stored), *cube);
    EXPECT_EQ(kTexWrapRepeat, cube->GetSettings().m_WrapU);
    cube->PostLoad(0);
    EXPECT_EQ(1u, CubeUploads().size());
    EXPECT_EQ(kTexWrapClamp, cube->GetSettings().m_WrapU);
    EXPECT_EQ(kTexWrapClamp, cube->GetSettings().m_WrapV);
}
// Six 16 x 16 DXT1 chains of five levels in one crunched container, stored as the first of the six
// images (the others are left empty); damaged gives a container whose header does not check out.
StoredCubemap CrunchedFaces(bool damaged, size_t& containerSize)
{
    const CrunchTextureInfo info = {sizeof(CrunchTextureInfo), 16, 16, 5, 6, 8, 1, 0, 0, 1};
    std::vector<std::vector<uint8_t>> images;
    for (uint32_t level = 0; level < 5; ++level)
        for (uint32_t face = 0; face < 6; ++face)
        {
            const uint32_t blocks = (std::max(16u >> level, 1u) + 3) / 4;
            images.push_back(std::vector<uint8_t>(size_t(blocks) * blocks * 8, uint8_t(16 * face + level + 1)));
        }
    std::vector<uint8_t> container = CrunchWriteContainer(info, images);
    if (damaged)
        container[0] ^= 0xFF;
    containerSize = container.size();
    StoredCubemap stored;
    stored.base.width = stored.base.height = 16;
    stored.base.format = kTexFormatDXT1_Crunch;
    stored.base.mipCount = 5;
    stored.base.imageCount = 6;
    stored.base.dimension = kTexDimCUBE;
    stored.base.completeImageSize = int32_t(container.size());
    stored.base.bytes = container;
    stored.base.bytes.resize(6 * container.size(), 0);
    return stored;
}

TEST_F(Cubemap, ACrunchedCubemapHandsTheDeviceOneSixthOfTheUnpackedFacesEach)
{
    for (bool damaged : {false, true})
    {
        SCOPED_TRACE(damaged ? "damaged" : "whole");
        size_t containerSize = 0;
        const StoredCubemap stored = CrunchedFaces(damaged, containerSize);
        ::Cubemap* cube = NewCubemap();
        StoredCubemap copy = stored;
        transfertest::ReadLayout(transfertest::Write(copy), *cube);
        ASSERT_NE(nullptr, cube->GetImageData());
        m_Scope.device.ClearLines();
        LogCollector logs(LogCollector::kQuietConsole);
        cube->UploadTexture();
        const std::vector<std::string> uploads = CubeUploads();
        if (damaged)
        {
            EXPECT_TRUE(uploads.empty());
            ASSERT_FALSE(logs.Messages().empty());
            EXPECT_EQ("Decrunching failed.", logs.Messages().back());
            EXPECT_FALSE(cube->IsUploaded());
            EXPECT_NE(nullptr, cube->GetImageData()); // the block stays with the texture
            continue;
        }
        EXPECT_TRUE(logs.Messages().empty());
        ASSERT_EQ(1u, uploads.size());
        // Unpacked: six DXT1 chains of 16 x 16; upload-flag bit 0 cleared with the decompression.
        const uint64_t chain = CalculateImageSizeWithFullMipChain(16, 16, kTexFormatDXT1);
        const std::string sizes = ", " + std::to_string(6 * chain) + ", " + std::to_string(chain) + ", 16, ";
        EXPECT_NE(std::string::npos, uploads[0].find(sizes)) << uploads[0];
        EXPECT_TRUE(uploads[0].ends_with(", 5, 4)")) << uploads[0]; // five levels, flags 4
        EXPECT_TRUE(cube->IsUploaded());
        EXPECT_GT(6 * chain, containerSize); // what the texture stored is the crunched size
    }
}
} // namespace cubemaptest

namespace cubemaptest
{
class CubemapSources : public Cubemap
{
};

std::vector<int32_t> SourceIDs(const ::Cubemap& cube)
{
    std::vector<int32_t> ids;
    for (const PPtr<Texture2D>& source : cube.GetSourceTextures())
        ids.push_back(source.GetInstanceID());
    return ids;
}

TEST_F(CubemapSources, StoredDataWithoutTheListLoadsWithAnEmptyOne)
{
    StoredCubemap stored = TwoByTwoFaces();
    TypeTree tree(MemLabelIdentifier::TempAlloc);
    const transfertest::Bytes bytes = transfertest::WriteWithTree(stored.base, tree);
    ::Cubemap* cube = NewCubemap();
    transfertest::ReadTolerant(tree, bytes, *cube);
    EXPECT_STREQ("Faces", cube->GetName());
    EXPECT_TRUE(cube->GetSourceTextures().empty());
}

TEST_F(CubemapSources, TwoReferencesRoundTripThroughEveryTransfer)
{
    StoredCubemap stored = TwoByTwoFaces();
    stored.sourceCount = 2;
    stored.sources = {{1234, 0}, {5678, 0}};
    ::Cubemap* laidOut = NewCubemap();
    transfertest::ReadLayout(transfertest::Write(stored), *laidOut);
    ASSERT_EQ((std::vector<int32_t>{1234, 5678}), SourceIDs(*laidOut));

    TypeTree tree(MemLabelIdentifier::TempAlloc);
    const transfertest::Bytes written = transfertest::WriteWithTree(*laidOut, tree);
    EXPECT_EQ(transfertest::Write(stored), written) << "the writer lays out the hand-made form";
    const TypeTreeIterator list = transfertest::FindChild(tree.Root(), "m_SourceTextures");
    ASSERT_FALSE(list.IsNull());
    EXPECT_STREQ("vector", list.Type());
    const TypeTreeIterator array = list.Children();
    ASSERT_FALSE(array.IsNull());
    EXPECT_STREQ("Array", array.Type());
    const TypeTreeIterator element = transfertest::FindChild(array, "data");
    ASSERT_FALSE(element.IsNull());
    EXPECT_STREQ("PPtr<Texture2D>", element.Type());

    ::Cubemap* fromTree = NewCubemap();
    transfertest::ReadTolerant(tree, written, *fromTree);
    EXPECT_EQ((std::vector<int32_t>{1234, 5678}), SourceIDs(*fromTree));
    EXPECT_EQ(written, transfertest::Write(*fromTree));
}
} // namespace cubemaptest
