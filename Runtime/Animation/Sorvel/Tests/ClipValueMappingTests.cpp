// Sampled clip curves into value arrays: rotations (quaternion and Euler), integers through the
// clip's integer table, start/stop/reference values and read masks.
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/Animation/Sorvel/ClipMuscleConstant.h"
#include "Runtime/Animation/Sorvel/ClipValueMapping.h"
#include "Runtime/Animation/Sorvel/Tests/ValueLayoutTestSupport.h"
#include "Runtime/Math/Quaternion.h"

using namespace sorvel;

namespace
{
// One value of each kind: position, rotation, scale, float, int.
struct Tables
{
    int16_t position = -1, quaternion = -1, euler = -1, order = 0, scale = -1, floats = -1, ints = -1, mapped = 0;
    std::vector<int32_t> integers;

    ClipValueBindings Bindings()
    {
        return ClipValueBindings{&position, &quaternion, &euler, &order, &scale, &floats, &ints, &mapped, integers.data(), uint32_t(integers.size())};
    }
};

struct OneOfEach
{
    TestValueLayout layout{kPositionValueType, kQuaternionValueType, kScaleValueType, kFloatValueType, kIntValueType};
    ValueArray& defaults = layout.Values();
    ValueArray& output = layout.Values();
    ValueArrayMask& written = layout.Mask(false);

    OneOfEach()
    {
        defaults.m_PositionValues[0] = MakeFloat3(7, 7, 7);
        defaults.m_QuaternionValues[0] = MakeFloat4(0, 1, 0, 0);
        defaults.m_ScaleValues[0] = MakeFloat3(2, 2, 2);
        defaults.m_FloatValues[0] = 5.0f;
        defaults.m_IntValues[0] = 9;
    }
    void Map(Tables& tables, const std::vector<float>& curves, const ValueArrayMask* readMask = nullptr)
    {
        const ClipValueBindings bindings = tables.Bindings();
        ValuesFromClip(defaults, curves.data(), bindings, 4, output, written, false, readMask);
    }
};

void ExpectQuaternionNear(float x, float y, float z, float w, const float4& actual, float tolerance)
{
    EXPECT_NEAR(x, actual.x, tolerance);
    EXPECT_NEAR(y, actual.y, tolerance);
    EXPECT_NEAR(z, actual.z, tolerance);
    EXPECT_NEAR(w, actual.w, tolerance);
}

Quaternionf Axis(int axis, double degrees)
{
    const double half = degrees * 3.14159265358979323846 / 360.0;
    float v[3] = {0, 0, 0};
    v[axis] = float(std::sin(half));
    return Quaternionf(v[0], v[1], v[2], float(std::cos(half)));
}
} // namespace

TEST(ClipValueMapping, ZeroQuaternionCurveGivesIdentity)
{
    OneOfEach fixture;
    Tables tables;
    tables.quaternion = 0;
    fixture.Map(tables, {0, 0, 0, 0});
    ExpectQuaternionNear(0, 0, 0, 1, fixture.output.m_QuaternionValues[0], 0.0f);
    EXPECT_TRUE(fixture.written.m_QuaternionValues[0]);
}

TEST(ClipValueMapping, QuaternionCurvesWinOverEulerCurves)
{
    OneOfEach fixture;
    Tables tables;
    tables.quaternion = 0;
    tables.euler = 4;
    fixture.Map(tables, {0, 0, 2, 0, 90, 0, 0});
    ExpectQuaternionNear(0, 0, 1, 0, fixture.output.m_QuaternionValues[0], 1e-6f);
}

TEST(ClipValueMapping, EulerNinetyAboutXInOrderZero)
{
    OneOfEach fixture;
    Tables tables;
    tables.euler = 0;
    fixture.Map(tables, {90, 0, 0});
    ExpectQuaternionNear(0.70710678f, 0, 0, 0.70710678f, fixture.output.m_QuaternionValues[0], 1e-4f);
}

TEST(ClipValueMapping, EulerOrdersMatchAxisProducts)
{
    // The first-applied axis is the rightmost factor.
    const int axes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
    const double angles[3] = {30, 45, 60};
    for (int order = 0; order < 6; ++order)
    {
        const int* a = axes[order];
        const Quaternionf expected = Axis(a[2], angles[a[2]]) * Axis(a[1], angles[a[1]]) * Axis(a[0], angles[a[0]]);
        const float4 q = EulerDegreesToQuaternion(30, 45, 60, order);
        SCOPED_TRACE(order);
        ExpectQuaternionNear(expected.x, expected.y, expected.z, expected.w, q, 1e-4f);
    }
}

TEST(ClipValueMapping, IntegerCurves)
{
    struct Case
    {
        float sample;
        int16_t mapped;
        int32_t expected;
    } const cases[] = {
        {2.7f, 1, 300},   // the third integer of the table at stride 4
        {-2.7f, 0, -2},   // truncated toward zero
        {7.0f, 1, 0},     // outside the table: no reference
        {-1.0f, 1, 0},
    };
    for (const Case& c : cases)
    {
        OneOfEach fixture;
        Tables tables;
        tables.ints = 0;
        tables.mapped = c.mapped;
        tables.integers = {100, 200, 300, 400};
        fixture.Map(tables, {c.sample});
        EXPECT_EQ(c.expected, fixture.output.m_IntValues[0]) << c.sample;
        EXPECT_TRUE(fixture.written.m_IntValues[0]);
    }
}

TEST(ClipValueMapping, UnboundValuesTakeDefaultsAndTheFlag)
{
    OneOfEach fixture;
    Tables tables;
    tables.position = 0;
    tables.floats = 3;
    fixture.Map(tables, {1, 2, 3, 4});
    EXPECT_EQ(1.0f, fixture.output.m_PositionValues[0].x);
    EXPECT_EQ(3.0f, fixture.output.m_PositionValues[0].z);
    EXPECT_TRUE(fixture.written.m_PositionValues[0]);
    EXPECT_EQ(4.0f, fixture.output.m_FloatValues[0]);
    EXPECT_EQ(2.0f, fixture.output.m_ScaleValues[0].y);
    EXPECT_FALSE(fixture.written.m_ScaleValues[0]);
    ExpectQuaternionNear(0, 1, 0, 0, fixture.output.m_QuaternionValues[0], 0.0f);
    EXPECT_EQ(9, fixture.output.m_IntValues[0]);
    EXPECT_FALSE(fixture.written.m_IntValues[0]);
}

TEST(ClipValueMapping, AllFalseReadMaskTouchesOnlyInts)
{
    OneOfEach fixture;
    ValueArrayMask& readMask = fixture.layout.Mask(false);
    fixture.output.m_PositionValues[0] = MakeFloat3(-1, -1, -1);
    fixture.output.m_FloatValues[0] = -1.0f;
    fixture.output.m_QuaternionValues[0] = MakeFloat4(1, 0, 0, 0);
    fixture.output.m_ScaleValues[0] = MakeFloat3(-1, -1, -1);
    fixture.written.m_FloatValues[0] = true;
    Tables tables;
    tables.position = 0;
    tables.quaternion = 0;
    tables.scale = 0;
    tables.floats = 0;
    tables.ints = 0;
    fixture.Map(tables, {3, 3, 3, 3}, &readMask);
    EXPECT_EQ(-1.0f, fixture.output.m_PositionValues[0].x);
    EXPECT_EQ(1.0f, fixture.output.m_QuaternionValues[0].x);
    EXPECT_EQ(-1.0f, fixture.output.m_ScaleValues[0].x);
    EXPECT_EQ(-1.0f, fixture.output.m_FloatValues[0]);
    EXPECT_TRUE(fixture.written.m_FloatValues[0]);
    EXPECT_FALSE(fixture.written.m_PositionValues[0]);
    EXPECT_EQ(3, fixture.output.m_IntValues[0]);
    EXPECT_TRUE(fixture.written.m_IntValues[0]);

    // FloatValuesFromClip keeps to the mask too.
    FloatValuesFromClip(fixture.defaults, std::vector<float>{8}.data(), tables.Bindings(), fixture.output, fixture.written, false, &readMask);
    EXPECT_EQ(-1.0f, fixture.output.m_FloatValues[0]);
}

TEST(ClipValueMapping, DeltasWithoutReferencePoseUseTheStart)
{
    // Curves: position 0-2, float 3; start k, stop 10 + k.
    ClipMuscleConstant clip{};
    ValueDelta deltas[4];
    for (int k = 0; k < 4; ++k)
        deltas[k] = ValueDelta{float(k), 10.0f + k};
    clip.m_ValueArrayCount = 4;
    clip.m_ValueArrayDelta.Set(deltas);
    OneOfEach fixture;
    ValueArray& stop = fixture.layout.Values();
    ValueArray& reference = fixture.layout.Values();
    Tables tables;
    tables.position = 0;
    tables.floats = 3;
    const ClipValueBindings bindings = tables.Bindings();
    ValueDeltasFromClip(clip, bindings, nullptr, fixture.output, stop, reference);
    EXPECT_EQ(2.0f, fixture.output.m_PositionValues[0].z);
    EXPECT_EQ(12.0f, stop.m_PositionValues[0].z);
    EXPECT_EQ(2.0f, reference.m_PositionValues[0].z) << "the start stands in for the reference";
    EXPECT_EQ(3.0f, reference.m_FloatValues[0]);
    EXPECT_EQ(13.0f, stop.m_FloatValues[0]);

    // With a reference pose, its entries are the reference.
    float pose[4] = {20, 21, 22, 23};
    clip.m_ValueArrayReferencePoseCount = 4;
    clip.m_ValueArrayReferencePose.Set(pose);
    ValueDeltasFromClip(clip, bindings, nullptr, fixture.output, stop, reference);
    EXPECT_EQ(22.0f, reference.m_PositionValues[0].z);
    EXPECT_EQ(23.0f, reference.m_FloatValues[0]);
}

TEST(ClipValueMapping, TransformFormsFillUnboundComponents)
{
    // Curves: position 0-2 (start k, stop 10 + k); no rotation or scale curves.
    ClipMuscleConstant clip{};
    ValueDelta deltas[3];
    for (int k = 0; k < 3; ++k)
        deltas[k] = ValueDelta{float(k), 10.0f + k};
    clip.m_ValueArrayCount = 3;
    clip.m_ValueArrayDelta.Set(deltas);
    Tables tables;
    tables.position = 0;
    const ClipValueBindings bindings = tables.Bindings();

    xform start, stop, reference;
    TransformDeltasFromClip(0, 0, 0, clip, bindings, nullptr, start, stop, reference);
    EXPECT_EQ(1.0f, start.t.y);
    EXPECT_EQ(11.0f, stop.t.y);
    ExpectQuaternionNear(0, 0, 0, 1, reference.q, 0.0f);
    EXPECT_EQ(1.0f, stop.s.z);
    TransformDeltasFromClip(-1, 0, 0, clip, bindings, nullptr, start, stop, reference);
    EXPECT_EQ(0.0f, stop.t.y) << "a skipped component";

    const std::vector<float> first = {1, 2, 3}, second = {4, 5, 6};
    TransformMotion motion;
    TransformMotionFromClip(0, 0, clip, first.data(), second.data(), bindings, motion);
    EXPECT_TRUE(motion.positionBound);
    EXPECT_FALSE(motion.rotationBound);
    EXPECT_EQ(2.0f, motion.first.t.y);
    EXPECT_EQ(5.0f, motion.second.t.y);
    EXPECT_EQ(11.0f, motion.stop.t.y);
    EXPECT_EQ(1.0f, motion.start.t.y);
    ExpectQuaternionNear(0, 0, 0, 1, motion.second.q, 0.0f);

    OneOfEach fixture;
    TransformValuesFromClip(0, 0, 0, fixture.defaults, first.data(), bindings, fixture.output, fixture.written, false);
    EXPECT_EQ(3.0f, fixture.output.m_PositionValues[0].z);
    EXPECT_EQ(2.0f, fixture.output.m_ScaleValues[0].x) << "the default scale";
    EXPECT_FALSE(fixture.written.m_ScaleValues[0]);
}
