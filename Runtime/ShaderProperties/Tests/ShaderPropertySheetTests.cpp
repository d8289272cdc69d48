#include <gtest/gtest.h>
#include <xxhash.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/ShaderProperties/Tests/SheetTestSupport.h"
#include "Runtime/Testing/LogCollector.h"

using namespace sheettest;

namespace
{
class ShaderPropertySheetTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { SetUpSheetTestModules(); }
};

Vector4f StoredVector(const ShaderPropertySheet& sheet, const char* name)
{
    const int32_t offset = sheet.FindVectorValueOffset(FastPropertyName(name));
    Vector4f value(-9, -9, -9, -9);
    if (offset >= 0)
        std::memcpy(&value, sheet.GetValueBytes() + offset, sizeof(value));
    return value;
}

float StoredFloat(const ShaderPropertySheet& sheet, const char* name)
{
    float value = -9;
    const int32_t offset = sheet.FindFloatValueOffset(FastPropertyName(name));
    if (offset >= 0)
        std::memcpy(&value, sheet.GetValueBytes() + offset, sizeof(value));
    return value;
}

void ExpectVector(const Vector4f& expected, const Vector4f& actual, const std::string& what, float tolerance = 0.0f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
    EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
    EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
    EXPECT_NEAR(expected.w, actual.w, tolerance) << what;
}

// The name of a texture's companion vector, through the index its value caches.
std::string CompanionName(const ShaderPropertySheet& sheet, const char* texture, int32_t companion)
{
    const int32_t offset = sheet.FindTextureValueOffset(FastPropertyName(texture));
    if (offset < 0)
        return "no texture";
    const int32_t index = sheet.GetTextureValueAt(offset).companions[companion];
    return index < 0 ? "none" : sheet.GetName(sheet.GetKindBegin(kShaderPropertyVector) + index).GetName();
}
} // namespace

SHEET_TEST_F(ShaderPropertySheet, NamesFollowTheKindsAndValuesTheOrderOfAddition, ShaderPropertySheetTest)
{
    ShaderPropertySheet sheet;
    sheet.SetVector(FastPropertyName("_A"), Vector4f(1, 2, 3, 4));
    sheet.SetFloat(FastPropertyName("_B"), 5.0f);
    sheet.SetFloat(FastPropertyName("_C"), 6.0f);
    EXPECT_EQ((std::vector<std::string>{"_B", "_C", "_A"}), Names(sheet));
    EXPECT_EQ((std::vector<int32_t>{0, 2, 3, 3, 3, 3}), KindBegins(sheet));
    EXPECT_EQ(0u, GetShaderPropertyOffset(sheet.GetDescriptor(2)));
    EXPECT_EQ(16u, GetShaderPropertyOffset(sheet.GetDescriptor(0)));
    EXPECT_EQ(20u, GetShaderPropertyOffset(sheet.GetDescriptor(1)));
    EXPECT_EQ(24u, sheet.GetValueByteCount());
    EXPECT_EQ(5.0f, sheet.GetFloat(0));
    EXPECT_TRUE(sheet.HasProperty(FastPropertyName("_A")));
    EXPECT_FALSE(sheet.HasProperty(FastPropertyName("_D")));
    EXPECT_EQ(-1, sheet.FindFloatProperty(FastPropertyName("_A"))) << "a lookup sees one kind";
    EXPECT_EQ(2, sheet.FindVectorProperty(FastPropertyName("_A")));
}

SHEET_TEST_F(ShaderPropertySheet, TextureSettersBringTheirCompanionsOrNone, ShaderPropertySheetTest)
{
    SheetTestTexture* texture = NewSheetTestTexture();
    texture->SetTexel(0.125f, 0.5f);
    texture->reportedID = 900;
    texture->deviceWidth = 16;
    texture->deviceHeight = 4;
    struct Case
    {
        bool fullSize;
        TextureID id;
        Vector4f texelSize;
    };
    const Case cases[] = {
        {false, texture->Texture::GetTextureID(), Vector4f(0.125f, 0.5f, 8, 2)}, // own id, data size
        {true, 900, Vector4f(0.125f, 0.5f, 16, 4)},                              // reported id, full size
    };
    for (const Case& c : cases)
    {
        ShaderPropertySheet sheet;
        const TexturePropertyName names(FastPropertyName("_MainTex"));
        if (c.fullSize)
            sheet.SetTextureFullSize(names, texture);
        else
            sheet.SetTexture(names, texture);
        EXPECT_EQ((std::vector<std::string>{"_MainTex_ST", "_MainTex_TexelSize", "_MainTex_HDR", "_MainTex"}), Names(sheet));
        EXPECT_EQ(c.id, sheet.FindTextureID(FastPropertyName("_MainTex")));
        ExpectVector(Vector4f(1, 1, 0, 0), StoredVector(sheet, "_MainTex_ST"), "scale and offset");
        ExpectVector(c.texelSize, StoredVector(sheet, "_MainTex_TexelSize"), "texel size");
        ExpectVector(Vector4f(1, 1, 0, 0), StoredVector(sheet, "_MainTex_HDR"), "decode values");
        for (int i = 0; i < 3; ++i)
            EXPECT_NE(0u, sheet.GetDescriptor(i) & kShaderPropertyTextureCompanionBit);

        // Companions keep their links while properties of every kind come before them.
        sheet.SetFloat(FastPropertyName("_Later"), 1.0f);
        sheet.SetVector(FastPropertyName("_LaterVector"), Vector4f());
        sheet.SetTextureWithID(FastPropertyName("_Bare"), 5, kTexDim2D);
        EXPECT_EQ("_MainTex_ST", CompanionName(sheet, "_MainTex", kShaderTextureScaleOffset));
        EXPECT_EQ("_MainTex_TexelSize", CompanionName(sheet, "_MainTex", kShaderTextureTexelSize));
        EXPECT_EQ("_MainTex_HDR", CompanionName(sheet, "_MainTex", kShaderTextureHDRDecode));
        EXPECT_EQ("none", CompanionName(sheet, "_Bare", kShaderTextureScaleOffset)) << "a bare binding has no companions";
        EXPECT_EQ(7, sheet.GetPropertyCount());
        EXPECT_EQ(5u, sheet.FindTextureID(FastPropertyName("_Bare")));
    }
    DestroySingleObject(texture);
}

SHEET_TEST_F(ShaderPropertySheet, ATextureThatDeclinesOrNoneBindsNothing, ShaderPropertySheetTest)
{
    SheetTestTexture* texture = NewSheetTestTexture();
    texture->declines = true;
    ShaderPropertySheet sheet;
    const TexturePropertyName names(FastPropertyName("_Declined"));
    sheet.SetTextureWithTexelSize(names, 33, 64, 32, 1.0f / 64, 1.0f / 32);
    ExpectVector(Vector4f(1.0f / 64, 1.0f / 32, 64, 32), StoredVector(sheet, "_Declined_TexelSize"), "explicit texel size");
    EXPECT_EQ(33u, sheet.FindTextureID(FastPropertyName("_Declined")));
    for (const Texture* candidate : {static_cast<const Texture*>(texture), static_cast<const Texture*>(nullptr)})
    {
        sheet.SetTexture(names, candidate);
        const TextureBinding& binding = sheet.GetTextureValueAt(sheet.FindTextureValueOffset(names.name)).binding;
        EXPECT_EQ(0u, binding.textureID);
        EXPECT_EQ(kTexDimNone, binding.dimension);
        ExpectVector(Vector4f(1, 1, 1, 1), StoredVector(sheet, "_Declined_TexelSize"), "nothing bound");
        ExpectVector(Vector4f(1, 1, 0, 0), StoredVector(sheet, "_Declined_HDR"), "no decode");
    }
    DestroySingleObject(texture);
}

SHEET_TEST_F(ShaderPropertySheet, ATexEnvRecordBindsWithItsTexelSizeAndDecodeValues, ShaderPropertySheetTest)
{
    TexEnvData data;
    data.textureID = 9;
    data.dimension = kTexDim3D;
    data.bindingUsage = 2;
    data.multisampled = true;
    data.texelSize = Vector2f(0.25f, 0.5f);
    data.width = 4;
    data.height = 2;
    data.decodeValues = Vector4f(5, 1, 0, 1);
    ShaderPropertySheet sheet;
    const TexturePropertyName names(FastPropertyName("_Env"));
    sheet.SetTextureFromTexEnvData(names, &data);
    const TextureBinding& binding = sheet.GetTextureValueAt(sheet.FindTextureValueOffset(names.name)).binding;
    EXPECT_EQ(9u, binding.textureID);
    EXPECT_EQ(kTexDim3D, binding.dimension);
    EXPECT_EQ(2, binding.extraValue);
    EXPECT_EQ(1, binding.multisampled);
    ExpectVector(Vector4f(0.25f, 0.5f, 4, 2), StoredVector(sheet, "_Env_TexelSize"), "texel size");
    ExpectVector(Vector4f(5, 1, 0, 1), StoredVector(sheet, "_Env_HDR"), "decode values");

    // An empty record, or none, binds nothing.
    data.textureID = 0;
    for (const TexEnvData* record : {static_cast<const TexEnvData*>(&data), static_cast<const TexEnvData*>(nullptr)})
    {
        sheet.SetTextureFromTexEnvData(names, record);
        EXPECT_EQ(0u, sheet.FindTextureID(names.name));
        ExpectVector(Vector4f(1, 1, 1, 1), StoredVector(sheet, "_Env_TexelSize"), "nothing bound");
        ExpectVector(Vector4f(1, 1, 0, 0), StoredVector(sheet, "_Env_HDR"), "nothing bound");
    }
}

SHEET_TEST_F(ShaderPropertySheet, ABindingOfAnotherDimensionIsReportedAndKept, ShaderPropertySheetTest)
{
    SheetTestTexture* texture = NewSheetTestTexture();
    texture->dimension = kTexDimCUBE;
    texture->multisampled = true;
    texture->bindingUsage = 3;
    ShaderPropertySheet sheet;
    ShaderTextureValue declared;
    declared.binding.declaredDimension = kTexDim2D;
    sheet.SetTextureValue(FastPropertyName("_Sky"), declared);
    LogCollector log(LogCollector::kQuietConsole);
    sheet.SetTexture(TexturePropertyName(FastPropertyName("_Sky")), texture);
    EXPECT_EQ((std::vector<std::string>{"Error assigning cubemap texture to 2D texture property '_Sky': Dimensions must match"}),
              log.MessagesOf({LogTypeError}));
    const TextureBinding& binding = sheet.GetTextureValueAt(sheet.FindTextureValueOffset(FastPropertyName("_Sky"))).binding;
    EXPECT_EQ(texture->GetTextureID(), binding.textureID);
    EXPECT_EQ(kTexDimCUBE, binding.dimension);
    EXPECT_EQ(3, binding.extraValue);
    EXPECT_EQ(1, binding.multisampled);
    DestroySingleObject(texture);
}

TEST(TextureBinding, SetCheckedNamesBothDimensions)
{
    struct Case
    {
        int32_t declared;
        TextureID id;
        int32_t dimension;
        const char* message; // null: silent
    };
    const Case cases[] = {
        {kTexDim2D, 4, kTexDimCUBE, "Error assigning cubemap texture to 2D texture property '_Bind': Dimensions must match"},
        {kTexDim2D, 0, kTexDimNone, nullptr}, // clearing
        {kTexDimAny, 4, kTexDim3D, nullptr},
        {kTexDim2D, 4, kTexDim2D, nullptr},
        {kTexDim3D, 4, 9, "Error assigning Invalid texture to 3D texture property '_Bind': Dimensions must match"},
        {kTexDimCubeArray, 4, kTexDim2DArray, "Error assigning texarray texture to cubearray texture property '_Bind': Dimensions must match"},
    };
    for (const Case& c : cases)
    {
        TextureBinding binding;
        binding.declaredDimension = c.declared;
        LogCollector log(LogCollector::kQuietConsole);
        TextureBinding::SetChecked(binding, c.id, c.dimension, 7, 2, FastPropertyName("_Bind"));
        const std::vector<std::string> expected = c.message != nullptr ? std::vector<std::string>{c.message} : std::vector<std::string>{};
        EXPECT_EQ(expected, log.Messages()) << c.dimension;
        EXPECT_EQ(c.id, binding.textureID);
        EXPECT_EQ(c.dimension, binding.dimension);
        EXPECT_EQ(7, binding.extraValue);
        EXPECT_EQ(0, binding.multisampled) << "only a request of exactly 1 sets the flag";
    }
}

SHEET_TEST_F(ShaderPropertySheet, ScaleAndOffsetSnapOnlyWhenBothComponentsAreClose, ShaderPropertySheetTest)
{
    struct Case
    {
        Vector2f scale;
        Vector2f offset;
        Vector4f stored;
    };
    const Case cases[] = {
        {Vector2f(1.0000005f, 2.0f), Vector2f(0, 0), Vector4f(1.0000005f, 2.0f, 0, 0)},
        {Vector2f(1.0000005f, 0.9999995f), Vector2f(0, 0), Vector4f(1, 1, 0, 0)},
        {Vector2f(3, 4), Vector2f(0.0000005f, -0.0000005f), Vector4f(3, 4, 0, 0)},
        {Vector2f(3, 4), Vector2f(0.0000005f, 0.5f), Vector4f(3, 4, 0.0000005f, 0.5f)},
    };
    for (const Case& c : cases)
    {
        ShaderPropertySheet sheet;
        sheet.SetTextureScaleOffset(TexturePropertyName(FastPropertyName("_Tiled")), c.scale, c.offset);
        const Vector4f stored = StoredVector(sheet, "_Tiled_ST");
        EXPECT_EQ(0, std::memcmp(&c.stored, &stored, sizeof(stored))) << c.scale.x << " " << c.scale.y << " " << c.offset.x;
    }
}

SHEET_TEST_F(ShaderPropertySheet, ArraysAreCappedWithTheirWarnings, ShaderPropertySheetTest)
{
    ShaderPropertySheet sheet;
    std::vector<float> values(2000);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = float(i);
    LogCollector log(LogCollector::kQuietConsole);
    const int big = sheet.SetArrayProperty(FastPropertyName("_A"), kShaderPropertyFloat, values.data(), 2000);
    ASSERT_GE(big, 0);
    EXPECT_EQ(1023u, GetShaderPropertyCount(sheet.GetDescriptor(big)));
    EXPECT_EQ(1022.0f, reinterpret_cast<const float*>(sheet.GetValueBytes() + GetShaderPropertyOffset(sheet.GetDescriptor(big)))[1022]);

    const int small = sheet.SetArrayProperty(FastPropertyName("_B"), kShaderPropertyFloat, values.data() + 100, 10);
    const int again = sheet.SetArrayProperty(FastPropertyName("_B"), kShaderPropertyFloat, values.data(), 1023);
    EXPECT_EQ(small, again);
    EXPECT_EQ(10u, GetShaderPropertyCount(sheet.GetDescriptor(again)));
    const float* written = reinterpret_cast<const float*>(sheet.GetValueBytes() + GetShaderPropertyOffset(sheet.GetDescriptor(again)));
    EXPECT_EQ(0.0f, written[0]);
    EXPECT_EQ(9.0f, written[9]);
    EXPECT_EQ((std::vector<std::string>{"Property (_A) exceeds maximum allowed array size (2000). Cap to (1023).",
                                        "Property (_B) exceeds previous array size (1023 vs 10). Cap to previous size."}),
              log.Messages());
    EXPECT_EQ((std::vector<int32_t>{kLogModeScriptingWarning, kLogModeScriptingWarning}), log.Modes());

    // A longer array keeps its elements beyond the count; none and a count of 0 change nothing.
    EXPECT_EQ(big, sheet.SetArrayProperty(FastPropertyName("_A"), kShaderPropertyFloat, nullptr, 2));
    EXPECT_EQ(0.0f, reinterpret_cast<const float*>(sheet.GetValueBytes() + GetShaderPropertyOffset(sheet.GetDescriptor(big)))[1]);
    EXPECT_EQ(2.0f, reinterpret_cast<const float*>(sheet.GetValueBytes() + GetShaderPropertyOffset(sheet.GetDescriptor(big)))[2]);
    EXPECT_EQ(-1, sheet.SetArrayProperty(FastPropertyName("_C"), kShaderPropertyFloat, values.data(), 0));
    EXPECT_EQ(-1, sheet.FindFloatProperty(FastPropertyName("_C")));
}

SHEET_TEST_F(ShaderPropertySheet, ColoursAreStoredLinearInALinearProject, ShaderPropertySheetTest)
{
    const float half = powf((0.5f + 0.055f) / 1.055f, 2.4f); // 0.21404114
    const float above = powf(2.0f, 2.2f);                    // 4.594794
    struct Case
    {
        int32_t colorSpace;
        Vector4f set;
        uint32_t flags;
        Vector4f stored;
    };
    const Case cases[] = {
        {kLinearColorSpace, Vector4f(0.5f, 0.5f, 0.5f, 0.5f), kShaderPropertyFlagColor, Vector4f(half, half, half, 0.5f)},
        {kLinearColorSpace, Vector4f(1, 2, 0.02f, 2), kShaderPropertyFlagColor, Vector4f(1, above, 0.02f / 12.92f, 2)},
        {kLinearColorSpace, Vector4f(0.5f, 0.5f, 0.5f, 0.5f), kShaderPropertyFlagNone, Vector4f(0.5f, 0.5f, 0.5f, 0.5f)},
        {kGammaColorSpace, Vector4f(0.5f, 0.5f, 0.5f, 0.5f), kShaderPropertyFlagColor, Vector4f(0.5f, 0.5f, 0.5f, 0.5f)},
    };
    for (const Case& c : cases)
    {
        ColorSpaceScope space(c.colorSpace);
        ShaderPropertySheet sheet;
        sheet.SetVector(FastPropertyName("_Tint"), c.set, c.flags);
        const std::string what = std::to_string(c.colorSpace) + " " + std::to_string(c.set.y) + " " + std::to_string(c.flags);
        const Vector4f stored = StoredVector(sheet, "_Tint");
        EXPECT_FLOAT_EQ(c.stored.x, stored.x) << what;
        EXPECT_FLOAT_EQ(c.stored.y, stored.y) << what;
        EXPECT_FLOAT_EQ(c.stored.z, stored.z) << what;
        EXPECT_EQ(c.stored.w, stored.w) << what;
        ExpectVector(c.set, sheet.GetVector(0), what, 1e-6f);
    }

    // Once a colour, always a colour: later sets without the flag convert too.
    ColorSpaceScope linear(kLinearColorSpace);
    ShaderPropertySheet sheet;
    sheet.SetFloat(FastPropertyName("_Level"), 0.5f, kShaderPropertyFlagColor);
    sheet.SetFloat(FastPropertyName("_Level"), 0.5f);
    EXPECT_FLOAT_EQ(half, StoredFloat(sheet, "_Level"));
    EXPECT_NEAR(0.5f, sheet.GetFloat(0), 1e-6f);
    EXPECT_NE(0u, sheet.GetDescriptor(0) & kShaderPropertyColorBit);
    sheet.SetFloat(FastPropertyName("_Level"), 1.0f);
    EXPECT_EQ(1.0f, StoredFloat(sheet, "_Level"));
    EXPECT_EQ(1.0f, sheet.GetFloat(0));
}

SHEET_TEST_F(ShaderPropertySheet, OneComponentStartsFromTheStoredValueOrTheDefault, ShaderPropertySheetTest)
{
    ColorSpaceScope linear(kLinearColorSpace);
    const float half = powf((0.5f + 0.055f) / 1.055f, 2.4f);
    ShaderPropertySheet sheet;
    // New: the default's x, y, z are converted first; alpha is taken as it is.
    sheet.SetVectorComponent(FastPropertyName("_Rim"), 1, Vector4f(0.5f, 0.5f, 0.5f, 0.5f), kShaderPropertyFlagColor, 1.0f);
    ExpectVector(Vector4f(half, 1.0f, half, 0.5f), StoredVector(sheet, "_Rim"), "new colour, component 1", 1e-7f);
    sheet.SetVectorComponent(FastPropertyName("_Rim"), 3, Vector4f(), kShaderPropertyFlagNone, 0.25f);
    ExpectVector(Vector4f(half, 1.0f, half, 0.25f), StoredVector(sheet, "_Rim"), "alpha is never converted", 1e-7f);
    sheet.SetVectorComponent(FastPropertyName("_Plain"), 2, Vector4f(1, 2, 3, 4), kShaderPropertyFlagNone, 0.5f);
    ExpectVector(Vector4f(1, 2, 0.5f, 4), StoredVector(sheet, "_Plain"), "not a colour");

    LogCollector log(LogCollector::kQuietConsole);
    sheet.SetVectorComponent(FastPropertyName("_Plain"), 4, Vector4f(), kShaderPropertyFlagNone, 9.0f);
    EXPECT_EQ(1u, log.MessagesOf({LogTypeError}).size());
    ExpectVector(Vector4f(1, 2, 0.5f, 4), StoredVector(sheet, "_Plain"), "no fifth component");
}

SHEET_TEST_F(ShaderPropertySheet, NewValueBytesAreAlwaysWrittenBeforeTheyAreRead, ShaderPropertySheetTest)
{
    // Every new block of this label starts as 0xCD bytes: none may survive in the values.
    FillingLabelScope filling;
    ShaderPropertySheet sheet(filling.label);
    sheet.SetVectorComponent(FastPropertyName("_Component"), 0, Vector4f(1, 2, 3, 4), kShaderPropertyFlagNone, 5.0f);
    sheet.SetArrayProperty(FastPropertyName("_Zeros"), kShaderPropertyMatrix, nullptr, 3);
    sheet.SetTextureWithID(FastPropertyName("_Bare"), 3, kTexDim2D);
    sheet.SetTexture(TexturePropertyName(FastPropertyName("_Empty")), nullptr);
    sheet.SetTextureScaleOffset(TexturePropertyName(FastPropertyName("_Scaled")), Vector2f(2, 2), Vector2f(0, 0));
    sheet.SetBuffer(FastPropertyName("_Buffer"), 6);
    ASSERT_GT(filling.allocator.allocations, 0);
    const uint8_t* bytes = sheet.GetValueBytes();
    for (size_t i = 0; i < sheet.GetValueByteCount(); ++i)
        ASSERT_NE(0xCD, bytes[i]) << "byte " << i << " was never written";
    sheet.DestroyInPlace();
    EXPECT_EQ(filling.allocator.allocations, filling.allocator.frees);
}

SHEET_TEST_F(ShaderPropertySheet, ValuesBeyondOneMebibyteAreRefusedNotWrapped, ShaderPropertySheetTest)
{
    ShaderPropertySheet sheet;
    // 16 arrays of 1023 matrices take 1,047,552 bytes; a 17th would pass the 20-bit offsets.
    for (int i = 0; i < 16; ++i)
        ASSERT_GE(sheet.SetArrayProperty(FastPropertyName(("_Big" + std::to_string(i)).c_str()), kShaderPropertyMatrix, nullptr, 1023), 0);
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_EQ(-1, sheet.SetArrayProperty(FastPropertyName("_Big16"), kShaderPropertyMatrix, nullptr, 1023));
    EXPECT_EQ((std::vector<std::string>{"Property sheet value storage exceeds 1 MiB; property '_Big16' not added"}), log.Messages());
    EXPECT_EQ(16, sheet.GetPropertyCount());
    // What still fits is added, and nothing aliases what came before.
    sheet.SetFloat(FastPropertyName("_Small"), 3.0f);
    EXPECT_EQ(3.0f, StoredFloat(sheet, "_Small"));
    EXPECT_EQ(1047552u, GetShaderPropertyOffset(sheet.GetDescriptor(sheet.FindFloatProperty(FastPropertyName("_Small")))));
}

SHEET_TEST_F(ShaderPropertySheet, HashesChainXXH32OverNamesDescriptorsAndValues, ShaderPropertySheetTest)
{
    ShaderPropertySheet empty;
    empty.ComputeHash();
    EXPECT_EQ(0u, empty.GetHash());
    EXPECT_EQ(0u, empty.GetLayoutHash());

    ShaderPropertySheet first;
    ShaderPropertySheet second;
    for (ShaderPropertySheet* sheet : {&first, &second})
    {
        sheet->SetVector(FastPropertyName("_HashV"), Vector4f(1, 2, 3, 4));
        sheet->SetFloat(FastPropertyName("_HashF"), 0.25f);
        sheet->SetTextureWithID(FastPropertyName("_HashT"), 8, kTexDim2D);
        sheet->ComputeHash();
    }
    const size_t n = size_t(first.GetPropertyCount());
    std::vector<int32_t> names;
    std::vector<uint32_t> descriptors;
    for (size_t i = 0; i < n; ++i)
    {
        names.push_back(first.GetName(int(i)).index);
        descriptors.push_back(first.GetDescriptor(int(i)));
    }
    const uint32_t layout = XXH32(descriptors.data(), 4 * n, XXH32(names.data(), 4 * n, 0x8F37154Bu));
    EXPECT_EQ(layout, first.GetLayoutHash());
    EXPECT_EQ(XXH32(first.GetValueBytes(), first.GetValueByteCount(), layout), first.GetHash());
    EXPECT_EQ(first.GetHash(), second.GetHash());
    EXPECT_EQ(first.GetLayoutHash(), second.GetLayoutHash());

    // Setters leave the hashes as they were; a value change moves the hash, not the layout's.
    second.SetFloat(FastPropertyName("_HashF"), 0.5f);
    EXPECT_EQ(first.GetHash(), second.GetHash());
    second.ComputeHash();
    EXPECT_NE(first.GetHash(), second.GetHash());
    EXPECT_EQ(first.GetLayoutHash(), second.GetLayoutHash());
}

SHEET_TEST_F(ShaderPropertySheet, RemovingATextureIDClearsEveryBindingAndKeepsTheCompanions, ShaderPropertySheetTest)
{
    ShaderPropertySheet sheet;
    sheet.SetTextureWithTexelSize(TexturePropertyName(FastPropertyName("_One")), 41, 4, 4, 0.25f, 0.25f);
    sheet.SetTextureWithTexelSize(TexturePropertyName(FastPropertyName("_Two")), 41, 2, 2, 0.5f, 0.5f);
    sheet.SetTextureWithID(FastPropertyName("_Other"), 42, kTexDim2D);
    sheet.RemoveTextureID(41);
    EXPECT_EQ(0u, sheet.FindTextureID(FastPropertyName("_One")));
    EXPECT_EQ(0u, sheet.FindTextureID(FastPropertyName("_Two")));
    EXPECT_EQ(42u, sheet.FindTextureID(FastPropertyName("_Other")));
    ExpectVector(Vector4f(0.25f, 0.25f, 4, 4), StoredVector(sheet, "_One_TexelSize"), "companion kept");
    ExpectVector(Vector4f(0.5f, 0.5f, 2, 2), StoredVector(sheet, "_Two_TexelSize"), "companion kept");
}

SHEET_TEST_F(ShaderPropertySheet, CopiesCarryTexturesWithCompanionsAndColourBits, ShaderPropertySheetTest)
{
    ColorSpaceScope linear(kLinearColorSpace);
    ShaderPropertySheet source;
    TexturePropertyName names(FastPropertyName("_Src"));
    names.companions[kShaderTextureScaleOffset] = FastPropertyName("_SrcTiling");
    source.SetTextureWithTexelSize(names, 12, 8, 8, 0.125f, 0.125f);
    source.SetTextureScaleOffset(names, Vector2f(2, 3), Vector2f(0.5f, 0));
    source.SetVector(FastPropertyName("_SrcColor"), Vector4f(0.5f, 0.5f, 0.5f, 1), kShaderPropertyFlagColor);

    ShaderPropertySheet copy;
    copy.SetFloat(FastPropertyName("_First"), 1.0f);
    copy.CopyTexturePropertyFrom(source, FastPropertyName("_Src"));
    copy.CopyVectorPropertyFrom(source, source.FindVectorProperty(FastPropertyName("_SrcColor")));
    EXPECT_EQ(12u, copy.FindTextureID(FastPropertyName("_Src")));
    ExpectVector(Vector4f(2, 3, 0.5f, 0), StoredVector(copy, "_SrcTiling"), "named companion");
    EXPECT_EQ("_SrcTiling", CompanionName(copy, "_Src", kShaderTextureScaleOffset));
    ExpectVector(Vector4f(0.125f, 0.125f, 8, 8), StoredVector(copy, "_Src_TexelSize"), "texel size");
    ExpectVector(StoredVector(source, "_SrcColor"), StoredVector(copy, "_SrcColor"), "stored bytes as they are");
    ExpectVector(Vector4f(0.5f, 0.5f, 0.5f, 1), copy.GetVector(copy.FindVectorProperty(FastPropertyName("_SrcColor"))), "still a colour", 1e-6f);

    ShaderPropertySheet whole(MemLabelIdentifier::Shader, source);
    whole.ComputeHash();
    source.ComputeHash();
    EXPECT_EQ(source.GetHash(), whole.GetHash());
    EXPECT_NE(source.GetValueBytes(), whole.GetValueBytes());
    whole.Clear(true);
    EXPECT_EQ(0, whole.GetPropertyCount());
    EXPECT_EQ(0u, whole.GetHash());
    EXPECT_EQ(0u, whole.GetValueByteCount());
}
