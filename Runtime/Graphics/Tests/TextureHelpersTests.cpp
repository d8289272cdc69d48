// Helpers beside the texture code: a cubemap face projected onto spherical harmonics (values
// from the basis written out here), 32-bit strips turned into lists, and the pending upload of
// an object that is not a texture.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/AsyncTextureUpload.h"
#include "Runtime/Graphics/Mesh/GeometryKernels.h"
#include "Runtime/Graphics/SphericalHarmonicsProjection.h"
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
} // namespace
