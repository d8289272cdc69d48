#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include "Modules/JSONSerialize/Tests/JsonTestSupport.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/BoundsInt.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Math/VectorInt.h"
#include "Runtime/Serialize/FieldRenameRegistry.h"
#include "Runtime/Utilities/BitField.h"
#include "Runtime/Utilities/PropertyName.h"

using namespace jsontest;

namespace
{
// Reads {"v": <node>} into a target that starts as initial.
template<class T>
T ReadNode(const char* node, T initial, uint32_t metaFlags = kNoTransferMetaFlags)
{
    ReadField(std::string("{\"v\":") + node + "}", initial, metaFlags);
    return initial;
}

void ExpectSameGradient(const Gradient& expected, const Gradient& actual)
{
    for (int i = 0; i < kGradientMaxNumKeys; ++i)
    {
        EXPECT_EQ(expected.m_Keys[i], actual.m_Keys[i]) << "key " << i;
        EXPECT_EQ(expected.m_ColorTimes[i], actual.m_ColorTimes[i]) << "colour time " << i;
        EXPECT_EQ(expected.m_AlphaTimes[i], actual.m_AlphaTimes[i]) << "alpha time " << i;
    }
    EXPECT_EQ(expected.m_NumColorKeys, actual.m_NumColorKeys);
    EXPECT_EQ(expected.m_NumAlphaKeys, actual.m_NumAlphaKeys);
    EXPECT_EQ(expected.m_Mode, actual.m_Mode);
}

uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}
} // namespace

TEST(JsonValueForms, Leaves)
{
    const struct
    {
        const char* node;
        int32_t expected;
    } signedCases[] = {
        {"7", 7}, {"7.9", 7}, {"\"7\"", 7}, {"\" -7abc\"", -7}, {"true", 0}, {"null", 0}, {"{}", 0},
        {"-2.5", 0}, {"-8", -8}, {"3000000000", int32_t(3000000000u)}, {"\"abc\"", 0},
    };
    for (const auto& c : signedCases)
        EXPECT_EQ(c.expected, ReadNode<int32_t>(c.node, 99)) << c.node;
    EXPECT_EQ(int8_t(-56), ReadNode<int8_t>("200", 1));
    EXPECT_EQ(int16_t(-25536), ReadNode<int16_t>("\"40000\"", 1));

    const struct
    {
        const char* node;
        uint32_t metaFlags;
        uint8_t expected;
    } byteCases[] = {
        {"true", MetaBooleanByte, 1}, {"\"TRUE\"", MetaBooleanByte, 1}, {"1", MetaBooleanByte, 1},
        {"false", MetaBooleanByte, 0}, {"\"False\"", MetaBooleanByte, 0}, {"0", MetaBooleanByte, 0},
        {"true", 0, 0}, {"300", 0, 44}, {"\"TRUE\"", 0, 0}, {"\"7\"", 0, 7},
    };
    for (const auto& c : byteCases)
        EXPECT_EQ(c.expected, ReadNode<uint8_t>(c.node, 99, c.metaFlags)) << c.node << " flags " << c.metaFlags;

    const struct
    {
        const char* node;
        uint32_t expected;
    } unsignedCases[] = {
        {"-1", 0}, {"\"-1\"", 4294967295u}, {"4294967296", 4294967295u}, {"3000000000", 3000000000u},
        {"NaN", 0}, {"7.9", 7}, {"true", 0}, {"[]", 0},
    };
    for (const auto& c : unsignedCases)
        EXPECT_EQ(c.expected, ReadNode<uint32_t>(c.node, 99)) << c.node;
    EXPECT_EQ(uint16_t(4464), ReadNode<uint16_t>("70000", 1));

    // 8-byte integers: exact beyond 2^53, truncation of other numbers, other kinds left alone.
    EXPECT_EQ(9007199254740993ll, ReadNode<int64_t>("9007199254740993", 5));
    EXPECT_EQ(-9007199254740993ll, ReadNode<int64_t>("-9007199254740993", 5));
    EXPECT_EQ(4294967295ll, ReadNode<int64_t>("1.5e10", 5));
    EXPECT_EQ(5, ReadNode<int64_t>("true", 5));
    EXPECT_EQ(5, ReadNode<int64_t>("null", 5));
    EXPECT_EQ(-12, ReadNode<int64_t>("\"-12\"", 5));
    EXPECT_EQ(18446744073709551615ull, ReadNode<uint64_t>("18446744073709551615", 5));
    EXPECT_EQ(18446744073709551615ull, ReadNode<uint64_t>("\"-1\"", 5));
    EXPECT_EQ(0u, ReadNode<uint64_t>("-1", 5));

    const struct
    {
        const char* node;
        float expected;
    } floatCases[] = {
        {"\"2.5\"", 2.5f}, {"\"1e3\"", 1.0f}, {"\"abc\"", 0.0f}, {"3", 3.0f}, {"null", 0.0f}, {"0.1", 0.1f}, {"{}", 0.0f},
    };
    for (const auto& c : floatCases)
        EXPECT_EQ(c.expected, ReadNode<float>(c.node, 99.0f)) << c.node;
    EXPECT_TRUE(std::isnan(ReadNode<float>("NaN", 0.0f)));
    EXPECT_EQ(double(0.1f), ReadNode<double>("\"0.1\"", 9.0)) << "text has float precision";
    EXPECT_EQ(0.1, ReadNode<double>("0.1", 9.0));
    EXPECT_EQ(0.0, ReadNode<double>("false", 9.0));

    const struct
    {
        const char* node;
        const char* expected;
    } stringCases[] = {
        {"12", "12"}, {"1.5", "1.500000"}, {"false", "false"}, {"true", "true"}, {"null", ""}, {"-3", "-3"},
        {"3000000000", "3000000000"}, {"-3000000000", "-3000000000"}, {"18446744073709551615", "18446744073709551615"},
        {"{\"a\":1}", ""}, {"[1]", ""}, {"\"t\\u00e9xt\"", "t\xc3\xa9xt"},
    };
    for (const auto& c : stringCases)
        EXPECT_EQ(c.expected, Text(ReadNode<basic_string>(c.node, basic_string("old")))) << c.node;
    EXPECT_EQ(std::string("a\0b", 3), Text(ReadNode<basic_string>("\"a\\u0000b\"", basic_string())));
}

TEST(JsonValueForms, HexText)
{
    // Bytes 08 07 ... 01 from least to most significant.
    const uint64_t value = 0x0102030405060708ull;
    EXPECT_EQ("{\"v\":\"0807060504030201\"}", WriteField(value, MetaHexText64));
    EXPECT_EQ(value, ReadNode<uint64_t>("\"0807060504030201\"", 0, MetaHexText64));
    EXPECT_EQ(0xABCDEF0123456789ull, ReadNode<uint64_t>("\"8967452301efcdab\"", 0, MetaHexText64));
    EXPECT_EQ(0xABCDEF0123456789ull, ReadNode<uint64_t>("\"8967452301EFCDAB\"", 0, MetaHexText64));
    EXPECT_EQ(int64_t(-2), ReadNode<int64_t>("\"feffffffffffffff\"", 0, MetaHexText64));
    // Only the digits that are there are read; text beyond 16 digits is ignored.
    EXPECT_EQ(0x0201ull, ReadNode<uint64_t>("\"0102\"", 5, MetaHexText64));
    EXPECT_EQ(0x0201ull, ReadNode<uint64_t>("\"01020\"", 5, MetaHexText64));
    EXPECT_EQ(0ull, ReadNode<uint64_t>("\"\"", 5, MetaHexText64));
    EXPECT_EQ(1ull, ReadNode<uint64_t>("\"0100000000000000ff\"", 5, MetaHexText64));
    // A number under the hex form leaves the value alone.
    EXPECT_EQ(5ull, ReadNode<uint64_t>("7", 5, MetaHexText64));
}

namespace
{
// Every value type with a JSON form, for a round trip.
struct AllForms
{
    int8_t s8 = -8;
    uint8_t u8 = 200;
    int16_t s16 = -16000;
    uint16_t u16 = 65000;
    int32_t s32 = -2000000000;
    uint32_t u32 = 4000000000u;
    int64_t s64 = -9000000000000000001ll;
    uint64_t u64 = 18000000000000000001ull;
    float f = 0.1f;
    double d = 0.3;
    basic_string text = basic_string("t\"e\\x\tt \xc3\xa9");
    Vector2f v2 = Vector2f(1.5f, -2.5f);
    Vector3f v3 = Vector3f(1, 2, 3);
    Vector4f v4 = Vector4f(4, 5, 6, 7);
    Quaternionf q = Quaternionf(0.5f, 0.25f, 0.125f, 0.75f);
    int2_storage i2 = int2_storage(-1, 2);
    int3_storage i3 = int3_storage(3, -4, 5);
    ColorRGBAf color = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
    ColorRGBA32 color32 = ColorRGBA32(1, 2, 3, 255);
    AABB box = AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
    BoundsInt bounds = {int3_storage(1, 2, 3), int3_storage(4, 5, 6)};
    Rectf rect = Rectf(1, 2, 3, 4);
    RectInt rectInt = RectInt(-1, -2, 3, 4);
    Matrix4x4f matrix = Matrix4x4f(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    BitField mask = {0x80000020u};
    PropertyName property = {-42};
    RectOffset offset = {1, 2, 3, 4};
    AnimationCurve curve;
    Gradient gradient;
    dynamic_array<Vector3f> points = dynamic_array<Vector3f>(MemLabelIdentifier::TempAlloc);
    dynamic_array<basic_string> names = dynamic_array<basic_string>(MemLabelIdentifier::TempAlloc);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(s8); TRANSFER(u8); TRANSFER(s16); TRANSFER(u16); TRANSFER(s32); TRANSFER(u32);
        TRANSFER(s64); TRANSFER(u64); TRANSFER(f); TRANSFER(d); TRANSFER(text); TRANSFER(v2); TRANSFER(v3);
        TRANSFER(v4); TRANSFER(q); TRANSFER(i2); TRANSFER(i3); TRANSFER(color); TRANSFER(color32); TRANSFER(box);
        TRANSFER(bounds); TRANSFER(rect); TRANSFER(rectInt); TRANSFER(matrix); TRANSFER(mask); TRANSFER(property);
        TRANSFER(offset); TRANSFER(curve); TRANSFER(gradient); TRANSFER(points); TRANSFER(names);
    }
};

void Clear(AllForms& forms)
{
    forms.s8 = 0; forms.u8 = 0; forms.s16 = 0; forms.u16 = 0; forms.s32 = 0; forms.u32 = 0; forms.s64 = 0; forms.u64 = 0;
    forms.f = 0; forms.d = 0; forms.text.assign(""); forms.v2 = Vector2f(); forms.v3 = Vector3f(); forms.v4 = Vector4f();
    forms.q = Quaternionf(0, 0, 0, 0); forms.i2 = int2_storage(); forms.i3 = int3_storage(); forms.color = ColorRGBAf();
    forms.color32 = ColorRGBA32(); forms.box = AABB(); forms.bounds = BoundsInt(); forms.rect = Rectf(); forms.rectInt = RectInt();
    std::memset(forms.matrix.m_Data, 0, sizeof(forms.matrix.m_Data)); forms.mask = BitField(); forms.property = PropertyName();
    forms.offset = RectOffset(); forms.curve = AnimationCurve(); forms.gradient = Gradient(); forms.points.clear(); forms.names.clear();
}
} // namespace

TEST(JsonValueForms, RoundTrip)
{
    AllForms written;
    written.curve.m_Curve.push_back(Keyframe(0.5f, 2.0f));
    written.curve.m_Curve.push_back(Keyframe(1.5f, -1.0f));
    written.curve.m_Curve[1].weightedMode = 3;
    written.curve.m_PreInfinity = 1;
    written.gradient.m_Keys[3] = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    written.gradient.m_ColorTimes[3] = 1234;
    written.gradient.m_NumColorKeys = 4;
    written.gradient.m_Mode = kGradientModeFixed;
    written.points.push_back(Vector3f(7, 8, 9));
    written.names.push_back(basic_string("a"));
    written.names.push_back(basic_string("a longer name than the inline buffer"));

    for (uint32_t outputFlags : {kJsonOutputCompact, kJsonOutputIndented})
    {
        JsonTransferWriter writer(kNoTransferFlags, outputFlags);
        written.Transfer(writer);
        basic_string text(MemLabelIdentifier::TempAlloc);
        writer.OutputToString(text);

        AllForms read;
        Clear(read);
        std::string buffer = Text(text);
        basic_string error;
        JsonTransferReader* reader = CreateJsonTransferReader(buffer.data(), error);
        ASSERT_NE(nullptr, reader) << Text(error);
        read.Transfer(*reader);
        KESTU_DELETE(reader, MemLabelIdentifier::TempAlloc);

        EXPECT_EQ(written.s8, read.s8);
        EXPECT_EQ(written.u8, read.u8);
        EXPECT_EQ(written.s16, read.s16);
        EXPECT_EQ(written.u16, read.u16);
        EXPECT_EQ(written.s32, read.s32);
        EXPECT_EQ(written.u32, read.u32);
        EXPECT_EQ(written.s64, read.s64);
        EXPECT_EQ(written.u64, read.u64);
        EXPECT_EQ(written.f, read.f);
        EXPECT_EQ(written.d, read.d);
        EXPECT_EQ(Text(written.text), Text(read.text));
        EXPECT_EQ(written.v2, read.v2);
        EXPECT_EQ(written.v3, read.v3);
        EXPECT_EQ(written.v4, read.v4);
        EXPECT_EQ(written.q, read.q);
        EXPECT_EQ(written.i2, read.i2);
        EXPECT_EQ(written.i3, read.i3);
        EXPECT_EQ(written.color, read.color);
        EXPECT_EQ(written.color32, read.color32);
        EXPECT_EQ(0, std::memcmp(&written.box, &read.box, sizeof(AABB)));
        EXPECT_EQ(0, std::memcmp(&written.bounds, &read.bounds, sizeof(BoundsInt)));
        EXPECT_EQ(written.rect, read.rect);
        EXPECT_EQ(written.rectInt, read.rectInt);
        EXPECT_EQ(0, std::memcmp(written.matrix.m_Data, read.matrix.m_Data, sizeof(read.matrix.m_Data)));
        EXPECT_EQ(written.mask.m_Bits, read.mask.m_Bits);
        EXPECT_EQ(written.property.id, read.property.id);
        EXPECT_EQ(0, std::memcmp(&written.offset, &read.offset, sizeof(RectOffset)));
        ASSERT_EQ(2u, read.curve.m_Curve.size());
        EXPECT_EQ(0, std::memcmp(written.curve.m_Curve.data(), read.curve.m_Curve.data(), 2 * sizeof(Keyframe)));
        EXPECT_EQ(1, read.curve.m_PreInfinity);
        EXPECT_EQ(written.curve.m_PostInfinity, read.curve.m_PostInfinity);
        EXPECT_EQ(written.curve.m_RotationOrder, read.curve.m_RotationOrder);
        ExpectSameGradient(written.gradient, read.gradient);
        ASSERT_EQ(1u, read.points.size());
        EXPECT_EQ(Vector3f(7, 8, 9), read.points[0]);
        ASSERT_EQ(2u, read.names.size());
        EXPECT_EQ("a longer name than the inline buffer", Text(read.names[1]));
    }
}

namespace
{
struct RenamedPoint
{
    static const char* GetTypeString() { return "JsonTestPoint"; }
    Vector3f position;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { TRANSFER(position); }
};
} // namespace

TEST(JsonValueForms, Composites)
{
    LogCollector log;
    EXPECT_EQ("{\"v\":{\"x\":1.0,\"y\":2.0,\"z\":3.0}}", WriteField(Vector3f(1, 2, 3)));
    EXPECT_EQ(Vector3f(1, 5, 3), ReadNode("{\"y\":5}", Vector3f(1, 2, 3)));

    EXPECT_EQ("{\"v\":{\"serializedVersion\":\"2\",\"x\":1.0,\"y\":2.0,\"width\":3.0,\"height\":4.0}}", WriteField(Rectf(1, 2, 3, 4)));
    EXPECT_EQ(Rectf(5, 6, 7, 8), ReadNode("{\"x\":5,\"y\":6,\"width\":7,\"height\":8}", Rectf()));

    // The member of row 0, column 3 (index 12) is the fourth.
    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix.m_Data[i] = float(i);
    EXPECT_EQ(0u, WriteField(matrix).find("{\"v\":{\"e00\":0.0,\"e01\":4.0,\"e02\":8.0,\"e03\":12.0,\"e10\":1.0,"));
    EXPECT_EQ(12.0f, ReadNode("{\"e03\":12}", Matrix4x4f(Matrix4x4f::identity)).m_Data[12]);

    EXPECT_EQ("{\"v\":{\"id\":\"42\"}}", WriteField(PropertyName{42}));
    EXPECT_EQ(42, ReadNode("{\"id\":42}", PropertyName{7}).id);
    EXPECT_EQ(7, ReadNode("{}", PropertyName{7}).id);
    EXPECT_EQ("{\"v\":{\"r\":1,\"g\":2,\"b\":3,\"a\":255}}", WriteField(ColorRGBA32(1, 2, 3, 255)));

    // Bit fields: version 1 (also when absent) with bit 5 set means bits 16 to 31 as well.
    EXPECT_EQ("{\"v\":{\"serializedVersion\":\"2\",\"m_Bits\":32}}", WriteField(BitField{32}));
    const struct
    {
        const char* node;
        uint32_t expected;
    } masks[] = {
        {"{\"m_Bits\":32}", 0xFFFF0020u},
        {"{\"serializedVersion\":\"1\",\"m_Bits\":33}", 0xFFFF0021u},
        {"{\"serializedVersion\":\"2\",\"m_Bits\":32}", 32u},
        {"{\"m_Bits\":1}", 1u},
        {"{}", 0x20u}, // nothing read, nothing expanded
    };
    for (const auto& c : masks)
        EXPECT_EQ(c.expected, ReadNode(c.node, BitField{0x20u}).m_Bits) << c.node;
    // The elements of an array share the answer of the first one that asks.
    dynamic_array<BitField> maskArray(MemLabelIdentifier::TempAlloc);
    ReadField("{\"v\":[{\"m_Bits\":32},{\"serializedVersion\":\"2\",\"m_Bits\":32}]}", maskArray);
    ASSERT_EQ(2u, maskArray.size());
    EXPECT_EQ(0xFFFF0020u, maskArray[0].m_Bits);
    EXPECT_EQ(0xFFFF0020u, maskArray[1].m_Bits);

    // Gradients: version 1 holds byte colours, divided by 255; a key or component the text
    // lacks repeats the key before. Version 2 holds the float colours.
    Gradient gradient = ReadNode("{\"key0\":{\"r\":255,\"g\":0,\"b\":0,\"a\":255},\"key1\":{\"g\":51},\"m_NumColorKeys\":3}", Gradient());
    EXPECT_EQ(ColorRGBAf(1, 0, 0, 1), gradient.m_Keys[0]);
    EXPECT_EQ(ColorRGBAf(1, 0.2f, 0, 1), gradient.m_Keys[1]);
    EXPECT_EQ(ColorRGBAf(1, 0.2f, 0, 1), gradient.m_Keys[7]);
    EXPECT_EQ(3, gradient.m_NumColorKeys);
    gradient = ReadNode("{\"serializedVersion\":\"2\",\"key0\":{\"r\":255,\"g\":0,\"b\":0,\"a\":255}}", Gradient());
    EXPECT_EQ(ColorRGBAf(255, 0, 0, 255), gradient.m_Keys[0]);
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), gradient.m_Keys[1]);

    // Curves: null empties the keys; a number is logged and keeps them.
    AnimationCurve curve;
    curve.m_Curve.push_back(Keyframe(1.0f, 2.0f));
    ASSERT_TRUE(ReadField("{\"v\":{\"m_Curve\":5}}", curve));
    EXPECT_EQ(1, curve.GetKeyCount());
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Unexpected node type.", log.Entries()[0].message);
    ASSERT_TRUE(ReadField("{\"v\":{\"m_Curve\":null}}", curve));
    EXPECT_EQ(0, curve.GetKeyCount());

    // Former member names, below the root: for the members of value types and of
    // self-describing types alike; the current name wins when both are there.
    FieldRenameRegistry renames(false);
    renames.Register("Vector3f", "Y", "y");
    renames.Register("JsonTestPoint", "m_Position", "position");
    RenamedPoint point;
    ReadField("{\"v\":{\"m_Position\":{\"x\":1,\"Y\":2}}}", point, 0, &renames);
    EXPECT_EQ(Vector3f(1, 2, 0), point.position);
    point.position = Vector3f();
    ReadField("{\"v\":{\"position\":{\"y\":3,\"Y\":2}}}", point, 0, &renames);
    EXPECT_EQ(Vector3f(0, 3, 0), point.position);
    EXPECT_EQ(1u, log.Entries().size());
}

TEST(JsonValueForms, GradientKeyCounts)
{
    // Counts below 2 are repaired from key 0; counts beyond the eight keys are cut.
    Gradient gradient = ReadNode("{\"serializedVersion\":\"2\",\"key0\":{\"r\":0.5,\"g\":0.25,\"b\":0,\"a\":0.75},"
                                 "\"ctime0\":100,\"ctime1\":200,\"atime1\":300,\"m_NumColorKeys\":1,\"m_NumAlphaKeys\":0}",
        Gradient());
    EXPECT_EQ(2, gradient.m_NumColorKeys);
    EXPECT_EQ(2, gradient.m_NumAlphaKeys);
    EXPECT_EQ(ColorRGBAf(0.5f, 0.25f, 0, 0.75f), gradient.m_Keys[1]);
    EXPECT_EQ(0, gradient.m_ColorTimes[0]);
    EXPECT_EQ(65535, gradient.m_ColorTimes[1]);
    EXPECT_EQ(65535, gradient.m_AlphaTimes[1]);

    gradient = ReadNode("{\"m_NumColorKeys\":200,\"m_NumAlphaKeys\":9}", Gradient());
    EXPECT_EQ(kGradientMaxNumKeys, gradient.m_NumColorKeys);
    EXPECT_EQ(kGradientMaxNumKeys, gradient.m_NumAlphaKeys);

    const std::string written = WriteField(Gradient());
    EXPECT_EQ(0u, written.find("{\"v\":{\"serializedVersion\":\"2\",\"key0\":{\"r\":1.0,\"g\":1.0,\"b\":1.0,\"a\":1.0},"));
    EXPECT_NE(std::string::npos, written.find("\"atime7\":0,\"m_Mode\":0,\"m_NumColorKeys\":2,\"m_NumAlphaKeys\":2}}"));
}

TEST(JsonValueForms, AnimationCurveKeys)
{
    AnimationCurve curve;
    curve.m_Curve.push_back(Keyframe(1.0f, 2.0f));
    curve.m_Cache.index = 5;
    curve.m_Cache.time = 0.0f;
    curve.m_Cache.timeEnd = 10.0f;

    EXPECT_EQ(0u, WriteField(curve).find("{\"v\":{\"serializedVersion\":\"2\",\"m_Curve\":[{\"serializedVersion\":\"3\",\"time\":1.0,\"value\":2.0,"
                                         "\"inSlope\":0.0,\"outSlope\":0.0,\"weightedMode\":0,\"inWeight\":0.3333333432674408,"));

    // Existing keys keep what the text lacks; added keys start as default keys.
    ASSERT_TRUE(ReadField("{\"v\":{\"m_Curve\":[{\"time\":1},{\"value\":3}],\"m_PostInfinity\":1}}", curve));
    EXPECT_EQ(__builtin_huge_valf(), curve.m_Cache.time) << "reading invalidates the cache";
    ASSERT_EQ(2, curve.GetKeyCount());
    EXPECT_EQ(1.0f, curve.m_Curve[0].time);
    EXPECT_EQ(2.0f, curve.m_Curve[0].value);
    const Keyframe& added = curve.m_Curve[1];
    EXPECT_EQ(0.0f, added.time);
    EXPECT_EQ(3.0f, added.value);
    EXPECT_EQ(0.0f, added.inSlope);
    EXPECT_EQ(0.0f, added.outSlope);
    EXPECT_EQ(0, added.weightedMode);
    EXPECT_EQ(0x3EAAAAABu, FloatBits(added.inWeight));
    EXPECT_EQ(0x3EAAAAABu, FloatBits(added.outWeight));
    EXPECT_EQ(1, curve.m_PostInfinity);
    EXPECT_EQ(kCurveWrapClamp, curve.m_PreInfinity);
    EXPECT_EQ(kRotationOrderDefault, curve.m_RotationOrder);
}

TEST(JsonValueForms, NewArrayElements)
{
    // Elements added by a read start from zero (or their default), whatever the text lacks.
    dynamic_array<Quaternionf> rotations(MemLabelIdentifier::TempAlloc);
    ReadField("{\"v\":[{\"w\":1}]}", rotations);
    ASSERT_EQ(1u, rotations.size());
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), rotations[0]);

    dynamic_array<Gradient> gradients(MemLabelIdentifier::TempAlloc);
    ReadField("{\"v\":[{\"serializedVersion\":\"2\"}]}", gradients);
    ASSERT_EQ(1u, gradients.size());
    ExpectSameGradient(Gradient(), gradients[0]);

    dynamic_array<AnimationCurve> curves(MemLabelIdentifier::TempAlloc);
    ReadField("{\"v\":[{},{\"m_Curve\":[{}]}]}", curves);
    ASSERT_EQ(2u, curves.size());
    EXPECT_EQ(0, curves[0].GetKeyCount());
    EXPECT_EQ(kCurveWrapClamp, curves[0].m_PreInfinity);
    EXPECT_EQ(1, curves[1].GetKeyCount());
}
