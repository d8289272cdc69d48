// The built-in textures on the real OpenGL ES 3 device (Mesa, surfaceless EGL): their pixels read
// back as the formulas give them.
#include <gtest/gtest.h>
#include <GLES3/gl31.h>
#include <algorithm>
#include <cmath>
#include <set>
#include <vector>
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Math/LightAttenuationMath.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/ShaderProperties/TextureBinding.h"

namespace
{
class BuiltinTexturesGLES : public texturetest::GLESDeviceTest
{
protected:
    static void SetUpTestSuite() { texturetest::SetUpTextureTestModules(); }
    void SetUp() override
    {
        GLESDeviceTest::SetUp();
        if (m_Device == nullptr)
            return;
        ClearBuiltinTextures();
        m_Before = AllTextures();
        InitBuiltinTextures();
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            for (Object* texture : AllTextures())
                if (m_Before.count(texture) == 0)
                    DestroySingleObject(texture);
            ClearBuiltinTextures();
        }
        GLESDeviceTest::TearDown();
    }
    static std::set<Object*> AllTextures()
    {
        dynamic_array<Object*, 0> objects(MemLabelIdentifier::TempAlloc);
        Object::FindAllDerivedObjects(TypeOf<Texture>(), objects, false);
        return std::set<Object*>(objects.begin(), objects.end());
    }
    std::set<Object*> m_Before;
    static GLuint GLName(const Texture* texture)
    {
        const TextureRecordGLES* entry = GetGLTextureRecord(texture->GetTextureID());
        return entry != nullptr ? entry->name : 0;
    }
};

// The device has both array kinds: the defaults of unset array properties read back as grey 128
// in every layer (one 2D slice, the six faces of one cubemap).
TEST_F(BuiltinTexturesGLES, TheArrayDefaultsReadBackGreyInEveryLayer)
{
    if (m_Device == nullptr)
        return;
    for (TextureDimension dimension : {kTexDim2DArray, kTexDimCubeArray})
    {
        const TextureRecordGLES* record = GetGLTextureRecord(GetDefaultTextureIDForDimension(dimension));
        ASSERT_NE(nullptr, record) << dimension;
        for (int32_t layer = 0; layer < (dimension == kTexDimCubeArray ? 6 : 1); ++layer)
            EXPECT_EQ(std::vector<uint8_t>(4, 128), ReadLayer(record->name, 0, layer, 1, 1)) << dimension << " layer " << layer;
    }
    m_Device->InvalidateState();
}

TEST_F(BuiltinTexturesGLES, WhiteBlackAndHaloReadBackFromTheDevice)
{
    if (m_Device == nullptr)
        return;
    EXPECT_EQ(std::vector<uint8_t>(4 * 4 * 4, 255), ReadLevel(GLName(GetBuiltinWhiteTexture()), 0, 4, 4));
    EXPECT_EQ(std::vector<uint8_t>(4 * 4 * 4, 0), ReadLevel(GLName(GetBuiltinBlackTexture()), 0, 4, 4));
    // The default of unset 2D properties: grey 128 in every channel, 16 x 16.
    EXPECT_EQ(std::vector<uint8_t>(16 * 16 * 4, 128), ReadLevel(GetDefaultTextureIDForDimension(kTexDim2D) != 0
        ? GetGLTextureRecord(GetDefaultTextureIDForDimension(kTexDim2D))->name : 0, 0, 16, 16));
    m_Device->InvalidateState();

    // Halo texel (x, y): u, v = (x - 32 + 0.5) / 32 and (y - 32 + 0.5) / 32, value
    // 255 (1 - min(u^2 + v^2, 1)) + 0.5 truncated, in the texture's one channel.
    const std::vector<uint8_t> halo = ReadLevel(GLName(GetBuiltinHaloTexture()), 0, 64, 64);
    ASSERT_EQ(size_t(64 * 64 * 4), halo.size());
    // Texel (48, 32) lies half way out (187): the one channel that holds it holds the halo.
    int channel = -1;
    for (int c = 0; c < 4 && channel < 0; ++c)
        if (halo[(32 * 64 + 48) * 4 + c] > 100 && halo[(32 * 64 + 48) * 4 + c] < 250)
            channel = c;
    ASSERT_GE(channel, 0) << "the halo's channel";
    for (int32_t y : {0, 10, 31, 32, 50, 63})
        for (int32_t x : {0, 5, 31, 32, 40, 63})
        {
            const float u = (float(x) - 32.0f + 0.5f) / 32.0f, v = (float(y) - 32.0f + 0.5f) / 32.0f;
            const int expected = int((1.0f - std::min(u * u + v * v, 1.0f)) * 255.0f + 0.5f);
            EXPECT_NEAR(expected, halo[size_t((y * 64 + x) * 4 + channel)], 1) << x << ", " << y;
        }
}

TEST_F(BuiltinTexturesGLES, TheAttenuationRampReadsBackFromTheDevice)
{
    if (m_Device == nullptr)
        return;
    const Texture2D* ramp = GetBuiltinAttenuationTexture();
    // 16-bit red where the device samples it (Mesa does), else 8-bit.
    ASSERT_TRUE(ramp->GetTextureFormat() == kTexFormatR16 || ramp->GetTextureFormat() == kTexFormatR8);
    // Texel i: LightAttenuation(i / 1024), read back as 8 bits; the last texel is 0.
    const std::vector<uint8_t> texels = ReadLevel(GLName(ramp), 0, 1024, 1);
    ASSERT_EQ(size_t(1024 * 4), texels.size());
    for (int32_t i : {0, 1, 100, 512, 900, 1022, 1023})
    {
        const float value = i < 1023 ? LightAttenuation(float(i) / 1024.0f) : 0.0f;
        EXPECT_NEAR(value * 255.0f, float(texels[size_t(i) * 4]), 1.0f) << i;
    }
}
} // namespace
