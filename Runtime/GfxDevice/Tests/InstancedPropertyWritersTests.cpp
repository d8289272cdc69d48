#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include "Runtime/GfxDevice/InstancedPropertyWriters.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCollector.h"

TEST(InstancedWriters, SourceIsTheInstanceSheetThenTheDefaultSheet)
{
    ShaderPropertySheet instance, defaults;
    instance.SetFloat(FastPropertyName("_Before"), 0.0f);
    instance.SetVector(FastPropertyName("_Color"), Vector4f(1, 2, 3, 4));
    defaults.SetVector(FastPropertyName("_Color"), Vector4f(5, 6, 7, 8));
    defaults.SetVector(FastPropertyName("_Tint"), Vector4f(9, 9, 9, 9));
    const struct
    {
        const char* name;
        int32_t kind;
        const ShaderPropertySheet* instanceSheet;
        int32_t result;
        float firstValue;
    } rows[] = {
        {"_Color", kShaderPropertyVector, &instance, 0, 1.0f},
        {"_Color", kShaderPropertyVector, nullptr, 1, 5.0f},
        {"_Tint", kShaderPropertyVector, &instance, 1, 9.0f},
        {"_Color", kShaderPropertyFloat, &instance, 2, 0.0f}, // the kind must match
        {"_Missing", kShaderPropertyVector, &instance, 2, 0.0f},
    };
    for (const auto& r : rows)
    {
        const InstancePropertySource source = FindInstancePropertySource(FastPropertyName(r.name), r.kind, r.instanceSheet, defaults);
        EXPECT_EQ(r.result, source.result) << r.name << " " << r.kind;
        if (r.result == kInstancePropertyMissing)
        {
            EXPECT_EQ(-1, source.index);
            EXPECT_EQ(0, source.valueOffset);
            continue;
        }
        const ShaderPropertySheet& sheet = r.result == 0 ? instance : defaults;
        EXPECT_EQ(r.name, std::string(sheet.GetName(source.index).GetName()));
        float value;
        std::memcpy(&value, sheet.GetValueBytes() + source.valueOffset, sizeof(value));
        EXPECT_EQ(r.firstValue, value) << r.name;
    }
}

TEST(InstancedWriters, HalfConversionRoundsSaturatesAndQuietsNaN)
{
    const struct
    {
        float value;
        uint16_t half;
    } rows[] = {
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {1.0f + 1.0f / 2048.0f, 0x3C01},     // halfway between 1 and its next half: away from zero
        {-(1.0f + 1.0f / 2048.0f), 0xBC01},
        {1.0f + 1.0f / 4096.0f, 0x3C00},     // below halfway: down
        {65504.0f, 0x7BFF},
        {65520.0f, 0x7C00},                  // halfway to the next power: infinity
        {1.0e10f, 0x7C00},
        {-std::numeric_limits<float>::infinity(), 0xFC00},
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.half, InstancedFloatToHalf(r.value)) << r.value;
    float signalling;
    const uint32_t bits = 0x7F800001u;
    std::memcpy(&signalling, &bits, sizeof(bits));
    for (float nan : {std::numeric_limits<float>::quiet_NaN(), signalling})
    {
        const uint16_t half = InstancedFloatToHalf(nan);
        EXPECT_EQ(0x7C00, half & 0x7C00);
        EXPECT_NE(0, half & 0x0200) << "quiet";
    }
}

TEST(InstancedWriters, ValuesAreStoredInThePropertyType)
{
    const float values[4] = {1.5f, -2.75f, 3.0f, -0.5f};
    uint8_t bytes[16];
    ASSERT_TRUE(WriteInstancedValue(bytes, kInstancedPropertyFloat, 4, values));
    EXPECT_EQ(0, std::memcmp(bytes, values, 16));
    ASSERT_TRUE(WriteInstancedValue(bytes, kInstancedPropertyInt, 4, values));
    int32_t ints[4];
    std::memcpy(ints, bytes, 16);
    EXPECT_EQ(1, ints[0]);
    EXPECT_EQ(-2, ints[1]);
    EXPECT_EQ(3, ints[2]);
    EXPECT_EQ(0, ints[3]);
    ASSERT_TRUE(WriteInstancedValue(bytes, kInstancedPropertyHalf, 2, values));
    uint16_t halves[2];
    std::memcpy(halves, bytes, 4);
    EXPECT_EQ(0x3E00, halves[0]);
    EXPECT_EQ(0xC180, halves[1]);

    const struct
    {
        InstancedPropertyType type;
        uint32_t components;
        bool writable;
    } rows[] = {
        {kInstancedPropertyFloat, 9, false}, // a float3x3
        {kInstancedPropertyFloat, 12, true},
        {kInstancedPropertyFloat, 32, true},
        {kInstancedPropertyHalf, 32, false},
        {kInstancedPropertyHalf, 16, true},
        {kInstancedPropertyInt, 6, false},
        {kInstancedPropertyInt, 0, false},
    };
    for (const auto& r : rows)
    {
        const float many[32] = {};
        uint8_t wide[128];
        EXPECT_EQ(r.writable, IsInstancedValueWritable(r.type, r.components)) << r.components;
        EXPECT_EQ(r.writable, WriteInstancedValue(wide, r.type, r.components, many)) << r.components;
    }
    LogCollector log(LogCollector::kQuietConsole);
    LogUnsupportedInstancedProperty(FastPropertyName("_Basis"));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Instancing: Ignore property '_Basis' because the data type is not supported. Values are undefined.", log.Entries()[0].message);
    EXPECT_EQ(LogTypeWarning, log.Entries()[0].type);
    EXPECT_EQ("", log.Entries()[0].file);
}
