// Helpers beside the texture code: a cubemap face projected onto spherical harmonics (values
// from the basis written out here), 32-bit strips turned into lists, and the pending upload of
// an object that is not a texture, and the CPU image of one element of a readable texture.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/AsyncTextureUpload.h"
#include "Runtime/Graphics/Mesh/GeometryKernels.h"
#include "Runtime/Graphics/SphericalHarmonicsProjection.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/TextureHelpers.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Testing/TestModules.h"

namespace
{
SphericalHarmonicsL2 Projected(TextureFormat format, std::vector<uint8_t> texel, const Vector3f& centre)
{
    SphericalHarmonicsL2 probe;
    probe.SetZero();
    const int32_t bytes = int32_t(texel.size());
    const ImageReference face(1, 1, bytes, format, texel.data());
    ProjectCubemapFaceToSH(probe, face, Vector3f(0, 0, -1), Vector3f(0, -1, 0), centre, false);
    return probe;
}

TEST(TextureHelpers, OnlyArgb32AndArgbFloatFacesAddLight)
{
    const SphericalHarmonicsL2 probe = Projected(kTexFormatRGBA32, {255, 255, 255, 255}, Vector3f(1, 0, 0));
    for (int c = 0; c < kSHChannelCount; ++c)
        for (int k = 0; k < kSHCoefficientCount; ++k)
            EXPECT_EQ(0.0f, probe.GetCoefficient(c, k)) << c << " " << k;
}

TEST(TextureHelpers, AWhiteTexelAddsTheBasisOfItsDirectionOverASixthOfTheSphere)
{
    // One texel looks along the centre: the weight sum cancels its solid angle.
    const double sixth = 4.0 * M_PI / 6.0;
    const double x = 0.0, y = 0.6, z = 0.8;
    const double basis[9] = {0.282095, -0.488603 * y, 0.488603 * z, -0.488603 * x, 1.092548 * x * y, -1.092548 * y * z,
        0.946175 * (z * z - 1.0 / 3.0), -1.092548 * x * z, 0.546274 * (x * x - y * y)};
    std::vector<uint8_t> floatTexel(16);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::memcpy(floatTexel.data(), white, sizeof(white));
    for (const SphericalHarmonicsL2& probe :
        {Projected(kTexFormatARGB32, {255, 255, 255, 255}, Vector3f(0, 0.6f, 0.8f)), Projected(kTexFormatARGBFloat, floatTexel, Vector3f(0, 0.6f, 0.8f))})
        for (int c = 0; c < kSHChannelCount; ++c)
            for (int k = 0; k < kSHCoefficientCount; ++k)
                EXPECT_NEAR(sixth * basis[k] * kSHConvolvedBasis[k], probe.GetCoefficient(c, k), 2e-6) << c << " " << k;
}

TEST(TextureHelpers, ThirtyTwoBitStripsSkipDegenerateTrianglesAndKeepTheWinding)
{
    struct Case
    {
        std::vector<uint32_t> strip;
        std::vector<uint32_t> list;
    };
    const Case cases[] = {
        {{0, 1, 2, 2, 3, 4}, {0, 1, 2, 3, 2, 4}},
        {{70000, 70001, 70002, 70003}, {70000, 70001, 70002, 70002, 70001, 70003}},
        {{5, 6}, {}},
        {{7, 7, 7}, {}},
    };
    for (const Case& c : cases)
    {
        const uint32_t triangles = CountTrianglesInStrip32(c.strip.data(), uint32_t(c.strip.size()));
        ASSERT_EQ(c.list.size() / 3, triangles);
        std::vector<uint32_t> list(c.list.size() + 1, 0xFFFFFFFFu);
        ConvertTriangleStripToList32(c.strip.data(), uint32_t(c.strip.size()), list.data());
        EXPECT_EQ(0xFFFFFFFFu, list.back()) << "nothing past the triangles";
        list.pop_back();
        EXPECT_EQ(c.list, list);
    }
}

TEST(TextureHelpers, ObjectsOtherThanTexturesHaveNoPendingUpload)
{
    SetUpTestModules({.modules = {"Shaders"}});
    Material* material = Material::CreateMaterial(nullptr, 0);
    ASSERT_NE(nullptr, material);
    const AsyncUploadFence fence = GetPendingAsyncUpload(material);
    EXPECT_EQ(nullptr, fence.command);
    EXPECT_EQ(0u, fence.version);
    EXPECT_FALSE(GetPendingAsyncUpload(nullptr).IsValid());
    DestroySingleObject(material);
}

class ReadableImageData : public testing::Test
{
protected:
    static void SetUpTestSuite() { texturetest::SetUpTextureTestModules(); }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroySingleObject(object);
    }
    template<class T>
    T* Keep(T* object)
    {
        m_Objects.push_back(object);
        return object;
    }

    texturetest::TextureDeviceScope m_Scope;
    std::vector<Object*> m_Objects;
};

TEST_F(ReadableImageData, NullAndTexturesWithoutCPUData)
{
    uint8_t* data = reinterpret_cast<uint8_t*>(&data);
    int32_t format = 77;
    GetReadableImageData(nullptr, 0, data, format);
    EXPECT_EQ(nullptr, data);
    EXPECT_EQ(-1, format);

    Texture2D* empty = Keep(CreateTexture2DFromCode(4, MemLabelIdentifier::BaseObject));
    ASSERT_TRUE(empty->InitTexture(4, 4, kTexFormatRGB24));
    empty->Apply(false, true);
    ASSERT_EQ(nullptr, empty->GetImageData());
    GetReadableImageData(empty, 0, data, format);
    EXPECT_EQ(nullptr, data);
    EXPECT_EQ(kTexFormatRGB24, format);
}

TEST_F(ReadableImageData, ASharedBlockIsCopiedBeforeThePointerIsGiven)
{
    Texture2D* first = Keep(CreateTexture2DFromCode(4, MemLabelIdentifier::BaseObject));
    ASSERT_TRUE(first->InitTexture(2, 2, kTexFormatRGBA32, 0, 2, 1));
    std::memset(first->GetImageData()->GetData(), 0x11, first->GetImageData()->GetDataSize());
    Texture2D* second = Keep(CreateTexture2DFromCode(4, MemLabelIdentifier::BaseObject));
    ASSERT_TRUE(second->ShareImageData(first->GetImageData()));
    ASSERT_EQ(first->GetImageData(), second->GetImageData());

    uint8_t* data = nullptr;
    int32_t format = -1;
    GetReadableImageData(second, 1, data, format);
    EXPECT_EQ(kTexFormatRGBA32, format);
    ASSERT_NE(first->GetImageData(), second->GetImageData());
    ASSERT_EQ(second->GetImageData()->GetImageData(1, 0), data);
    EXPECT_EQ(second->GetImageData()->GetData() + 16, data);
    data[0] = 0x22;
    EXPECT_EQ(0x11, first->GetImageData()->GetImageData(1, 0)[0]);
    EXPECT_EQ(0x22, second->GetImageData()->GetImageData(1, 0)[0]);

    GetReadableImageData(second, 2, data, format);
    EXPECT_EQ(nullptr, data) << "an element the block does not hold";
}

TEST_F(ReadableImageData, AVolumeGivesItsWholeData)
{
    Texture3D* volume = Keep(CreateTexture3DFromCode(4, MemLabelIdentifier::BaseObject));
    ASSERT_TRUE(volume->InitTexture(2, 2, 2, kTexFormatRGBA32, false));
    uint8_t* data = nullptr;
    int32_t format = -1;
    GetReadableImageData(volume, 1, data, format);
    EXPECT_EQ(volume->GetImageData(), data);
    EXPECT_EQ(kTexFormatRGBA32, format);
}
} // namespace
