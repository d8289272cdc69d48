// Texture kinds beyond 2D on the real OpenGL ES 3 device (Mesa, surfaceless EGL): what the
// engine uploads reads back face by face as the test wrote it.
#include <gtest/gtest.h>
#include <GLES3/gl32.h>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/CubemapArrayTexture.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Texture2DArray.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Math/Color.h"

namespace
{
class TextureKindsGLES : public texturetest::GLESDeviceTest
{
protected:
    static void SetUpTestSuite() { texturetest::SetUpTextureTestModules(); }
};

TEST_F(TextureKindsGLES, ACubemapReadsBackFaceByFaceInTheDevicesFaceOrderWithEveryMip)
{
    if (m_Device == nullptr)
        return;
    // Face i, level 0: 2 x 2 of colour i; level 1 is what the mip rebuild averages (the same).
    const ColorRGBA32 colours[6] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}, {0, 255, 255, 128}, {255, 0, 255, 64}};
    Cubemap* cube = CreateCubemapFromCode(4, MemLabelIdentifier::BaseObject);
    ASSERT_TRUE(cube->InitTexture(2, 2, kTexFormatRGBA32, Texture2D::kMipmapsRequested, 6, -1));
    ASSERT_EQ(2, cube->GetMipmapCount());
    const SharedTextureData* data = cube->GetImageData();
    for (int32_t face = 0; face < 6; ++face)
        for (int32_t texel = 0; texel < 4; ++texel)
            std::memcpy(data->GetImageData(face, 0) + texel * 4, &colours[face], 4);
    cube->RebuildMipMapAndUpload();
    const TextureRecordGLES* record = GetGLTextureRecord(cube->GetTextureID());
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(GLenum(GL_TEXTURE_CUBE_MAP), record->target);
    for (int32_t face = 0; face < 6; ++face)
        for (int32_t level = 0; level < 2; ++level)
        {
            const int32_t side = 2 >> level;
            std::vector<uint8_t> expected;
            for (int32_t texel = 0; texel < side * side; ++texel)
                expected.insert(expected.end(), {colours[face].r, colours[face].g, colours[face].b, colours[face].a});
            EXPECT_EQ(expected, ReadLevel(record->name, level, side, side, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face)) << "face " << face << " level " << level;
        }
    m_Device->InvalidateState();
    DestroySingleObject(cube);
}
TEST_F(TextureKindsGLES, AVolumeReadsBackSliceBySlice)
{
    if (m_Device == nullptr)
        return;
    // Slice z of the 4 x 4 x 4 volume: texel (x, y) = (60 z, 16 x, 16 y, 255).
    Texture3D* volume = CreateTexture3DFromCode(4, MemLabelIdentifier::BaseObject);
    ASSERT_TRUE(volume->InitTexture(4, 4, 4, kTexFormatRGBA32, false));
    uint8_t* texel = volume->GetImageData();
    for (int32_t z = 0; z < 4; ++z)
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x, texel += 4)
            {
                const uint8_t value[4] = {uint8_t(60 * z), uint8_t(16 * x), uint8_t(16 * y), 255};
                std::memcpy(texel, value, 4);
            }
    volume->Apply(false);
    const TextureRecordGLES* record = GetGLTextureRecord(volume->GetTextureID());
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(GLenum(GL_TEXTURE_3D), record->target);
    for (int32_t z = 0; z < 4; ++z)
    {
        std::vector<uint8_t> expected;
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
                expected.insert(expected.end(), {uint8_t(60 * z), uint8_t(16 * x), uint8_t(16 * y), 255});
        EXPECT_EQ(expected, ReadLayer(record->name, 0, z, 4, 4)) << "slice " << z;
    }
    m_Device->InvalidateState();
    DestroySingleObject(volume);
}
TEST_F(TextureKindsGLES, A2DArrayReadsBackSliceBySliceWithEveryMip)
{
    if (m_Device == nullptr)
        return;
    // Level l of slice s of the 4 x 4 x 3 array: texel (x, y) = (80 s + 20 l, 40 x, 40 y, 255 - l),
    // written by hand (no rebuild) so that every slice's chain is told apart.
    auto texelOf = [](int32_t slice, int32_t level, int32_t x, int32_t y) {
        return std::vector<uint8_t>{uint8_t(80 * slice + 20 * level), uint8_t(40 * x), uint8_t(40 * y), uint8_t(255 - level)};
    };
    Texture2DArray* array = CreateTexture2DArrayFromCode(4, MemLabelIdentifier::BaseObject);
    ASSERT_TRUE(array->InitTexture(4, 4, 3, kTexFormatRGBA32, true));
    ASSERT_EQ(3, array->GetMipmapCount());
    uint8_t* texel = array->GetImageData();
    for (int32_t slice = 0; slice < 3; ++slice)
        for (int32_t level = 0; level < 3; ++level)
            for (int32_t y = 0; y < (4 >> level); ++y)
                for (int32_t x = 0; x < (4 >> level); ++x, texel += 4)
                    std::memcpy(texel, texelOf(slice, level, x, y).data(), 4);
    ASSERT_EQ(array->GetImageData() + array->GetDataSize(), texel);
    array->Apply(false);
    const TextureRecordGLES* record = GetGLTextureRecord(array->GetTextureID());
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(GLenum(GL_TEXTURE_2D_ARRAY), record->target);
    for (int32_t slice = 0; slice < 3; ++slice)
        for (int32_t level = 0; level < 3; ++level)
        {
            const int32_t side = 4 >> level;
            std::vector<uint8_t> expected;
            for (int32_t y = 0; y < side; ++y)
                for (int32_t x = 0; x < side; ++x)
                {
                    const std::vector<uint8_t> value = texelOf(slice, level, x, y);
                    expected.insert(expected.end(), value.begin(), value.end());
                }
            EXPECT_EQ(expected, ReadLayer(record->name, level, slice, side, side)) << "slice " << slice << " level " << level;
        }
    m_Device->InvalidateState();
    DestroySingleObject(array);
}

TEST_F(TextureKindsGLES, ACubemapArrayReadsBackFaceByFaceOfEveryCubemap)
{
    if (m_Device == nullptr)
        return;
    // Face f of cubemap c (layer 6c + f), 2 x 2: texel (x, y) = (40 f, 120 c, 10 + 100 x, 200 + 50 y).
    auto texelOf = [](int32_t cube, int32_t face, int32_t x, int32_t y) {
        return std::vector<uint8_t>{uint8_t(40 * face), uint8_t(120 * cube), uint8_t(10 + 100 * x), uint8_t(200 + 50 * y)};
    };
    CubemapArray* cubes = CreateCubemapArrayFromCode(4, MemLabelIdentifier::BaseObject);
    ASSERT_TRUE(cubes->InitTexture(2, 2, 2, kTexFormatRGBA32, false));
    uint8_t* texel = cubes->GetImageData();
    for (int32_t cube = 0; cube < 2; ++cube)
        for (int32_t face = 0; face < 6; ++face)
            for (int32_t y = 0; y < 2; ++y)
                for (int32_t x = 0; x < 2; ++x, texel += 4)
                    std::memcpy(texel, texelOf(cube, face, x, y).data(), 4);
    cubes->Apply(false);
    const TextureRecordGLES* record = GetGLTextureRecord(cubes->GetTextureID());
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(GLenum(GL_TEXTURE_CUBE_MAP_ARRAY), record->target);
    for (int32_t cube = 0; cube < 2; ++cube)
        for (int32_t face = 0; face < 6; ++face)
        {
            std::vector<uint8_t> expected;
            for (int32_t y = 0; y < 2; ++y)
                for (int32_t x = 0; x < 2; ++x)
                {
                    const std::vector<uint8_t> value = texelOf(cube, face, x, y);
                    expected.insert(expected.end(), value.begin(), value.end());
                }
            EXPECT_EQ(expected, ReadLayer(record->name, 0, 6 * cube + face, 2, 2)) << "cubemap " << cube << " face " << face;
        }
    m_Device->InvalidateState();
    DestroySingleObject(cubes);
}
} // namespace
