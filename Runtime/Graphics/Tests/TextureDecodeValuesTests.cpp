// The decode vectors of encoded textures, with and without an intensity, and the texture
// binding record built from a texture.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/TextureDecodeValues.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Misc/PlayerSettings.h"

namespace
{
void ExpectNear(const Vector4f& expected, const Vector4f& actual, float tolerance, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
    EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
    EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
    EXPECT_NEAR(expected.w, actual.w, tolerance) << what;
}

// The sRGB curve in double precision, written out here.
double Linear(double x)
{
    return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}
} // namespace

TEST(TextureDecodeValues, EachUsageDecodesItsEncoding)
{
    struct Row
    {
        int32_t usage;
        bool linear;
        Vector4f expected;
    };
    const float rgbm = float(std::pow(5.0, 2.2)), doubled = float(std::pow(2.0, 2.2));
    const Row rows[] = {
        {5, false, {5, 1, 0, 1}},
        {2, true, {rgbm, 2.2f, 0, 1}},
        {9, true, {rgbm, 2.2f, 0, 1}},
        {1, false, {2, 1, 0, 0}},
        {7, true, {doubled, 1, 0, 0}},
        {4, true, {2, 1, -1, 0}},
        {4, false, {2, 1, -1, 0}},
        {0, true, {1, 1, 0, 0}},
        {3, false, {1, 1, 0, 0}},
        {6, true, {1, 1, 0, 0}},
        {12, true, {1, 1, 0, 0}},
        {-1, true, {1, 1, 0, 0}},
    };
    for (const Row& row : rows)
        ExpectNear(row.expected, GetTextureDecodeValues(row.usage, row.linear), 1e-5f, std::to_string(row.usage).c_str());
}

TEST(TextureDecodeValues, IntensitiesAreConvertedInLinearSpace)
{
    const double rgbm = std::pow(5.0, 2.2);
    ExpectNear({5, 1, 0, 1}, GetTextureDecodeValuesWithIntensity(5, false, 0, 1.0f), 1e-6f, "RGBM, gamma");
    ExpectNear({34.493244f, 2.2f, 0, 1}, GetTextureDecodeValuesWithIntensity(5, true, 1, 1.0f), 1e-4f, "RGBM, linear");
    ExpectNear({float(Linear(0.25) * rgbm), 2.2f, 0, 1}, GetTextureDecodeValuesWithIntensity(2, true, 1, 0.25f), 1e-4f, "RGBM, linear, 0.25");
    ExpectNear({1, 1, 0, 0}, GetTextureDecodeValuesWithIntensity(1, true, 1, 0.5f), 1e-6f, "doubled range: 2 x 0.5 maps to 1");
    ExpectNear({1.2f, 1, 0, 0}, GetTextureDecodeValuesWithIntensity(7, false, 0, 0.6f), 1e-6f, "doubled range, gamma");
    // ((0.5 + 0.055) / 1.055)^2.4 = 0.21404114...
    EXPECT_NEAR(Linear(0.5), GetTextureDecodeValuesWithIntensity(0, false, 1, 0.5f).x, 5e-8);
    ExpectNear({float(Linear(0.5)), 1, 0, 0}, GetTextureDecodeValuesWithIntensity(0, false, 1, 0.5f), 5e-8f, "plain, linear space");
    ExpectNear({0.5f, 1, 0, 0}, GetTextureDecodeValuesWithIntensity(0, false, 0, 0.5f), 1e-6f, "plain, gamma space");
    ExpectNear({0.02f / 12.92f, 1, 0, 0}, GetTextureDecodeValuesWithIntensity(0, false, 1, 0.02f), 1e-8f, "the curve's linear part");
    ExpectNear({float(std::pow(1.5, 2.2)), 1, 0, 0}, GetTextureDecodeValuesWithIntensity(0, false, 1, 1.5f), 1e-5f, "above 1");
    ExpectNear({2, 1, -1, 0}, GetTextureDecodeValuesWithIntensity(4, true, 1, 0.3f), 1e-6f, "normal map");
    ExpectNear({1, 1, 0, 0}, GetTextureDecodeValuesWithIntensity(12, true, 1, 0.3f), 1e-6f, "another usage");
}

TEST(TextureFormat, ANullTextureBindingWritesOnlyAZeroID)
{
    TexEnvData record;
    std::memset(static_cast<void*>(&record), 0xAB, sizeof(record));
    BuildTexEnvData(record, nullptr, true);
    EXPECT_EQ(0u, record.textureID);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record);
    for (size_t i = sizeof(record.textureID); i < sizeof(record); ++i)
        EXPECT_EQ(0xAB, bytes[i]) << "byte " << i;
}

TEST(TextureFormat, TheBindingRecordTakesTheTexturesIDSizesAndDecodeValues)
{
    texturetest::SetUpTextureTestModules();
    texturetest::TestTexture* texture = texturetest::NewTestTexture("Glow");
    texture->width = 8;
    texture->height = 2;
    texture->SetTexel(0.125f, 0.5f);
    texture->SetLightmapFormat(5);
    texture->SetStoredColorSpace(1);
    TexEnvData record;
    BuildTexEnvData(record, texture, false);
    EXPECT_EQ(texture->GetTextureID(), record.textureID);
    EXPECT_EQ(kTexDim2D, record.dimension);
    EXPECT_EQ(0, record.bindingUsage);
    EXPECT_FALSE(record.multisampled);
    EXPECT_EQ(0.125f, record.texelSize.x);
    EXPECT_EQ(0.5f, record.texelSize.y);
    EXPECT_EQ(8.0f, record.width);
    EXPECT_EQ(2.0f, record.height);
    ExpectNear({5, 1, 0, 1}, record.decodeValues, 0.0f, "gamma space: not linear");

    // In a linear project the sRGB texture decodes as linear.
    Object* previous = GetManagerPtrFromContext(kPlayerSettings);
    PlayerSettings* settings = ProduceObject<PlayerSettings>();
    settings->Reset();
    settings->m_ActiveColorSpace = kLinearColorSpace;
    SetManagerPtrInContext(kPlayerSettings, settings);
    BuildTexEnvData(record, texture, true);
    SetManagerPtrInContext(kPlayerSettings, previous);
    DestroySingleObject(settings);
    ExpectNear({34.493244f, 2.2f, 0, 1}, record.decodeValues, 1e-4f, "linear");
    DestroySingleObject(texture);
}
