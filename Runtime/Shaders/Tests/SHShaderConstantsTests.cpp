#include <gtest/gtest.h>
#include "Runtime/Shaders/SHShaderConstants.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"

TEST(SphericalHarmonics, NullSheetGivesTheDefaults)
{
    const SHShaderConstants k = GetSHShaderConstantsFromSheet(nullptr);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(k.vectors[i] == Vector4f());
    EXPECT_TRUE(k.vectors[6] == Vector4f(0, 0, 0, 1));
}

TEST(SphericalHarmonics, SheetVectorsOverrideByName)
{
    ShaderPropertySheet sheet;
    sheet.SetVector(FastPropertyName("_Color"), Vector4f(9, 9, 9, 9));
    sheet.SetVector(FastPropertyName("kestu_SHBg"), Vector4f(1, 2, 3, 4));
    sheet.SetVector(FastPropertyName("kestu_SHC"), Vector4f(5, 6, 7, 8));
    sheet.SetVector(FastPropertyName("kestu_SHAr"), Vector4f(0, 0, 0, 0.5f));
    sheet.SetVector(FastPropertyName("kestu_SHAr"), Vector4f(0, 0, 0, 0.25f)); // replaces
    sheet.SetVector(FastPropertyName("KESTU_SHAG"), Vector4f(7, 7, 7, 7));     // not a built-in name
    sheet.SetVector(FastPropertyName(), Vector4f(6, 6, 6, 6));
    EXPECT_EQ(6, sheet.GetPropertyCount(kShaderPropertyVector));

    const SHShaderConstants k = GetSHShaderConstantsFromSheet(&sheet);
    EXPECT_TRUE(k.vectors[0] == Vector4f(0, 0, 0, 0.25f));
    EXPECT_TRUE(k.vectors[1] == Vector4f());
    EXPECT_TRUE(k.vectors[4] == Vector4f(1, 2, 3, 4));
    EXPECT_TRUE(k.vectors[6] == Vector4f(5, 6, 7, 8));
    for (int i : {1, 2, 3, 5})
        EXPECT_TRUE(k.vectors[i] == Vector4f()) << i;
}
