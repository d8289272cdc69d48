#include <gtest/gtest.h>
#include <cmath>
#include <initializer_list>
#include <vector>
#include "Runtime/Animation/Sorvel/ValueArrayOperations.h"
#include "Runtime/Animation/Sorvel/Tests/RecordTestSupport.h"
#include "Runtime/Animation/Sorvel/Tests/ValueLayoutTestSupport.h"

using namespace sorvel;

namespace
{
constexpr float kTolerance = 1e-6f;

void ExpectQuaternion(const float4& expected, const float4& actual, float tolerance = kTolerance)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
    EXPECT_NEAR(expected.w, actual.w, tolerance);
}

float4 AboutZ(float degrees)
{
    const float half = degrees * 3.14159265f / 360.0f;
    return MakeFloat4(0.0f, 0.0f, std::sin(half), std::cos(half));
}
}

TEST(ValueArrayOps, CreationLaysOutOneBlockWithRestValues)
{
    TestValueLayout layout({kFloatValueType, kPositionValueType, kQuaternionValueType, kScaleValueType, kIntValueType, kBoolValueType, kTriggerValueType,
        kUnsetValueType, kQuaternionValueType});
    ValueArray& values = layout.Values();
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(&values) % 64);
    const uint32_t counts[6] = {values.m_PositionCount, values.m_QuaternionCount, values.m_ScaleCount, values.m_FloatCount, values.m_IntCount,
        values.m_BoolCount};
    const uint32_t expected[6] = {1, 2, 1, 1, 1, 2};
    EXPECT_EQ(0, std::memcmp(expected, counts, sizeof(counts)));
    ExpectQuaternion(MakeFloat4(0, 0, 0, 1), values.m_QuaternionValues[1]);
    EXPECT_EQ(1.0f, values.m_ScaleValues[0].z);
    EXPECT_EQ(0.0f, values.m_ScaleValues[0].w);
    // The arrays follow the record in order inside the block.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(&values) + 96, reinterpret_cast<uint8_t*>(values.m_PositionValues.Get()));
    EXPECT_EQ(reinterpret_cast<uint8_t*>(values.m_IntValues.Get()) + 4, reinterpret_cast<uint8_t*>(values.m_BoolValues.Get()));

    ValueArrayWeight& weights = layout.Weights();
    EXPECT_EQ(1u, weights.m_IntCount);
    EXPECT_EQ(weights.m_ScaleValues.Get() + 1, weights.m_IntValues.Get()); // ints before floats
    weights.m_FloatValues[0] = 3.0f;
    ClearValueArrayWeight(weights);
    EXPECT_EQ(0.0f, weights.m_FloatValues[0]);
}

TEST(ValueArrayOps, AccumulateAndComplete)
{
    TestValueLayout layout({kFloatValueType, kQuaternionValueType, kIntValueType});
    ValueArray& defaults = layout.Values();
    defaults.m_FloatValues[0] = 10.0f;
    ValueArray& a = layout.Values();
    ValueArray& b = layout.Values();
    ValueArrayMask& all = layout.Mask(true);

    struct Case
    {
        const char* name;
        float wa, wb;
        float fa, fb;
        float4 qa, qb;
        int32_t ia, ib;
        float expectedFloat;
        float4 expectedSum; // quaternion before completion
        int32_t expectedInt;
    };
    const float4 q = AboutZ(90.0f);
    const float4 minusQ = MakeFloat4(-q.x, -q.y, -q.z, -q.w);
    const Case cases[] = {
        {"weights 0.3 and 0.2 complete from the default", 0.3f, 0.2f, 1.0f, 2.0f, q, q, 1, 2, 0.3f + 0.4f + 0.5f * 10.0f,
            MakeFloat4(0, 0, 0.5f * q.z, 0.5f * q.w), 1},
        {"q and -q add up to 2q", 1.0f, 1.0f, 1.0f, 1.0f, q, minusQ, 1, 2, 2.0f, MakeFloat4(0, 0, 2 * q.z, 2 * q.w), 1},
        {"equal int weights keep the first", 0.4f, 0.4f, 0.0f, 0.0f, q, q, 1, 2, 0.2f * 10.0f, MakeFloat4(0, 0, 0.8f * q.z, 0.8f * q.w), 1},
        {"the heavier int wins", 0.4f, 0.6f, 0.0f, 0.0f, q, q, 1, 2, 0.0f, MakeFloat4(0, 0, q.z, q.w), 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ValueArray& accumulator = layout.Values();
        ValueArrayMask& touched = layout.Mask(false);
        ValueArrayWeight& weights = layout.Weights();
        a.m_FloatValues[0] = c.fa;
        b.m_FloatValues[0] = c.fb;
        a.m_QuaternionValues[0] = c.qa;
        b.m_QuaternionValues[0] = c.qb;
        a.m_IntValues[0] = c.ia;
        b.m_IntValues[0] = c.ib;
        ValueArrayAccumulate(a, all, accumulator, touched, weights, c.wa);
        ValueArrayAccumulate(b, all, accumulator, touched, weights, c.wb);
        ExpectQuaternion(c.expectedSum, accumulator.m_QuaternionValues[0]);
        EXPECT_EQ(c.expectedInt, accumulator.m_IntValues[0]);
        EXPECT_TRUE(touched.m_FloatValues[0] && touched.m_IntValues[0]);
        ValueArrayCompleteWithDefaults(&defaults, touched, weights, accumulator);
        EXPECT_NEAR(c.expectedFloat, accumulator.m_FloatValues[0], kTolerance);
        // Every blended rotation ends normalised: the default (identity) fills a missing weight.
        const float missing = std::max(0.0f, 1.0f - (c.wa + c.wb));
        const float4 filled = MakeFloat4(0, 0, c.expectedSum.z, c.expectedSum.w + missing);
        const float length = std::sqrt(filled.z * filled.z + filled.w * filled.w);
        ExpectQuaternion(MakeFloat4(0, 0, filled.z / length, filled.w / length), accumulator.m_QuaternionValues[0]);
        EXPECT_EQ(c.expectedInt, accumulator.m_IntValues[0]);
    }
}

TEST(ValueArrayOps, CancelledRotationsNormaliseToTheIdentity)
{
    TestValueLayout layout({kQuaternionValueType});
    ValueArray& a = layout.Values();
    ValueArray& accumulator = layout.Values();
    ValueArrayMask& all = layout.Mask(true);
    ValueArrayMask& touched = layout.Mask(false);
    ValueArrayWeight& weights = layout.Weights();
    a.m_QuaternionValues[0] = AboutZ(40.0f);
    ValueArrayAccumulate(a, all, accumulator, touched, weights, 0.0f);
    ValueArrayCompleteWithDefaults(nullptr, touched, weights, accumulator);
    ExpectQuaternion(MakeFloat4(0, 0, 0, 1), accumulator.m_QuaternionValues[0], 0.0f);
    EXPECT_FALSE(std::isnan(accumulator.m_QuaternionValues[0].w));
}

TEST(ValueArrayOps, LayerBlend)
{
    TestValueLayout layout({kIntValueType, kQuaternionValueType, kFloatValueType, kPositionValueType});
    ValueArray& below = layout.Values();
    ValueArray& layer = layout.Values();
    ValueArrayMask& all = layout.Mask(true);
    below.m_IntValues[0] = 3;
    layer.m_IntValues[0] = 9;
    below.m_FloatValues[0] = 2.0f;
    layer.m_FloatValues[0] = 4.0f;
    below.m_PositionValues[0] = MakeFloat3(1, 0, 0);
    layer.m_PositionValues[0] = MakeFloat3(3, 2, 0);
    const float4 quarter = AboutZ(90.0f);
    const float4 notUnit = MakeFloat4(0, 0, 2.0f * quarter.z, 2.0f * quarter.w);

    struct Case
    {
        const char* name;
        bool additive;
        float w;
        float4 layerRotation;
        int32_t expectedInt;
        bool intWritten;
        float4 expectedRotation;
        float expectedFloat;
        float expectedX;
    };
    const Case cases[] = {
        {"half an int weight keeps the value below", false, 0.5f, quarter, 3, false, MakeFloat4(0, 0, 0.382683f, 0.923880f), 3.0f, 2.0f},
        {"just over half takes the layer's", false, 0.51f, quarter, 9, true, MakeFloat4(0, 0, 0, 0), 0.0f, 0.0f},
        {"an override of weight 1 copies unnormalised", false, 1.0f, notUnit, 9, true, MakeFloat4(0, 0, 2.0f * quarter.z, 2.0f * quarter.w), 4.0f, 3.0f},
        {"additive multiplies by the weighted rotation", true, 0.5f, quarter, 3, false, MakeFloat4(0, 0, 0.447214f, 0.894427f), 4.0f, 2.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ValueArray& result = layout.Values();
        ValueArrayMask& written = layout.Mask(false);
        written.m_IntValues[0] = true;
        result.m_IntValues[0] = 3;
        layer.m_QuaternionValues[0] = c.layerRotation;
        ValueArrayLayerBlend(below, layer, all, c.additive, result, written, c.w);
        EXPECT_EQ(c.expectedInt, result.m_IntValues[0]);
        EXPECT_EQ(c.intWritten, written.m_IntValues[0]);
        EXPECT_TRUE(written.m_QuaternionValues[0] && written.m_FloatValues[0] && written.m_PositionValues[0]);
        if (c.expectedRotation.w != 0.0f)
        {
            // 0.447214 is normalise(0.5 sin 45, cos 45): a 53.13 degree turn, not 45.
            ExpectQuaternion(c.expectedRotation, result.m_QuaternionValues[0]);
            EXPECT_NEAR(c.expectedFloat, result.m_FloatValues[0], kTolerance);
            EXPECT_NEAR(c.expectedX, result.m_PositionValues[0].x, kTolerance);
        }
    }

    // A second layer blends over what the first wrote, not over the values below.
    ValueArray& result = layout.Values();
    ValueArrayMask& written = layout.Mask(false);
    ValueArrayLayerBlend(below, layer, all, false, result, written, 1.0f);
    ValueArray& second = layout.Values();
    second.m_FloatValues[0] = 0.0f;
    ValueArrayLayerBlend(below, second, all, false, result, written, 0.25f);
    EXPECT_NEAR(0.75f * 4.0f, result.m_FloatValues[0], kTolerance);
}

TEST(ValueArrayOps, SubtractAndAddDifference)
{
    TestValueLayout layout({kPositionValueType, kQuaternionValueType, kScaleValueType, kFloatValueType});
    ValueArray& pose = layout.Values();
    ValueArrayMask& all = layout.Mask(true);
    pose.m_PositionValues[0] = MakeFloat3(1, 2, 3);
    pose.m_QuaternionValues[0] = AboutZ(70.0f);
    pose.m_ScaleValues[0] = MakeFloat3(2, 2, 2);
    pose.m_FloatValues[0] = 5.0f;

    ValueArray& difference = layout.Values();
    ValueArrayCopy(pose, difference);
    ValueArraySubtract(pose, all, difference);
    EXPECT_EQ(0.0f, difference.m_PositionValues[0].x);
    EXPECT_EQ(0.0f, difference.m_ScaleValues[0].y);
    EXPECT_EQ(0.0f, difference.m_FloatValues[0]);
    ExpectQuaternion(MakeFloat4(0, 0, 0, 1), difference.m_QuaternionValues[0]);

    // Adding half the difference from identity to 70 degrees turns a rest value by W(70, 0.5).
    ValueArray& rest = layout.Values();
    ValueArray& values = layout.Values();
    ValueArrayAddDifference(pose, rest, all, values, 0.5f);
    EXPECT_NEAR(1.5f, values.m_PositionValues[0].z, kTolerance);
    EXPECT_NEAR(1.0f + 0.5f * (2.0f - 1.0f), values.m_ScaleValues[0].x, kTolerance);
    EXPECT_NEAR(2.5f, values.m_FloatValues[0], kTolerance);
    const float4 half = MakeFloat4(0, 0, 0.5f * pose.m_QuaternionValues[0].z, pose.m_QuaternionValues[0].w);
    const float length = std::sqrt(half.z * half.z + half.w * half.w);
    ExpectQuaternion(MakeFloat4(0, 0, half.z / length, half.w / length), values.m_QuaternionValues[0]);
}

TEST(ValueArrayOps, TransformFormsTouchOnlyTheirEntries)
{
    TestValueLayout layout({kQuaternionValueType, kQuaternionValueType, kQuaternionValueType, kQuaternionValueType, kQuaternionValueType,
        kQuaternionValueType, kPositionValueType, kScaleValueType});
    const ValueIndexTriple onlyQuaternion5 = {-1, 5, -1};
    ValueArray& source = layout.Values();
    for (uint32_t i = 0; i < 6; ++i)
        source.m_QuaternionValues[i] = AboutZ(10.0f * float(i + 1));
    source.m_PositionValues[0] = MakeFloat3(7, 7, 7);
    ValueArrayMask& all = layout.Mask(true);

    ValueArray& copy = layout.Values();
    TransformCopy(onlyQuaternion5, source, copy);
    ValueArray& accumulated = layout.Values();
    ValueArrayMask& touched = layout.Mask(false);
    ValueArrayWeight& weights = layout.Weights();
    TransformAccumulate(onlyQuaternion5, source, all, accumulated, touched, weights, 1.0f);
    ValueArray& blended = layout.Values();
    ValueArrayMask& written = layout.Mask(false);
    TransformLayerBlend(onlyQuaternion5, source, source, all, false, blended, written, 1.0f);
    ValueArrayMask& mask = layout.Mask(false);
    SetTransformMask(onlyQuaternion5, mask, true);

    for (const ValueArray* values : {&copy, &accumulated, &blended})
    {
        ExpectQuaternion(source.m_QuaternionValues[5], values->m_QuaternionValues[5]);
        for (uint32_t i = 0; i < 5; ++i)
            ExpectQuaternion(MakeFloat4(0, 0, 0, 1), values->m_QuaternionValues[i]);
        EXPECT_EQ(0.0f, values->m_PositionValues[0].x);
        EXPECT_EQ(1.0f, values->m_ScaleValues[0].x);
    }
    for (const ValueArrayMask* flags : {&touched, &written, &mask})
    {
        for (uint32_t i = 0; i < 6; ++i)
            EXPECT_EQ(i == 5, flags->m_QuaternionValues[i]) << i;
        EXPECT_FALSE(flags->m_PositionValues[0] || flags->m_ScaleValues[0]);
    }

    // Subtract against an xform, then add the difference of two xforms back.
    ValueArray& values = layout.Values();
    ValueArrayCopy(source, values);
    const xform reference = {MakeFloat3(1, 1, 1), source.m_QuaternionValues[5], MakeFloat3(1, 1, 1)};
    TransformSubtract({0, 5, 0}, reference, all, values);
    ExpectQuaternion(MakeFloat4(0, 0, 0, 1), values.m_QuaternionValues[5]);
    EXPECT_EQ(6.0f, values.m_PositionValues[0].y);
    ExpectQuaternion(source.m_QuaternionValues[4], values.m_QuaternionValues[4]);
    TransformAddDifference({0, 5, 0}, reference, IdentityXform(), all, values, 1.0f);
    ExpectQuaternion(source.m_QuaternionValues[5], values.m_QuaternionValues[5]);
    EXPECT_EQ(7.0f, values.m_PositionValues[0].y);
}

TEST(ValueArrayOps, CopiesAndMaps)
{
    // Arrays of different sizes share their common prefix.
    TestValueLayout small({kFloatValueType, kFloatValueType, kIntValueType, kBoolValueType});
    TestValueLayout large({kFloatValueType, kFloatValueType, kFloatValueType, kIntValueType, kIntValueType, kBoolValueType, kPositionValueType});
    ValueArray& from = large.Values();
    for (uint32_t i = 0; i < 3; ++i)
        from.m_FloatValues[i] = float(i + 1);
    from.m_IntValues[1] = 8;
    from.m_BoolValues[0] = true;
    ValueArray& to = small.Values();
    ValueArrayCopy(from, to);
    EXPECT_EQ(2.0f, to.m_FloatValues[1]);
    EXPECT_TRUE(to.m_BoolValues[0]);
    ValueArray& back = large.Values();
    ValueArrayCopy(to, back);
    EXPECT_EQ(2.0f, back.m_FloatValues[1]);
    EXPECT_EQ(0.0f, back.m_FloatValues[2]);

    // Masked copies leave bools and unflagged values alone.
    ValueArray& masked = large.Values();
    ValueArrayMask& mask = large.Mask(false);
    mask.m_FloatValues[2] = true;
    ValueArrayCopyMasked(from, masked, mask);
    EXPECT_EQ(0.0f, masked.m_FloatValues[1]);
    EXPECT_EQ(3.0f, masked.m_FloatValues[2]);
    EXPECT_FALSE(masked.m_BoolValues[0]);

    // Gather by a map of destination entries; entries of another type or -1 are skipped.
    const int32_t gather[4] = {2, 6, 4, 5};
    ValueArray& gathered = small.Values();
    ValueArrayGather(large.Constant(), from, small.Constant(), gathered, gather);
    EXPECT_EQ(3.0f, gathered.m_FloatValues[0]);
    EXPECT_EQ(0.0f, gathered.m_FloatValues[1]); // a position is not a float
    EXPECT_EQ(8, gathered.m_IntValues[0]);
    EXPECT_TRUE(gathered.m_BoolValues[0]);
    const int32_t scatter[4] = {-1, 2, 4, 99};
    ValueArray& scattered = large.Values();
    ValueArrayScatter(small.Constant(), gathered, large.Constant(), scattered, scatter);
    EXPECT_EQ(0.0f, scattered.m_FloatValues[0]);
    EXPECT_EQ(0.0f, scattered.m_FloatValues[2]);
    EXPECT_EQ(8, scattered.m_IntValues[1]);
}

TEST(ValueArrayOps, MaskAlgebra)
{
    TestValueLayout layout({kPositionValueType, kFloatValueType, kFloatValueType, kIntValueType});
    ValueArrayMask& a = layout.Mask(false);
    ValueArrayMask& b = layout.Mask(false);
    a.m_FloatValues[0] = true;
    b.m_FloatValues[1] = true;
    b.m_IntValues[0] = true;
    OrValueArrayMask(b, a);
    EXPECT_TRUE(a.m_FloatValues[0] && a.m_FloatValues[1] && a.m_IntValues[0]);
    AndValueArrayMask(b, a);
    EXPECT_FALSE(a.m_FloatValues[0]);
    EXPECT_TRUE(a.m_FloatValues[1]);
    InvertValueArrayMask(a);
    EXPECT_TRUE(a.m_PositionValues[0] && a.m_FloatValues[0]);
    EXPECT_FALSE(a.m_FloatValues[1] || a.m_IntValues[0]);
    ClearFloatMask(a);
    EXPECT_FALSE(a.m_FloatValues[0]);
    EXPECT_TRUE(a.m_PositionValues[0]);
    OrFloatMask(b, a);
    EXPECT_TRUE(a.m_FloatValues[1]);
    CopyValueArrayMask(b, a);
    EXPECT_FALSE(a.m_PositionValues[0]);
    SetFloatMask(b, true);
    CopyFloatMask(b, a);
    EXPECT_TRUE(a.m_FloatValues[0] && a.m_FloatValues[1]);
    ClearTransformMask({0, -1, -1}, b);
    CopyTransformMask({0, -1, -1}, a, b);
    EXPECT_FALSE(b.m_PositionValues[0]);
}

TEST(ValueArrayOps, FloatFormsDoTheFloatPartOnly)
{
    TestValueLayout layout({kFloatValueType, kPositionValueType});
    ValueArray& source = layout.Values();
    source.m_FloatValues[0] = 4.0f;
    source.m_PositionValues[0] = MakeFloat3(4, 4, 4);
    ValueArrayMask& all = layout.Mask(true);

    ValueArray& accumulator = layout.Values();
    ValueArrayMask& touched = layout.Mask(false);
    ValueArrayWeight& weights = layout.Weights();
    FloatValuesAccumulate(source, all, accumulator, touched, weights, 0.25f);
    FloatValuesCompleteWithDefaults(&source, touched, weights, accumulator);
    EXPECT_EQ(4.0f, accumulator.m_FloatValues[0]);
    EXPECT_EQ(0.0f, accumulator.m_PositionValues[0].x);
    EXPECT_FALSE(touched.m_PositionValues[0]);

    ValueArray& result = layout.Values();
    ValueArrayMask& written = layout.Mask(false);
    FloatValuesLayerBlend(accumulator, source, all, true, result, written, 0.5f);
    EXPECT_EQ(6.0f, result.m_FloatValues[0]);
    FloatValuesSubtract(source, all, result);
    EXPECT_EQ(2.0f, result.m_FloatValues[0]);
    FloatValuesAddDifference(source, accumulator, all, result, 1.0f);
    EXPECT_EQ(2.0f, result.m_FloatValues[0]);
    FloatValuesCopyMasked(source, result, all);
    EXPECT_EQ(4.0f, result.m_FloatValues[0]);
    EXPECT_EQ(0.0f, result.m_PositionValues[0].x);
    EXPECT_FALSE(written.m_PositionValues[0]);
}
