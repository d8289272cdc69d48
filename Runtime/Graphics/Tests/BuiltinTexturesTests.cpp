// The built-in textures on the recorder device: their pixels against the formulas computed here,
// the attenuation format choice, the default bindings per dimension and the device's built-in
// texture environments.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/CubemapArrayTexture.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture2DArray.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/LightAttenuationMath.h"
#include "Runtime/ShaderProperties/TextureBinding.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
std::set<Object*> AllTextures()
{
    dynamic_array<Object*, 0> objects(MemLabelIdentifier::TempAlloc);
    Object::FindAllDerivedObjects(TypeOf<Texture>(), objects, false);
    return std::set<Object*>(objects.begin(), objects.end());
}

class BuiltinTextures : public testing::Test
{
protected:
    static void SetUpTestSuite() { texturetest::SetUpTextureTestModules(); }
    void SetUp() override
    {
        ClearBuiltinTextures();
        m_Before = AllTextures();
    }
    void TearDown() override
    {
        for (Object* object : AllTextures())
            if (m_Before.count(object) == 0)
                DestroySingleObject(object);
        ClearBuiltinTextures();
    }
    // The texture of this name made since the test started.
    Texture* Named(const char* name) const
    {
        for (Object* object : AllTextures())
            if (m_Before.count(object) == 0 && std::strcmp(object->GetName(), name) == 0)
                return static_cast<Texture*>(object);
        return nullptr;
    }
    Texture2D* Named2D(const char* name) const { return dynamic_cast<Texture2D*>(Named(name)); }
    static const uint8_t* Texel(const Texture2D* texture, int32_t x, int32_t y)
    {
        const SharedTextureData* data = texture->GetImageData();
        const int32_t bytes = GetBytesPerPixel(data->GetFormat());
        return data->GetImageData(0, 0) + (size_t(y) * size_t(data->GetWidth()) + size_t(x)) * size_t(bytes);
    }
    static uint16_t Texel16(const Texture2D* texture, int32_t x, int32_t y)
    {
        uint16_t value;
        std::memcpy(&value, Texel(texture, x, y), 2);
        return value;
    }

    // Half formats are made only where the device samples them.
    void SampleHalfFormats()
    {
        for (TextureFormat format : {kTexFormatRHalf, kTexFormatRGBAHalf})
            m_Scope.caps.formatUsages[GetGraphicsFormat(format, false)] = 1;
    }

    texturetest::TextureDeviceScope m_Scope;
    std::set<Object*> m_Before;
};

TEST_F(BuiltinTextures, RandomRotationsFollowTheXorshiftSequenceEveryTimeTheSetIsMade)
{
    for (int round = 0; round < 2; ++round)
    {
        InitBuiltinTextures();
        const Texture2D* rotation = Named2D("KestuRandomRotation");
        ASSERT_NE(nullptr, rotation);
        const std::vector<std::vector<uint8_t>> expected = {{17, 192, 63, 17}, {17, 192, 63, 17}, {69, 241, 14, 69}};
        for (int32_t x = 0; x < 3; ++x)
            EXPECT_EQ(expected[x], std::vector<uint8_t>(Texel(rotation, x, 0), Texel(rotation, x, 0) + 4)) << "round " << round << " x " << x;
        TearDown();
        SetUp();
    }
}

TEST_F(BuiltinTextures, SolidTexturesHoldTheirColoursSpacesAndMips)
{
    InitBuiltinTextures();
    struct Case
    {
        const char* name;
        ColorRGBA32 colour;
        int32_t size;
        int32_t colorSpace;
        int32_t mips;
    };
    const Case cases[] = {
        {"KestuNormalMap", {127, 127, 255, 255}, 4, 0, 1},   {"KestuWhite", {255, 255, 255, 255}, 4, 1, 1}, {"KestuBlack", {0, 0, 0, 0}, 4, 1, 1},
        {"KestuRed", {255, 0, 0, 0}, 4, 1, 3},               {"KestuGrey", {127, 127, 127, 127}, 4, 1, 1},  {"KestuLinearGrey", {127, 127, 127, 127}, 4, 0, 1},
        {"KestuDefault2D", {128, 128, 128, 128}, 16, 1, 1},
    };
    for (const Case& c : cases)
    {
        const Texture2D* texture = Named2D(c.name);
        ASSERT_NE(nullptr, texture) << c.name;
        EXPECT_EQ(125u, texture->GetHideFlags()) << c.name;
        EXPECT_EQ(c.size, texture->GetDataWidth()) << c.name;
        EXPECT_EQ(c.colorSpace, texture->GetStoredColorSpace()) << c.name;
        EXPECT_EQ(c.mips, texture->GetImageData()->GetMipCount()) << c.name;
        EXPECT_EQ(0, std::memcmp(&c.colour, Texel(texture, c.size - 1, c.size - 1), 4)) << c.name;
    }
    const Texture2D* ramp = Named2D("KestuGrayscaleRamp");
    ASSERT_NE(nullptr, ramp);
    EXPECT_EQ((std::vector<uint8_t>{200, 200, 200, 200}), std::vector<uint8_t>(Texel(ramp, 200, 1), Texel(ramp, 200, 1) + 4));
    EXPECT_EQ(kTexWrapClamp, ramp->GetSettings().m_WrapV);
    for (const char* name : {"KestuBlackCube", "KestuDefaultCube"})
    {
        const Texture* cube = Named(name);
        ASSERT_NE(nullptr, cube) << name;
        EXPECT_EQ(kTexDimCUBE, cube->GetDimension());
        EXPECT_EQ(61u, cube->GetHideFlags());
        EXPECT_EQ(kTexWrapClamp, cube->GetSettings().m_WrapU);
    }
}

TEST_F(BuiltinTextures, HaloFallsOffFromItsCentre)
{
    InitBuiltinTextures();
    const Texture2D* halo = GetBuiltinHaloTexture();
    ASSERT_NE(nullptr, halo);
    EXPECT_EQ(0, *Texel(halo, 0, 0));
    EXPECT_EQ(255, *Texel(halo, 31, 31)); // d = 1/2048: 255.375 before truncation
    EXPECT_EQ(kTexWrapClamp, halo->GetSettings().m_WrapU);
}

TEST_F(BuiltinTextures, TheAttenuationRampIsWrittenInTheChosenFormat)
{
    struct Case
    {
        int32_t capability;
        bool canSampleR16;
        TextureFormat format;
        uint16_t first;
        const char* warning;
    };
    const Case cases[] = {
        {-1, true, kTexFormatR16, 65535, nullptr},
        {-1, false, kTexFormatR8, 255, nullptr},
        {kTexFormatRHalf, false, kTexFormatRHalf, 0x3C00, nullptr},
        {kTexFormatRGBAHalf, false, kTexFormatRGBAHalf, 0x3C00, nullptr},
        {kTexFormatRGBA32, false, kTexFormatAlpha8, 255, "TextureFormat 4 is not supported as attenuation texture, falling back to Alpha8"},
    };
    SampleHalfFormats();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.capability);
        m_Scope.caps.attenuationTextureFormat = c.capability;
        m_Scope.caps.formatUsages[kFormatR16_UNorm] = c.canSampleR16 ? 1u : 0u;
        LogCollector logs(LogCollector::kQuietConsole);
        InitBuiltinTextures();
        const Texture2D* ramp = GetBuiltinAttenuationTexture();
        ASSERT_NE(nullptr, ramp);
        EXPECT_EQ(c.format, ramp->GetTextureFormat());
        const bool wide = GetBytesPerPixel(c.format) > 1;
        EXPECT_EQ(c.first, wide ? Texel16(ramp, 0, 0) : *Texel(ramp, 0, 0));
        EXPECT_EQ(0, wide ? Texel16(ramp, 1023, 0) : *Texel(ramp, 1023, 0));
        if (c.format == kTexFormatR16) // an inner column against the formula
            EXPECT_EQ(uint16_t(LightAttenuation(300.0f / 1024.0f) * 65535.0f + 0.5f), Texel16(ramp, 300, 0));
        if (c.format == kTexFormatRGBAHalf) // the alpha channel too
        {
            uint16_t alpha;
            std::memcpy(&alpha, Texel(ramp, 0, 0) + 6, 2);
            EXPECT_EQ(0x3C00, alpha);
        }
        EXPECT_EQ(c.warning != nullptr ? std::vector<std::string>{c.warning} : std::vector<std::string>{}, logs.MessagesOf({LogTypeWarning}));
        TearDown();
        SetUp();
    }
}

TEST_F(BuiltinTextures, TheHalfBuilderWritesOneOrFourChannelsAndRefusesOtherFormats)
{
    SampleHalfFormats();
    Texture2D* one = CreateBuiltinTexture2D(nullptr, 1024, 1, kTexFormatRHalf, &AttenuationPixelHalf, 0, false);
    ASSERT_NE(nullptr, one);
    EXPECT_EQ(0x3C00, Texel16(one, 0, 0));
    EXPECT_EQ(0, Texel16(one, 1023, 0));
    EXPECT_EQ(125u, one->GetHideFlags());
    EXPECT_EQ(0, one->GetSettings().m_Aniso);

    LogCollector logs(LogCollector::kQuietConsole);
    EXPECT_EQ(nullptr, CreateBuiltinTexture2D("Wrong", 4, 4, kTexFormatR16, &AttenuationPixelHalf, 0, false));
    EXPECT_EQ(nullptr, CreateBuiltinTexture2D("Wrong", 4, 4, kTexFormatRGBA32, &AttenuationPixel8, 0, false));
    EXPECT_EQ(nullptr, CreateBuiltinTexture2D("Huge", 1 << 20, 4, kTexFormatAlpha8, &AttenuationPixel8, 0, false));
    EXPECT_EQ(3u, logs.MessagesOf({LogTypeError}).size());
    EXPECT_EQ(nullptr, Named("Wrong"));
    EXPECT_EQ(nullptr, Named("Huge"));
}

TEST_F(BuiltinTextures, DitherTilesSetTheirRankedPixels)
{
    InitBuiltinTextures();
    const Texture2D* mask = Named2D("KestuDitherMask2D");
    ASSERT_NE(nullptr, mask);
    EXPECT_EQ(kTexFilterNearest, mask->GetSettings().m_FilterMode);
    auto setInTile = [&](int32_t tile) {
        int32_t count = 0;
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
                count += *Texel(mask, x, tile * 4 + y) == 255 ? 1 : 0;
        return count;
    };
    for (int32_t tile = 0; tile < 16; ++tile)
        EXPECT_EQ(tile < 8 ? tile : tile + 1, setInTile(tile)) << tile;
    EXPECT_EQ(255, *Texel(mask, 0, 4)); // tile 1: exactly pixel (0, 0)
}

double SpecularFormula(int x, int y)
{
    const double nh = std::pow(x / 255.0, 0.25);
    const double r = y / 63.5;
    const double n = std::pow(10.0 / std::log2((1.0 - r) * 0.968 + 0.03), 2.0) * 0.25;
    double v = std::pow(nh, n) * ((n + 2.0) / (2.0 * M_PI)) / 445.72195;
    v = std::min(std::max(v, 0.0), 1.0);
    v = v <= 0.0031308 ? v * 12.92 : v < 1.0 ? 1.055 * std::pow(v, 1.0 / 2.4) - 0.055 : 1.0;
    if (x == 255 && r <= 0.05)
        v *= r / 0.05;
    return v;
}

TEST_F(BuiltinTextures, TheSpecularLookupFollowsItsFormula)
{
    m_Scope.caps.formatUsages[kFormatR16_UNorm] = 1;
    InitBuiltinTextures();
    const Texture2D* lookup = Named2D("KestuNHxRoughness");
    ASSERT_NE(nullptr, lookup);
    ASSERT_EQ(kTexFormatR16, lookup->GetTextureFormat());
    EXPECT_EQ(0, Texel16(lookup, 255, 0));
    EXPECT_NEAR(SpecularFormula(128, 32) * 65535.0 + 0.5, Texel16(lookup, 128, 32), 1.0);
    EXPECT_NEAR(SpecularFormula(200, 10) * 65535.0 + 0.5, Texel16(lookup, 200, 10), 1.0);
    EXPECT_EQ(kTexWrapClamp, lookup->GetSettings().m_WrapU);
}

TEST_F(BuiltinTextures, VolumeTexturesHoldTheGreyDefaultAndTheDitherTilesAsSlices)
{
    InitBuiltinTextures();
    const Texture3D* grey = dynamic_cast<const Texture3D*>(Named("KestuDefault3D"));
    const Texture3D* mask = dynamic_cast<const Texture3D*>(Named("KestuDitherMask3D"));
    const Texture2D* mask2D = Named2D("KestuDitherMask2D");
    ASSERT_NE(nullptr, grey);
    ASSERT_NE(nullptr, mask);
    ASSERT_NE(nullptr, mask2D);
    EXPECT_EQ(61u, grey->GetHideFlags());
    EXPECT_EQ(1, grey->GetStoredColorSpace());
    EXPECT_EQ(std::vector<uint8_t>(4, 128), std::vector<uint8_t>(grey->GetImageData(), grey->GetImageData() + 4));
    EXPECT_EQ(16, mask->GetDepthOrSliceCount());
    EXPECT_EQ(kTexFilterNearest, mask->GetSettings().m_FilterMode);
    EXPECT_EQ(std::vector<uint8_t>(Texel(mask2D, 0, 0), Texel(mask2D, 0, 0) + 256), std::vector<uint8_t>(mask->GetImageData(), mask->GetImageData() + 256));
    EXPECT_EQ(grey->GetTextureID(), GetDefaultTextureIDForDimension(kTexDim3D));
    EXPECT_EQ(grey->GetTextureID(), GetDefaultTexEnvForDimension(kTexDim3D, false)->textureID);
    EXPECT_EQ(int32_t(mask->GetTextureID()), m_Scope.device.GetBuiltinParamValues().texEnvs[18].values[0]);
    EXPECT_EQ(kTexDim3D, m_Scope.device.GetBuiltinParamValues().texEnvs[18].values[1]);
}

TEST_F(BuiltinTextures, ArrayDefaultsHoldOneGreyElementWhereTheDeviceHasArrays)
{
    InitBuiltinTextures();
    const Texture2DArray* array = dynamic_cast<const Texture2DArray*>(Named("KestuDefault2DArray"));
    const CubemapArray* cubes = dynamic_cast<const CubemapArray*>(Named("KestuDefaultCubeArray"));
    ASSERT_NE(nullptr, array);
    ASSERT_NE(nullptr, cubes);
    EXPECT_EQ(61u, array->GetHideFlags());
    EXPECT_EQ(61u, cubes->GetHideFlags());
    EXPECT_EQ(1, array->GetStoredColorSpace());
    EXPECT_EQ(1, cubes->GetStoredColorSpace());
    EXPECT_EQ(1, array->GetDepthOrSliceCount());
    EXPECT_EQ(6, cubes->GetDepthOrSliceCount());
    EXPECT_EQ(std::vector<uint8_t>(4, 128), std::vector<uint8_t>(array->GetImageData(), array->GetImageData() + array->GetDataSize()));
    EXPECT_EQ(std::vector<uint8_t>(24, 128), std::vector<uint8_t>(cubes->GetImageData(), cubes->GetImageData() + cubes->GetDataSize()));
    EXPECT_TRUE(array->IsUploaded());
    EXPECT_TRUE(cubes->IsUploaded());
    EXPECT_EQ(1u, m_Scope.device.CountCalls("UploadTexture2DArray"));
    EXPECT_EQ(1u, m_Scope.device.CountCalls("UploadTextureCubeArray"));
    EXPECT_EQ(array->GetTextureID(), GetDefaultTextureIDForDimension(kTexDim2DArray));
    EXPECT_EQ(cubes->GetTextureID(), GetDefaultTextureIDForDimension(kTexDimCubeArray));
    EXPECT_EQ(array->GetTextureID(), GetDefaultTexEnvForDimension(kTexDim2DArray, false)->textureID);
    EXPECT_EQ(cubes->GetTextureID(), GetDefaultTexEnvForDimension(kTexDimCubeArray, false)->textureID);
}

TEST_F(BuiltinTextures, DefaultsPerDimensionAndTheAlternate)
{
    m_Scope.caps.has3DTextures = false;
    m_Scope.caps.has2DArrayTextures = false;
    m_Scope.caps.hasCubeArrayTextures = false;
    InitBuiltinTextures();
    const TextureID default2D = Named("KestuDefault2D")->GetTextureID();
    const TextureID defaultCube = Named("KestuDefaultCube")->GetTextureID();
    const TextureID expected[7] = {0, default2D, default2D, 0, defaultCube, 0, 0};
    for (int32_t dimension = 0; dimension < 7; ++dimension)
    {
        EXPECT_EQ(expected[dimension], GetDefaultTextureIDForDimension(dimension)) << dimension;
        const TextureBinding* binding = GetDefaultTexEnvForDimension(dimension, false);
        EXPECT_EQ(dimension == 1 ? 0 : expected[dimension], binding->textureID) << dimension; // entered after the bindings
        EXPECT_EQ(dimension, binding->dimension);
        EXPECT_EQ(0, binding->multisampled);
    }
    const TextureBinding* alternate = GetDefaultTexEnvForDimension(4, true);
    EXPECT_EQ(default2D, alternate->textureID);
    EXPECT_EQ(kTexDim2D, alternate->dimension);
    EXPECT_EQ(1, alternate->multisampled);

    ClearBuiltinTextures();
    EXPECT_EQ(0u, GetDefaultTextureIDForDimension(2));
    EXPECT_EQ(0u, GetDefaultTexEnvForDimension(2, false)->textureID);
    EXPECT_EQ(kTexDimNone, GetDefaultTexEnvForDimension(2, false)->dimension);
    EXPECT_EQ(nullptr, GetBuiltinWhiteTexture());
}

TEST_F(BuiltinTextures, TheDeviceEnvironmentsPointAtTheTexturesOnce)
{
    m_Scope.caps.has3DTextures = false;
    BuiltinShaderParamValues& builtins = m_Scope.device.GetBuiltinParamValues();
    for (int32_t index : {23, 24})
        builtins.texEnvs[index].values[0] = 77;
    InitBuiltinTextures();
    const size_t made = AllTextures().size();
    InitBuiltinTextures();
    EXPECT_EQ(made, AllTextures().size());
    EXPECT_TRUE(m_Scope.device.AreBuiltinTexturesInstalled());

    const char* const kNames[23] = {"KestuWhite", "KestuBlack", "KestuRed", "KestuGrey", "KestuGrey", "KestuLinearGrey", "KestuLinearGrey",
        "KestuGrayscaleRamp", "KestuGrayscaleRamp", "KestuNormalMap", "KestuBlackCube", "KestuBlack", "KestuBlack", "KestuBlack", "KestuWhite",
        "KestuBlack", "KestuBlack", "KestuBlack", nullptr /* no volume textures */, "KestuDitherMask2D", "KestuRandomRotation",
        "KestuNHxRoughness", "KestuBlackCube"};
    for (int32_t index = 0; index < 23; ++index)
    {
        const Texture* texture = kNames[index] != nullptr ? Named(kNames[index]) : nullptr;
        ASSERT_TRUE(kNames[index] == nullptr || texture != nullptr) << index;
        EXPECT_EQ(texture != nullptr ? int32_t(texture->GetTextureID()) : 0, builtins.texEnvs[index].values[0]) << index;
        EXPECT_EQ(texture != nullptr ? int32_t(texture->GetDimension()) : 0, builtins.texEnvs[index].values[1]) << index;
    }
    EXPECT_EQ(0u, GetDefaultTextureIDForDimension(kTexDim3D));
    EXPECT_EQ(77, builtins.texEnvs[23].values[0]);
    EXPECT_EQ(77, builtins.texEnvs[24].values[0]);
    EXPECT_EQ(GetBuiltinBlackTexture()->GetTextureID(), GetBlackTextureID());
    EXPECT_EQ(GetBuiltinBlackCubeTexture()->GetTextureID(), GetBlackCubeTextureID());
}
} // namespace
