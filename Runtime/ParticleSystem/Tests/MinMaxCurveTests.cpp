#include <gtest/gtest.h>
#include <cstdint>
#include <vector>
#include "Runtime/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Curves/MinMaxGradient.h"
#include "Runtime/ParticleSystem/Tests/CurveTestSupport.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"

using curvetest::CurveOf;
using transfertest::ByteLayout;
using transfertest::Bytes;

namespace
{
// The stored layout of version 1: the same fields, the constants of mode 3 in the first keys.
struct StoredMinMaxCurveV1
{
    uint16_t minMaxState = 0;
    float scalar = 0, minScalar = 0;
    AnimationCurve maxCurve, minCurve;
    static const char* GetTypeString() { return "MinMaxCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(minMaxState, "minMaxState");
        transfer.Align();
        transfer.Transfer(scalar, "scalar");
        transfer.Transfer(minScalar, "minScalar");
        transfer.Transfer(maxCurve, "maxCurve");
        transfer.Transfer(minCurve, "minCurve");
    }
};

// Version 1 of the gradient value with only its first colour, packed.
struct StoredMinMaxGradientV1
{
    uint16_t minMaxState = 0;
    ColorRGBA32 minColor;
    static const char* GetTypeString() { return "MinMaxGradient"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(minMaxState, "minMaxState");
        transfer.Align();
        transfer.Transfer(minColor, "minColor");
    }
};

// An AnimationCurve as laid out: the key count, each key's seven values, the wrap modes and
// the rotation order.
ByteLayout& PutCurve(ByteLayout& layout, const std::vector<Keyframe>& keys)
{
    layout.Put<int32_t>(int32_t(keys.size()));
    for (const Keyframe& k : keys)
        layout.Put(k.time).Put(k.value).Put(k.inSlope).Put(k.outSlope).Put(k.weightedMode).Put(k.inWeight).Put(k.outWeight);
    return layout.Put<int32_t>(2).Put<int32_t>(2).Put<int32_t>(4);
}

// A MinMaxCurve as laid out: the mode, two bytes of padding, scalar, minScalar, the two curves.
Bytes CurveBytes(uint16_t mode, float scalar, float minScalar, const std::vector<Keyframe>& maxKeys, const std::vector<Keyframe>& minKeys)
{
    ByteLayout layout;
    layout.Put(mode).Pad(2).Put(scalar).Put(minScalar);
    PutCurve(layout, maxKeys);
    PutCurve(layout, minKeys);
    return layout.Bytes();
}

}

TEST(MinMaxCurves, ConstantModesOwnNoCurvesYetWriteTwoEmptyOnes)
{
    for (uint16_t mode : {uint16_t(kMinMaxCurveScalar), uint16_t(kMinMaxCurveTwoScalars)})
    {
        MinMaxCurve curve(MemLabelIdentifier::Particles);
        curve.Initialize(mode, 3.0f);
        EXPECT_EQ(nullptr, curve.FindMaxCurve()) << mode;
        EXPECT_EQ(nullptr, curve.FindMinCurve()) << mode;
        EXPECT_FALSE(curve.IsOptimized()) << mode;
        const Bytes written = transfertest::Write(curve);
        EXPECT_EQ(CurveBytes(mode, 3.0f, 3.0f, {}, {}), written) << mode;
        EXPECT_EQ(nullptr, curve.FindMaxCurve()) << "writing makes no curve";

        MinMaxCurve loaded(MemLabelIdentifier::Particles);
        const Bytes stored = CurveBytes(mode, 5.0f, 1.0f, {Keyframe(0, 2), Keyframe(1, 3)}, {Keyframe(0, 4)});
        EXPECT_EQ(stored.size(), transfertest::ReadLayout(stored, loaded));
        EXPECT_EQ(5.0f, loaded.scalar);
        EXPECT_EQ(1.0f, loaded.minScalar);
        EXPECT_EQ(nullptr, loaded.FindMaxCurve()) << "the stored curves are read and dropped";
        EXPECT_EQ(nullptr, loaded.FindMinCurve());
    }
}

TEST(MinMaxCurves, ACurveModeReadsItsCurvesAndRebuildsTheFastForm)
{
    MinMaxCurve loaded(MemLabelIdentifier::Particles);
    Keyframe start(0, 0), end(1, 1);
    start.outSlope = end.inSlope = 1.0f;
    const Bytes stored = CurveBytes(kMinMaxCurveCurve, 4.0f, 0.0f, {start, end}, {Keyframe(0, 9)});
    transfertest::ReadLayout(stored, loaded);
    ASSERT_NE(nullptr, loaded.FindMaxCurve());
    EXPECT_EQ(2, loaded.FindMaxCurve()->GetKeyCount());
    EXPECT_EQ(nullptr, loaded.FindMinCurve());
    EXPECT_TRUE(loaded.IsOptimized());
    EXPECT_FLOAT_EQ(2.0f, loaded.Evaluate(0.5f, 0.0f));
    EXPECT_EQ(CurveBytes(kMinMaxCurveCurve, 4.0f, 0.0f, {start, end}, {}), transfertest::Write(loaded));
}

TEST(MinMaxCurves, AConstantSwitchedToACurveKeepsItsValue)
{
    const struct
    {
        float scalar, key, value;
    } cases[] = {{5.0f, 1.0f, 5.0f}, {0.0000005f, 0.0f, 0.0f}, {-2.0f, 1.0f, -2.0f}};
    for (const auto& c : cases)
    {
        MinMaxCurve curve(MemLabelIdentifier::Particles);
        curve.Initialize(kMinMaxCurveScalar, c.scalar);
        curve.minMaxState = kMinMaxCurveCurve;
        EXPECT_EQ(c.value, curve.Evaluate(0.3f, 0.5f)) << c.scalar << " before the curve is made";
        curve.SetOptimized(curve.UpdateOptimizedCurves());
        const AnimationCurve& made = curve.GetOrCreateMaxCurve();
        ASSERT_EQ(2, made.GetKeyCount()) << c.scalar;
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ(float(i), made.GetKey(i).time) << c.scalar;
            EXPECT_EQ(c.key, made.GetKey(i).value) << c.scalar;
            EXPECT_EQ(0.0f, made.GetKey(i).outSlope) << c.scalar;
        }
        EXPECT_TRUE(curve.IsOptimized());
        EXPECT_FLOAT_EQ(c.value, curve.Evaluate(0.3f, 0.5f)) << c.scalar;
    }
}

TEST(MinMaxCurves, InitializeGivesTheRamp)
{
    MinMaxCurve curve(MemLabelIdentifier::Particles);
    curve.Initialize(kMinMaxCurveCurve, 2.0f);
    const AnimationCurve* ramp = curve.FindMaxCurve();
    ASSERT_NE(nullptr, ramp);
    ASSERT_EQ(2, ramp->GetKeyCount());
    EXPECT_EQ(0.0f, ramp->GetKey(0).value);
    EXPECT_EQ(1.0f, ramp->GetKey(0).outSlope);
    EXPECT_EQ(1.0f, ramp->GetKey(1).value);
    EXPECT_EQ(1.0f, ramp->GetKey(1).inSlope);
    EXPECT_EQ(nullptr, curve.FindMinCurve());
    EXPECT_TRUE(curve.IsOptimized());
    EXPECT_EQ(2.0f, curve.scalar);
    EXPECT_FLOAT_EQ(1.5f, curve.Evaluate(0.75f, 0.9f));

    curve.Initialize(kMinMaxCurveTwoCurves, 3.0f);
    ASSERT_NE(nullptr, curve.FindMinCurve());
    EXPECT_TRUE(AnimationCurve::Equals(curve.FindMinCurve(), curve.FindMaxCurve()));
    EXPECT_FLOAT_EQ(1.5f, curve.Evaluate(0.5f, 0.3f));

    // Back to a constant: the curves stay, flat.
    curve.Initialize(kMinMaxCurveScalar, 4.0f);
    ASSERT_NE(nullptr, curve.FindMaxCurve());
    EXPECT_EQ(1.0f, curve.FindMaxCurve()->GetKey(0).value);
    EXPECT_FALSE(curve.IsOptimized());
}

TEST(MinMaxCurves, EvaluationFollowsTheMode)
{
    MinMaxCurve curve(MemLabelIdentifier::Particles);
    curve.Initialize(kMinMaxCurveTwoScalars, 0.0f);
    curve.minScalar = 1.0f;
    curve.scalar = 3.0f;
    EXPECT_FLOAT_EQ(2.5f, curve.Evaluate(0.9f, 0.75f));
    curve.minMaxState = kMinMaxCurveScalar;
    EXPECT_EQ(3.0f, curve.Evaluate(0.9f, 0.75f));
    curve.minMaxState = 9;
    EXPECT_EQ(3.0f, curve.Evaluate(0.9f, 0.75f)) << "an unknown mode reads as the constant";

    // Two curves, the lower one falling: min + r (max - min), times scalar, fast form or keys.
    curve.Initialize(kMinMaxCurveTwoCurves, 2.0f);
    AnimationCurve& low = curve.GetOrCreateMinCurve();
    low.m_Curve[0].value = 1.0f;
    low.m_Curve[1].value = 0.0f;
    low.m_Curve[0].outSlope = low.m_Curve[1].inSlope = -1.0f;
    curve.SetOptimized(curve.UpdateOptimizedCurves());
    ASSERT_TRUE(curve.IsOptimized());
    const float fast = curve.Evaluate(0.25f, 0.5f);
    EXPECT_FLOAT_EQ((0.75f + 0.5f * (0.25f - 0.75f)) * 2.0f, fast);
    curve.SetOptimized(false);
    EXPECT_FLOAT_EQ(fast, curve.Evaluate(0.25f, 0.5f));

    // Four keys do not fit the fast form: the keys are evaluated.
    AnimationCurve& high = curve.GetOrCreateMaxCurve();
    high.m_Curve.clear();
    for (float t : {0.0f, 0.3f, 0.6f, 1.0f})
        high.m_Curve.push_back(Keyframe(t, t * t));
    high.InvalidateCache();
    curve.minMaxState = kMinMaxCurveCurve;
    curve.SetOptimized(curve.UpdateOptimizedCurves());
    EXPECT_FALSE(curve.IsOptimized());
    EXPECT_NEAR(high.Evaluate(0.45f) * 2.0f, curve.Evaluate(0.45f, 0.0f), 1e-5f);
}

TEST(MinMaxCurves, TheFastFormNeedsFewUnweightedKeysSpanningTheAge)
{
    const auto keys = [](std::vector<float> times) {
        std::vector<Keyframe> k;
        for (float t : times)
            k.push_back(Keyframe(t, t + 1.0f));
        return k;
    };
    std::vector<Keyframe> weighted = keys({0.0f, 1.0f});
    weighted[1].weightedMode = kKeyframeWeightedIn;
    const struct
    {
        const char* what;
        std::vector<Keyframe> keys;
        bool optimized;
    } cases[] = {
        {"three keys", keys({0.0f, 0.5f, 1.0f}), true},
        {"two keys within 0.0001", keys({0.00005f, 0.99995f}), true},
        {"one key", keys({0.4f}), true},
        {"four keys", keys({0.0f, 0.2f, 0.5f, 1.0f}), false},
        {"a weighted key", weighted, false},
        {"first key at 0.001", keys({0.001f, 1.0f}), false},
        {"last key at 0.999", keys({0.0f, 0.999f}), false},
    };
    for (const auto& c : cases)
    {
        // Read through the stored form, whose readers rebuild the flag.
        MinMaxCurve curve(MemLabelIdentifier::Particles);
        transfertest::ReadLayout(CurveBytes(kMinMaxCurveTwoCurves, 1.5f, 0.0f, keys({0.0f, 1.0f}), c.keys), curve);
        EXPECT_EQ(c.optimized, curve.IsOptimized()) << c.what;
        EXPECT_EQ(c.optimized, TwoSegmentCubic::IsBuildable(CurveOf(c.keys))) << c.what;
    }
}

TEST(MinMaxCurves, VersionOneTwoScalarsComeFromTheFirstKeys)
{
    StoredMinMaxCurveV1 layout;
    TypeTree tree(MemLabelIdentifier::TypeTree);
    transfertest::BuildTree(layout, tree);
    const struct
    {
        uint16_t mode;
        std::vector<Keyframe> maxKeys, minKeys;
        float scalar, minScalar;
    } cases[] = {
        {kMinMaxCurveTwoScalars, {Keyframe(0, 4), Keyframe(1, 7)}, {Keyframe(0, 0.5f)}, 8.0f, 1.0f},
        {kMinMaxCurveTwoScalars, {Keyframe(0, 4)}, {}, 8.0f, 0.0f},
        {kMinMaxCurveScalar, {Keyframe(0, 4)}, {Keyframe(0, 0.5f)}, 2.0f, 6.0f},
    };
    for (const auto& c : cases)
    {
        const Bytes bytes = CurveBytes(c.mode, 2.0f, 6.0f, c.maxKeys, c.minKeys);
        MinMaxCurve curve(MemLabelIdentifier::Particles);
        transfertest::ReadTolerant(tree, bytes, curve);
        EXPECT_EQ(c.scalar, curve.scalar) << c.mode << " with " << c.minKeys.size() << " min keys";
        EXPECT_EQ(c.minScalar, curve.minScalar) << c.mode << " with " << c.minKeys.size() << " min keys";
        EXPECT_EQ(nullptr, curve.FindMaxCurve());
    }
}

TEST(MinMaxCurves, TheClampsKeepTheirRangesAndRebuildTheFastForm)
{
    const struct
    {
        bool (*clamp)(MinMaxCurve&);
        float scalar, minScalar, clampedScalar, clampedMinScalar;
    } cases[] = {
        {&ClampMinMaxCurveScalars, 200000.0f, -200000.0f, 100000.0f, -100000.0f},
        {&ClampMinMaxCurveScalarsPositive, -5.0f, 200000.0f, 0.0f, 100000.0f},
        {&ClampMinMaxCurveScalars01, 1.5f, -2.0f, 1.0f, 0.0f},
        {&ClampMinMaxCurveScalarsAngle, 2000.0f, -2000.0f, 1745.3292f, -1745.3292f},
        {&ClampMinMaxCurveScalarsLarge, 20000000.0f, -1.0f, 10000000.0f, 0.0f},
        {&ClampMinMaxCurveScalars02, 3.0f, -1.0f, 2.0f, 0.0f},
        {&ClampMinMaxCurveScalarsBelowOne, 1.5f, -0.2f, 0.9999f, 0.0f},
        {&ClampMinMaxCurveScalars01, 0.25f, 0.75f, 0.25f, 0.75f},
    };
    for (const auto& c : cases)
    {
        MinMaxCurve curve(MemLabelIdentifier::Particles);
        curve.Initialize(kMinMaxCurveCurve, 1.0f);
        curve.scalar = c.scalar;
        curve.minScalar = c.minScalar;
        EXPECT_TRUE(c.clamp(curve)) << c.scalar;
        EXPECT_EQ(c.clampedScalar, curve.scalar) << c.scalar;
        EXPECT_EQ(c.clampedMinScalar, curve.minScalar) << c.minScalar;
        EXPECT_TRUE(curve.IsOptimized());
        EXPECT_FLOAT_EQ(c.clampedScalar, curve.Evaluate(1.0f, 0.0f)) << "the fast form has the clamped multiplier";
    }
    MinMaxCurve constant(MemLabelIdentifier::Particles);
    constant.Initialize(kMinMaxCurveTwoScalars, 5.0f);
    EXPECT_FALSE(ClampMinMaxCurveScalars01(constant));
    EXPECT_EQ(nullptr, constant.FindMaxCurve());
}

TEST(MinMaxCurves, CopiesAreDeepAndIndependent)
{
    MinMaxCurve original(MemLabelIdentifier::Particles);
    original.Initialize(kMinMaxCurveTwoCurves, 2.0f);
    MinMaxCurve copy(original);
    copy.GetOrCreateMaxCurve().m_Curve[1].value = 5.0f;
    copy.SetOptimized(copy.UpdateOptimizedCurves());
    EXPECT_EQ(1.0f, original.FindMaxCurve()->GetKey(1).value);
    EXPECT_FLOAT_EQ(2.0f, original.Evaluate(1.0f, 1.0f));
    EXPECT_FLOAT_EQ(10.0f, copy.Evaluate(1.0f, 1.0f));

    MinMaxCurve assigned(MemLabelIdentifier::Particles);
    assigned.Initialize(kMinMaxCurveCurve, 7.0f);
    assigned = copy;
    copy.GetOrCreateMaxCurve().m_Curve[1].value = 6.0f;
    EXPECT_EQ(5.0f, assigned.FindMaxCurve()->GetKey(1).value);
    ASSERT_NE(nullptr, assigned.FindMinCurve());
    assigned = MinMaxCurve(MemLabelIdentifier::Particles);
    EXPECT_EQ(nullptr, assigned.FindMaxCurve()) << "the copy of a curve without storage has none";
    EXPECT_EQ(kMinMaxCurveScalar, assigned.minMaxState);

    MinMaxGradient colours(MemLabelIdentifier::Particles);
    colours.SetMode(kMinMaxGradientTwoGradients);
    MinMaxGradient colourCopy(colours);
    colourCopy.GetOrCreateMaxGradient().m_Keys[0] = ColorRGBAf(0, 0, 0, 1);
    EXPECT_EQ(1.0f, colours.FindMaxGradient()->m_Keys[0].r);
    MinMaxGradient colourAssigned(MemLabelIdentifier::Particles);
    colourAssigned = colourCopy;
    colourCopy.GetOrCreateMinGradient().m_Keys[0] = ColorRGBAf(0, 0, 1, 1);
    EXPECT_EQ(1.0f, colourAssigned.FindMinGradient()->m_Keys[0].r);
    EXPECT_EQ(0.0f, colourAssigned.FindMaxGradient()->m_Keys[0].r);
}

TEST(MinMaxCurves, VersionOneGradientColoursArePacked)
{
    StoredMinMaxGradientV1 layout;
    TypeTree tree(MemLabelIdentifier::TypeTree);
    transfertest::BuildTree(layout, tree);
    // Mode 2, padding, then the packed red with red in the lowest byte.
    const Bytes bytes = ByteLayout().Put<uint16_t>(2).Pad(2).Put<uint32_t>(0xFF0000FFu).Bytes();
    MinMaxGradient gradient(MemLabelIdentifier::Particles);
    gradient.maxColor = ColorRGBAf(0.0f, 0.5f, 0.0f, 0.5f);
    transfertest::ReadTolerant(tree, bytes, gradient);
    EXPECT_EQ(kMinMaxGradientTwoColors, gradient.minMaxState);
    EXPECT_EQ(1.0f, gradient.minColor.r);
    EXPECT_EQ(0.0f, gradient.minColor.g);
    EXPECT_EQ(0.0f, gradient.minColor.b);
    EXPECT_EQ(1.0f, gradient.minColor.a);
    EXPECT_EQ(1.0f, gradient.maxColor.g) << "a colour the old data lacks is white";
    EXPECT_EQ(1.0f, gradient.maxColor.a);
    EXPECT_EQ(nullptr, gradient.FindMaxGradient());
}

TEST(MinMaxCurves, AStoredGradientStateAboveRandomColourReadsAsIt)
{
    StoredMinMaxGradientV1 layout;
    TypeTree tree(MemLabelIdentifier::TypeTree);
    transfertest::BuildTree(layout, tree);
    // Mode 9, padding, then the packed first colour.
    const Bytes bytes = ByteLayout().Put<uint16_t>(9).Pad(2).Put<uint32_t>(0xFF0000FFu).Bytes();
    MinMaxGradient gradient(MemLabelIdentifier::Particles);
    transfertest::ReadTolerant(tree, bytes, gradient);
    EXPECT_EQ(kMinMaxGradientRandomColor, gradient.minMaxState);
    ASSERT_NE(nullptr, gradient.FindMaxGradient());
    uint32_t white[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(white), gradient.EvaluateColor32<false, false>(math::Splat(0.2f), math::Splat(0.7f)));
    EXPECT_EQ(0xFFFFFFFFu, white[0]);
}

TEST(MinMaxCurves, GradientModesMakeTheirGradientsAndEvaluate)
{
    MinMaxGradient gradient(MemLabelIdentifier::Particles);
    gradient.minColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    gradient.maxColor = ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f);
    EXPECT_EQ(0.5f, gradient.Evaluate(0.3f, 0.6f).g);
    gradient.minMaxState = kMinMaxGradientTwoColors;
    EXPECT_FLOAT_EQ(0.3f, gradient.Evaluate(0.9f, 0.6f).g);
    EXPECT_EQ(nullptr, gradient.FindMaxGradient());

    gradient.SetMode(kMinMaxGradientTwoGradients);
    ASSERT_NE(nullptr, gradient.FindMaxGradient());
    ASSERT_NE(nullptr, gradient.FindMinGradient());
    // Black to white over the age on the max side; white on the min side.
    Gradient& high = gradient.GetOrCreateMaxGradient();
    const GradientColorKey keys[2] = {{ColorRGBAf(0, 0, 0, 1), 0.0f}, {ColorRGBAf(1, 1, 1, 1), 1.0f}};
    high.SetColorKeys(keys, 2);
    EXPECT_NEAR(1.0f + 0.25f * (0.4f - 1.0f), gradient.Evaluate(0.4f, 0.25f).r, 1e-4f);
    gradient.minMaxState = kMinMaxGradientRandomColor;
    EXPECT_NEAR(0.8f, gradient.Evaluate(0.1f, 0.8f).b, 1e-4f) << "a random colour from the gradient";
    gradient.minMaxState = kMinMaxGradientGradient;
    EXPECT_NEAR(0.1f, gradient.Evaluate(0.1f, 0.8f).b, 1e-4f);

    OptimizedGradient first = {}, second = {};
    gradient.BuildOptimizedGradients(first, second);
    EXPECT_GT(first.count, 0);
    EXPECT_EQ(0, second.count) << "one gradient in mode 1";
    gradient.minMaxState = kMinMaxGradientTwoGradients;
    gradient.BuildOptimizedGradients(first, second);
    EXPECT_GT(second.count, 0);

    gradient.SetDefaults(kMinMaxGradientColor);
    EXPECT_EQ(1.0f, gradient.maxColor.b);
    EXPECT_EQ(1.0f, gradient.FindMaxGradient()->m_Keys[0].r) << "the kept gradient is the default again";

    // Written in mode 1 and read back: the gradient travels, the unused one is dropped.
    gradient.SetMode(kMinMaxGradientGradient);
    gradient.GetOrCreateMaxGradient().SetColorKeys(keys, 2);
    MinMaxGradient loaded(MemLabelIdentifier::Particles);
    transfertest::ReadLayout(transfertest::Write(gradient), loaded);
    ASSERT_NE(nullptr, loaded.FindMaxGradient());
    EXPECT_EQ(nullptr, loaded.FindMinGradient());
    EXPECT_TRUE(*loaded.FindMaxGradient() == *gradient.FindMaxGradient());
}
