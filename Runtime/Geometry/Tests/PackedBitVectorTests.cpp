// Packed bit vectors and the compressed rotation-curve codec, bit for bit: the stored bytes are
// laid out here by hand.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include "Runtime/Geometry/CompressedAnimationCurve.h"
#include "Runtime/Geometry/PackedBitVector.h"

namespace
{
std::vector<uint8_t> Bytes(const dynamic_array<uint8_t>& data)
{
    return std::vector<uint8_t>(data.begin(), data.end());
}

KeyframeTpl<Quaternionf> RotationKey(float time, Quaternionf value = Quaternionf(), Quaternionf in = Quaternionf(0, 0, 0, 0),
    Quaternionf out = Quaternionf(0, 0, 0, 0))
{
    KeyframeTpl<Quaternionf> key(time, value);
    key.inSlope = in;
    key.outSlope = out;
    return key;
}

AnimationCurveTpl<Quaternionf> RotationCurve(std::vector<KeyframeTpl<Quaternionf>> keys)
{
    AnimationCurveTpl<Quaternionf> curve;
    for (const KeyframeTpl<Quaternionf>& key : keys)
        curve.m_Curve.push_back(key);
    return curve;
}

CompressedAnimationCurve Compress(const AnimationCurveTpl<Quaternionf>& curve)
{
    CompressedAnimationCurve record;
    record.CompressQuatCurve(basic_string("Hips"), curve);
    return record;
}

AnimationCurveTpl<Quaternionf> Decompress(const CompressedAnimationCurve& record)
{
    AnimationCurveTpl<Quaternionf> curve;
    basic_string path;
    EXPECT_TRUE(record.DecompressQuatCurve(path, curve));
    EXPECT_STREQ("Hips", path.c_str());
    return curve;
}
} // namespace

TEST(PackedBitVector, FloatPacking)
{
    struct Case
    {
        std::vector<float> values;
        int bits;
        bool adjust;
        float start, range;
        uint8_t storedBits;
        std::vector<uint8_t> data;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {{1, 2, 3, 4}, 2, false, 1, 3, 2, {228}},               // codes 0 1 2 3
        {{5, 5, 5}, 6, false, 5, 0, 0, {}},                     // equal values: no bits
        {{0, 5}, 16, true, 0, 5, 19, {0, 0, 0xF8, 0xFF, 0x3F}}, // a range of 5 adds ceil(log2 5) = 3 bits
        {{0, 0.5f}, 16, true, 0, 0.5f, 16, {0, 0, 0xFF, 0xFF}},
        {{0, 1}, 30, false, 0, 1, 24, {0, 0, 0, 0xFF, 0xFF, 0xFF}}, // capped at 24
        {{nan, 0, 1}, 1, false, 0, 1, 1, {4}},                  // NaN is left out of the range and packs as code 0
        {{}, 6, false, 0, 0, 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.values.size() << " values, " << c.bits << " bits");
        PackedFloatVector v;
        v.PackFloats(c.values.data(), 1, sizeof(float), int(c.values.size()), c.bits, c.adjust);
        EXPECT_EQ(c.values.size(), v.m_NumItems);
        EXPECT_EQ(c.start, v.m_Start);
        EXPECT_EQ(c.range, v.m_Range);
        EXPECT_EQ(c.storedBits, v.m_BitSize);
        EXPECT_EQ(c.data, Bytes(v.m_Data));
        std::vector<float> out(c.values.size(), -7.0f);
        v.UnpackFloats(out.data(), 1, sizeof(float));
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_EQ(std::isnan(c.values[i]) ? c.start : c.values[i], out[i]) << i;
    }
}

TEST(PackedBitVector, FloatChunksWithStrideAndStartItem)
{
    // Two floats of every three-float chunk are packed; unpacking skips the first chunk.
    const float data[] = {0, 1, 99, 2, 3, 99, 4, 5, 99};
    PackedFloatVector v;
    v.PackFloats(data, 2, 3 * sizeof(float), 3, 8, false);
    ASSERT_EQ(6u, v.m_NumItems);
    float out[6] = {-1, -1, -1, -1, -1, -1};
    v.UnpackFloats(out, 2, 3 * sizeof(float), 2, 1);
    EXPECT_NEAR(2.0f, out[0], 0.02f);
    EXPECT_NEAR(3.0f, out[1], 0.02f);
    EXPECT_EQ(-1.0f, out[2]);
    EXPECT_EQ(-1.0f, out[3]);
}

TEST(PackedBitVector, IntPacking)
{
    const uint32_t values[] = {5, 0, 7, 1};
    PackedIntVector v;
    v.PackInts(values, 4);
    EXPECT_EQ(3u, v.m_BitSize);
    // 101 000 111 001, from the low bit up: 0x05 | 0x07 << 6 | 0x01 << 9.
    EXPECT_EQ((std::vector<uint8_t>{0xC5, 0x03}), Bytes(v.m_Data));
    uint16_t out[4];
    v.UnpackInts(out);
    EXPECT_EQ((std::vector<uint16_t>{5, 0, 7, 1}), std::vector<uint16_t>(out, out + 4));

    const uint32_t wide[] = {0xFFFFFFFFu, 1};
    v.PackInts(wide, 2);
    EXPECT_EQ(32u, v.m_BitSize);
    uint32_t wideOut[2];
    v.UnpackInts(wideOut);
    EXPECT_EQ(0xFFFFFFFFu, wideOut[0]);
    EXPECT_EQ(1u, wideOut[1]);
}

TEST(PackedBitVector, IntactOnlyWhenTheDataHoldsEveryItem)
{
    PackedIntVector ints;
    ints.m_NumItems = 3;
    ints.m_BitSize = 6;
    ints.m_Data.resize_initialized(2, 0xFF); // 18 bits need 3 bytes
    EXPECT_FALSE(ints.IsIntact());
    uint32_t out[3] = {9, 9, 9};
    ints.UnpackInts(out); // reads only the two items that fit
    EXPECT_EQ(63u, out[0]);
    EXPECT_EQ(63u, out[1]);
    EXPECT_EQ(0u, out[2]);
    ints.m_Data.push_back(0);
    EXPECT_TRUE(ints.IsIntact());
    ints.m_BitSize = 33;
    EXPECT_FALSE(ints.IsIntact());

    PackedFloatVector floats;
    floats.m_NumItems = 1;
    floats.m_BitSize = 25;
    floats.m_Data.resize_initialized(4, 0);
    EXPECT_FALSE(floats.IsIntact());

    PackedQuatVector quats;
    quats.m_NumItems = 0xFFFFFFFFu;
    quats.m_Data.resize_initialized(4, 0);
    EXPECT_FALSE(quats.IsIntact());
    EXPECT_EQ(std::numeric_limits<size_t>::max(), PackedBitByteCount(std::numeric_limits<uint64_t>::max(), 32));
}

TEST(CompressedRotationCurves, Times)
{
    struct Case
    {
        std::vector<float> times;
        uint8_t bits;
        std::vector<uint8_t> data;
        std::vector<float> decoded;
    };
    const Case cases[] = {
        {{0, 0.5f, 1}, 6, {0x80, 0x2C, 0x03}, {0, 0.5f, 1}}, // deltas 0, 50, 50
        {{-0.5f, 0.5f}, 7, {0x00, 0x32}, {0, 1}},            // deltas 0, 100: shifted, not shifted back
        {{0}, 0, {}, {0}},
        {{0.25f, 0.5f, 1}, 6, {0x59, 0x26, 0x03}, {0.25f, 0.5f, 1}}, // deltas 25, 25, 50
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "first key at " << c.times[0]);
        std::vector<KeyframeTpl<Quaternionf>> keys;
        for (float t : c.times)
            keys.push_back(RotationKey(t));
        const CompressedAnimationCurve record = Compress(RotationCurve(keys));
        EXPECT_EQ(c.times.size(), record.m_Times.m_NumItems);
        EXPECT_EQ(c.bits, record.m_Times.m_BitSize);
        EXPECT_EQ(c.data, Bytes(record.m_Times.m_Data));
        const AnimationCurveTpl<Quaternionf> curve = Decompress(record);
        ASSERT_EQ(int(c.decoded.size()), curve.GetKeyCount());
        for (size_t i = 0; i < c.decoded.size(); ++i)
            EXPECT_EQ(c.decoded[i], curve.GetKey(int(i)).time);
    }
}

TEST(CompressedRotationCurves, IdentityValueBitForBit)
{
    const CompressedAnimationCurve record = Compress(RotationCurve({RotationKey(0)}));
    // Header 3 (w, positive), x = 255 in 9 bits, y = z = 511 in 10 bits: 0x7FDFF7FB.
    EXPECT_EQ((std::vector<uint8_t>{0xFB, 0xF7, 0xDF, 0x7F}), Bytes(record.m_Values.m_Data));
    EXPECT_EQ(1u, record.m_Values.m_NumItems);

    const Quaternionf q = Decompress(record).GetKey(0).value;
    const double x = -1.0 / 511.0, y = -1.0 / 1023.0;
    EXPECT_EQ(float(x), q.x);
    EXPECT_EQ(float(y), q.y);
    EXPECT_EQ(float(y), q.z);
    EXPECT_EQ(float(std::sqrt(1.0 - x * x - 2 * y * y)), q.w);
}

TEST(CompressedRotationCurves, DroppedComponent)
{
    struct Case
    {
        Quaternionf value;
        uint8_t header;
    };
    const Case cases[] = {
        {Quaternionf(0.6f, -0.6f, 0.1f, 0.5196152f), 0}, // equal |x| and |y|: x is dropped
        {Quaternionf(0.1f, -0.7f, 0.1f, 0.7f), 5},       // y negative; w is not strictly larger
        {Quaternionf(0.1f, 0.1f, 0.9f, 0.4f), 2},
        {Quaternionf(0, 0, 0, -1), 7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.header));
        const CompressedAnimationCurve record = Compress(RotationCurve({RotationKey(0, c.value)}));
        EXPECT_EQ(c.header, record.m_Values.m_Data[0] & 7);
        const Quaternionf q = Decompress(record).GetKey(0).value;
        EXPECT_NEAR(c.value.x, q.x, 0.01f);
        EXPECT_NEAR(c.value.y, q.y, 0.01f);
        EXPECT_NEAR(c.value.z, q.z, 0.01f);
        EXPECT_NEAR(c.value.w, q.w, 0.01f);
    }
}

TEST(CompressedRotationCurves, DamagedValueCodesGiveNoNaN)
{
    // Every component code at its top (header 3): x, y, z all near 1, so 1 - sum < 0.
    CompressedAnimationCurve record = Compress(RotationCurve({RotationKey(0)}));
    record.m_Values.m_Data[0] = 0xFB;
    record.m_Values.m_Data[1] = 0xFF;
    record.m_Values.m_Data[2] = 0xFF;
    record.m_Values.m_Data[3] = 0xFF;
    EXPECT_EQ(0.0f, Decompress(record).GetKey(0).value.w);
}

TEST(CompressedRotationCurves, Slopes)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Quaternionf zero(0, 0, 0, 0), one(1, 1, 1, 1), half(0.5f, 0.5f, 0.5f, 0.5f);
    struct Case
    {
        const char* name;
        Quaternionf in0, out0, in1, out1;
        uint32_t items;
        uint8_t bits;
        float start, range;
    };
    const Case cases[] = {
        {"all zero", zero, zero, zero, zero, 8, 0, 0, 0},
        {"equal in and out", half, half, one, one, 8, 6, 0.5f, 0.5f},
        {"NaN in-slope", Quaternionf(nan, 0, 0, 0), one, zero, zero, 16, 6, 0, 1},
        {"broken tangent", one, zero, zero, zero, 16, 6, 0, 1}, // exact under the equality rule
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CompressedAnimationCurve record =
            Compress(RotationCurve({RotationKey(0, Quaternionf(), c.in0, c.out0), RotationKey(1, Quaternionf(), c.in1, c.out1)}));
        EXPECT_EQ(c.items, record.m_Slopes.m_NumItems);
        EXPECT_EQ(c.bits, record.m_Slopes.m_BitSize);
        EXPECT_EQ(c.start, record.m_Slopes.m_Start);
        EXPECT_EQ(c.range, record.m_Slopes.m_Range);
        const AnimationCurveTpl<Quaternionf> curve = Decompress(record);
        ASSERT_EQ(2, curve.GetKeyCount());
        const Quaternionf expected[4] = {c.in0, c.out0, c.in1, c.out1};
        const Quaternionf decoded[4] = {curve.GetKey(0).inSlope, curve.GetKey(0).outSlope, curve.GetKey(1).inSlope, curve.GetKey(1).outSlope};
        for (int s = 0; s < 4; ++s)
            for (int k = 0; k < 4; ++k)
            {
                const float e = expected[s].GetPtr()[k];
                EXPECT_EQ(std::isnan(e) ? c.start : e, decoded[s].GetPtr()[k]) << s << " " << k;
            }
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ(0, curve.GetKey(i).weightedMode);
            EXPECT_EQ(1.0f / 3.0f, curve.GetKey(i).inWeight.w);
            EXPECT_EQ(1.0f / 3.0f, curve.GetKey(i).outWeight.x);
        }
    }
}

TEST(CompressedRotationCurves, WrapModesAndPathCopied)
{
    AnimationCurveTpl<Quaternionf> source = RotationCurve({RotationKey(0), RotationKey(1)});
    source.m_PreInfinity = 2;
    source.m_PostInfinity = 1;
    const CompressedAnimationCurve record = Compress(source);
    EXPECT_STREQ("Hips", record.m_Path.c_str());
    const AnimationCurveTpl<Quaternionf> curve = Decompress(record);
    EXPECT_EQ(2, curve.m_PreInfinity);
    EXPECT_EQ(1, curve.m_PostInfinity);
    EXPECT_EQ(kRotationOrderDefault, curve.m_RotationOrder);
}

TEST(CompressedRotationCurves, KeysCloserThanAHundredthKeepTheLaterOne)
{
    const CompressedAnimationCurve record =
        Compress(RotationCurve({RotationKey(0), RotationKey(0.004f, Quaternionf(0, 0, 0, -1)), RotationKey(1)}));
    AnimationCurveTpl<Quaternionf> curve;
    basic_string path;
    CompressedAnimationCurve::DecodeReport report;
    ASSERT_TRUE(record.DecompressQuatCurve(path, curve, &report));
    EXPECT_EQ(1u, report.collapsedKeys);
    ASSERT_EQ(2, curve.GetKeyCount());
    EXPECT_EQ(0.0f, curve.GetKey(0).time);
    EXPECT_LT(curve.GetKey(0).value.w, -0.99f);
    EXPECT_EQ(1.0f, curve.GetKey(1).time);
}

// Times stored relative to the earliest key before 0 come back starting at 0.
TEST(CompressedRotationCurves, ACurveFromMinusOneDecompressesFromZero)
{
    const CompressedAnimationCurve record = Compress(RotationCurve({RotationKey(-1), RotationKey(0), RotationKey(0.5f)}));
    std::vector<uint32_t> units(3);
    record.m_Times.UnpackInts(units.data());
    EXPECT_EQ((std::vector<uint32_t>{0, 100, 50}), units);
    const AnimationCurveTpl<Quaternionf> curve = Decompress(record);
    ASSERT_EQ(3, curve.GetKeyCount());
    EXPECT_EQ(0.0f, curve.GetKey(0).time);
    EXPECT_EQ(1.0f, curve.GetKey(1).time);
    EXPECT_EQ(1.5f, curve.GetKey(2).time);
}

// 4 n slope values while every key's in- and out-slopes are equal; one component differing on
// any key stores all 8 n. Weights never survive: every key comes back unweighted at 1/3.
TEST(CompressedRotationCurves, SlopesAndWeightsOfThreeKeys)
{
    const Quaternionf slope(0.25f, -0.5f, 0.75f, 1.0f);
    for (int differing = -1; differing < 3; ++differing)
    {
        SCOPED_TRACE(differing);
        std::vector<KeyframeTpl<Quaternionf>> keys;
        for (int k = 0; k < 3; ++k)
        {
            Quaternionf out = slope;
            if (k == differing)
                out.z = 0.5f;
            KeyframeTpl<Quaternionf> key = RotationKey(float(k), Quaternionf(), slope, out);
            key.weightedMode = 3;
            key.inWeight = Quaternionf(0.7f, 0.7f, 0.7f, 0.7f);
            key.outWeight = Quaternionf(0.1f, 0.2f, 0.3f, 0.4f);
            keys.push_back(key);
        }
        const CompressedAnimationCurve record = Compress(RotationCurve(keys));
        EXPECT_EQ(differing < 0 ? 12u : 24u, record.m_Slopes.m_NumItems);
        const AnimationCurveTpl<Quaternionf> curve = Decompress(record);
        ASSERT_EQ(3, curve.GetKeyCount());
        for (int k = 0; k < 3; ++k)
        {
            const KeyframeTpl<Quaternionf>& key = curve.GetKey(k);
            EXPECT_EQ(0, key.weightedMode);
            for (int c = 0; c < 4; ++c)
            {
                EXPECT_EQ(1.0f / 3.0f, key.inWeight.GetPtr()[c]);
                EXPECT_EQ(1.0f / 3.0f, key.outWeight.GetPtr()[c]);
            }
            EXPECT_NEAR(k == differing ? 0.5f : 0.75f, key.outSlope.z, 0.02f);
            EXPECT_NEAR(0.75f, key.inSlope.z, 0.02f);
        }
    }
}
