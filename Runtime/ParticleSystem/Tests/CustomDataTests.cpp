// The custom-data module: its stored form against bytes laid out by hand, the writer's clamps,
// the vector and colour kernels against values worked out from the generator's definition, and
// the kernel running inside a system's update.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Math/CurveUtilities.h"
#include "Runtime/ParticleSystem/Modules/ColorModule.h"
#include "Runtime/ParticleSystem/Modules/ForceModule.h"
#include "Runtime/ParticleSystem/Modules/CustomDataModule.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/Tests/ParticleUpdateTestSupport.h"
#include "Runtime/Serialize/PPtrVisitTransfer.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"

// Named: the test sources build in unity batches.
namespace customdatatest
{
using transfertest::ByteLayout;
const MemLabelId kCustomLabel = MemLabelIdentifier::Particles;

// The seeds whose draws the checks below were worked out for (a Rand seeded with seed + stream,
// its first output's 23 low bits times the float just above 2^-23, computed apart from the
// engine).
const uint32_t kSeeds[4] = {692788716u, 601952211u, 495557956u, 337019225u};
const float kColorDraws0[4] = {0.7491320f, 0.4648667f, 0.9062730f, 0.6060521f}; // stream 0, salt 1940387770
const float kColorDraws1[4] = {0.0782855f, 0.9289155f, 0.5090905f, 0.2144777f}; // stream 1, salt 1940387769

ByteLayout& PutColor(ByteLayout& layout, float r, float g, float b, float a)
{
    return layout.Put(r).Put(g).Put(b).Put(a);
}

// A gradient as laid out: eight keys (all white here), eight colour times, eight alpha times
// (0 and 65535 in use), the mode, the two key counts, then the align.
ByteLayout& PutWhiteGradient(ByteLayout& layout)
{
    for (int key = 0; key < 8; ++key)
        PutColor(layout, 1.0f, 1.0f, 1.0f, 1.0f);
    for (int kind = 0; kind < 2; ++kind)
    {
        layout.Put<uint16_t>(0).Put<uint16_t>(65535);
        for (int time = 2; time < 8; ++time)
            layout.Put<uint16_t>(0);
    }
    return layout.Put<int32_t>(0).Put<uint8_t>(2).Put<uint8_t>(2).Pad(2);
}

// A MinMaxGradient of one colour: the state, padding, min and max colour, then both gradients.
ByteLayout& PutConstantColor(ByteLayout& layout, float r, float g, float b, float a)
{
    layout.Put<uint16_t>(0).Pad(2);
    PutColor(layout, 0.0f, 0.0f, 0.0f, 1.0f);
    PutColor(layout, r, g, b, a);
    PutWhiteGradient(layout);
    return PutWhiteGradient(layout);
}

// A MinMaxCurve: mode, padding, scalar, minScalar, then the max and min curves empty (no keys,
// both wrap modes 2, rotation order 4).
ByteLayout& PutCurve(ByteLayout& layout, uint16_t mode, float scalar, float minScalar)
{
    layout.Put<uint16_t>(mode).Pad(2).Put(scalar).Put(minScalar);
    for (int curve = 0; curve < 2; ++curve)
        layout.Put<int32_t>(0).Put<int32_t>(2).Put<int32_t>(2).Put<int32_t>(4);
    return layout;
}

// count particles with the given seeds (repeating) and normalised ages i / count.
struct Store
{
    explicit Store(size_t count) : particles(kCustomLabel)
    {
        particles.SetParticleCount(count);
        for (size_t i = 0; i < count; ++i)
        {
            particles.randomSeed[i] = kSeeds[i % 4];
            particles.agePercent[i] = 100.0f * float(i) / float(count);
        }
        particles.AddCustomData(0);
        particles.AddCustomData(1);
    }
    ParticleSystemParticles particles;
};

uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

TEST(CustomData, TheLayoutReadsBytesLaidOutByHandAndClamps)
{
    struct Case
    {
        int32_t mode0, count1;
        int32_t expectedMode0, expectedCount1;
    };
    const Case cases[] = {{5, 0, 2, 1}, {-1, 9, 0, 4}, {1, 3, 1, 3}};
    for (const Case& c : cases)
    {
        ByteLayout layout;
        layout.Put<uint8_t>(1).Pad(3);
        layout.Put<int32_t>(c.mode0).Put<int32_t>(2);
        PutConstantColor(layout, 0.25f, 0.5f, 0.75f, 1.0f);
        PutCurve(layout, 0, 1e6f, 1e6f);
        PutCurve(layout, 3, 4.0f, -2.0f);
        PutCurve(layout, 0, 3.0f, 3.0f);
        PutCurve(layout, 0, -7.0f, -7.0f);
        layout.Put<int32_t>(1).Put<int32_t>(c.count1);
        PutConstantColor(layout, 1.0f, 0.0f, 0.0f, 0.5f);
        for (int component = 0; component < 4; ++component)
            PutCurve(layout, 0, float(10 + component), float(10 + component));

        CustomDataModule module(kCustomLabel);
        EXPECT_EQ(layout.Bytes().size(), transfertest::ReadLayout(layout.Bytes(), module)) << c.mode0;
        EXPECT_TRUE(module.enabled);
        EXPECT_EQ(c.expectedMode0, module.modes[0]);
        EXPECT_EQ(2, module.vectorComponentCounts[0]);
        EXPECT_EQ(1, module.modes[1]);
        EXPECT_EQ(c.expectedCount1, module.vectorComponentCounts[1]);
        EXPECT_EQ(0.75f, module.colors[0].maxColor.b);
        EXPECT_EQ(0.5f, module.colors[1].maxColor.a);
        // Curve values carry no range.
        EXPECT_EQ(1e6f, module.vectors[0][0].scalar);
        EXPECT_EQ(kMinMaxCurveTwoScalars, module.vectors[0][1].minMaxState);
        EXPECT_EQ(-2.0f, module.vectors[0][1].minScalar);
        EXPECT_EQ(-7.0f, module.vectors[0][3].scalar);
        EXPECT_EQ(13.0f, module.vectors[1][3].scalar);
    }
}

TEST(CustomData, TheWriterWritesTheValueThenClampsIt)
{
    CustomDataModule module(kCustomLabel);
    module.modes[0] = 7;
    module.vectorComponentCounts[0] = 0;
    module.vectorComponentCounts[1] = 1;
    const transfertest::Bytes bytes = transfertest::Write(module);
    // "enabled" and its align, "mode0", then "vectorComponentCount0".
    EXPECT_EQ(7, transfertest::Load<int32_t>(bytes, 4));
    EXPECT_EQ(0, transfertest::Load<int32_t>(bytes, 8));
    EXPECT_EQ(2, module.modes[0]);
    EXPECT_EQ(1, module.vectorComponentCounts[0]);
    EXPECT_EQ(1, module.vectorComponentCounts[1]);
}

TEST(CustomData, ResetLeavesBothStreamsOffWithFourConstantZeros)
{
    CustomDataModule module(kCustomLabel);
    module.enabled = true;
    module.modes[1] = 2;
    module.vectorComponentCounts[0] = 1;
    module.vectors[1][2].Initialize(kMinMaxCurveCurve, 5.0f);
    module.colors[0].SetDefaults(kMinMaxGradientTwoGradients);
    module.Reset();
    EXPECT_FALSE(module.enabled);
    for (int stream = 0; stream < 2; ++stream)
    {
        EXPECT_EQ(0, module.modes[stream]);
        EXPECT_EQ(4, module.vectorComponentCounts[stream]);
        EXPECT_EQ(kMinMaxGradientColor, module.colors[stream].minMaxState);
        for (int component = 0; component < 4; ++component)
        {
            EXPECT_EQ(kMinMaxCurveScalar, module.vectors[stream][component].minMaxState);
            EXPECT_EQ(0.0f, module.vectors[stream][component].scalar);
        }
    }
}

TEST(CustomData, AVectorWritesOnlyItsComponentsAndKeepsConstantsAsTheyAre)
{
    Store store(7);
    ParticleSystemParticles& p = store.particles;
    const float untouched = std::nanf("0x5a5a");
    for (size_t i = 0; i < 7; ++i)
        p.customData[0][2][i] = p.customData[0][3][i] = untouched;
    CustomDataModule module(kCustomLabel);
    module.enabled = true;
    module.modes[0] = 1;
    module.vectorComponentCounts[0] = 2;
    module.vectors[0][0].Initialize(kMinMaxCurveScalar, 1e6f);
    module.vectors[0][1].Initialize(kMinMaxCurveCurve, 2.0f); // the default line 0 to 1, times 2
    module.vectors[0][2].Initialize(kMinMaxCurveScalar, 9.0f);
    module.Update(p, 0, 7);
    for (size_t i = 0; i < 7; ++i)
    {
        EXPECT_EQ(1e6f, p.customData[0][0][i]) << i;
        EXPECT_NEAR(2.0f * float(i) / 7.0f, p.customData[0][1][i], 1e-5f) << i;
        EXPECT_EQ(Bits(untouched), Bits(p.customData[0][2][i])) << i;
        EXPECT_EQ(Bits(untouched), Bits(p.customData[0][3][i])) << i;
    }
}

TEST(CustomData, TwoConstantsDrawPerStreamAndComponent)
{
    // Seven particles: a group of four and a short last group.
    Store store(7);
    ParticleSystemParticles& p = store.particles;
    CustomDataModule module(kCustomLabel);
    module.enabled = true;
    for (int stream = 0; stream < 2; ++stream)
    {
        module.modes[stream] = 1;
        for (int component = 0; component < 4; ++component)
        {
            module.vectors[stream][component].Initialize(kMinMaxCurveTwoScalars, 3.0f);
            module.vectors[stream][component].minScalar = -1.0f;
        }
    }
    module.Update(p, 0, 7);
    for (size_t i = 0; i < 7; ++i)
    {
        for (int stream = 0; stream < 2; ++stream)
            for (int component = 0; component < 4; ++component)
            {
                const float r = ParticleRandom01(p.randomSeed[i], 1940387771u + 4u * uint32_t(stream) + uint32_t(component));
                EXPECT_FLOAT_EQ(-1.0f + 4.0f * r, p.customData[stream][component][i]) << i << " " << stream << " " << component;
            }
        EXPECT_NE(p.customData[0][0][i], p.customData[1][0][i]) << i;
        EXPECT_NE(p.customData[0][0][i], p.customData[0][1][i]) << i;
    }
}

TEST(CustomData, ACurveIsReadAtTheNormalisedAge)
{
    Store store(5);
    ParticleSystemParticles& p = store.particles;
    CustomDataModule module(kCustomLabel);
    module.enabled = true;
    module.modes[1] = 1;
    module.vectorComponentCounts[1] = 1;
    MinMaxCurve& curve = module.vectors[1][0];
    curve.Initialize(kMinMaxCurveCurve, 3.0f);
    AnimationCurve& keys = curve.GetOrCreateMaxCurve();
    const AnimationCurve::Keyframe line[] = {AnimationCurve::Keyframe(0.0f, 0.0f), AnimationCurve::Keyframe(1.0f, 1.0f)};
    keys.SetKeys(line, 2);
    SetAllTangentsLinear(keys);
    curve.SetOptimized(curve.UpdateOptimizedCurves());
    module.Update(p, 1, 5);
    EXPECT_EQ(0.0f, p.customData[1][0][0]) << "before the range";
    for (size_t i = 1; i < 5; ++i)
        EXPECT_NEAR(3.0f * float(i) / 5.0f, p.customData[1][0][i], 1e-5f) << i;
}

TEST(CustomData, ColoursFollowTheGradientState)
{
    Store store(4);
    ParticleSystemParticles& p = store.particles;
    CustomDataModule module(kCustomLabel);
    module.enabled = true;
    module.modes[0] = module.modes[1] = 2;
    // Stream 0: a random colour from a blend gradient black to white; stream 1: between two
    // colours.
    MinMaxGradient& random = module.colors[0];
    random.SetDefaults(kMinMaxGradientRandomColor);
    const GradientColorKey blackToWhite[] = {{ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 0.0f}, {ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f}};
    random.GetOrCreateMaxGradient().SetColorKeys(blackToWhite, 2);
    MinMaxGradient& between = module.colors[1];
    between.SetDefaults(kMinMaxGradientTwoColors);
    between.minColor = ColorRGBAf(0.0f, 0.2f, 1.0f, 0.0f);
    between.maxColor = ColorRGBAf(1.0f, 0.2f, 0.0f, 1.0f);
    module.Update(p, 0, 4);
    for (size_t i = 0; i < 4; ++i)
    {
        // The gradient stores its times in 1/65535 steps.
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(kColorDraws0[i], p.customData[0][channel][i], 2e-5f) << i << " " << channel;
        EXPECT_FLOAT_EQ(1.0f, p.customData[0][3][i]) << i;
        const float r = kColorDraws1[i];
        EXPECT_NEAR(r, p.customData[1][0][i], 1e-6f) << i;
        EXPECT_FLOAT_EQ(0.2f, p.customData[1][1][i]) << i;
        EXPECT_NEAR(1.0f - r, p.customData[1][2][i], 1e-6f) << i;
        EXPECT_NEAR(r, p.customData[1][3][i], 1e-6f) << i;
    }

    // A fixed gradient takes the first key at or after the time; a constant writes the max colour.
    random.SetDefaults(kMinMaxGradientGradient);
    Gradient& fixed = random.GetOrCreateMaxGradient();
    fixed.SetColorKeys(blackToWhite, 2);
    fixed.m_Mode = kGradientModeFixed;
    between.SetDefaults(kMinMaxGradientColor);
    between.maxColor = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    module.Update(p, 0, 4);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(i == 0 ? 0.0f : 1.0f, p.customData[0][0][i]) << i;
        EXPECT_EQ(0.3f, p.customData[1][2][i]) << i;
    }
}


// Blocks of one label, counted.
class CountingAllocator : public BaseAllocator
{
public:
    CountingAllocator() : BaseAllocator("COUNTING") {}
    void* Allocate(size_t size, size_t alignment) override
    {
        void* block = aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
        m_Blocks.emplace_back(block, size);
        return block;
    }
    void* Reallocate(void* ptr, size_t size, size_t alignment) override
    {
        void* block = Allocate(size, alignment);
        if (ptr != nullptr)
        {
            std::memcpy(block, ptr, std::min(size, GetPtrSize(ptr)));
            Deallocate(ptr);
        }
        return block;
    }
    void Deallocate(void* ptr) override
    {
        for (size_t i = 0; i < m_Blocks.size(); ++i)
            if (m_Blocks[i].first == ptr)
            {
                m_Blocks.erase(m_Blocks.begin() + long(i));
                std::free(ptr);
                return;
            }
    }
    bool Contains(const void* ptr) const override { return GetPtrSize(ptr) != 0; }
    size_t GetPtrSize(const void* ptr) const override
    {
        for (const auto& block : m_Blocks)
            if (block.first == ptr)
                return block.second;
        return 0;
    }
    size_t Live() const { return m_Blocks.size(); }

private:
    std::vector<std::pair<void*, size_t>> m_Blocks;
};

TEST(CustomData, ColourAndForceModulesFreeWhatTheyHold)
{
    CountingAllocator counter;
    MemLabelId label;
    ASSERT_TRUE(GetMemoryManager().RegisterCustomLabel(&counter, label));
    {
        ColorModule* colour = KESTU_NEW(ColorModule, label, label);
        colour->gradient.GetOrCreateMaxGradient();
        colour->gradient.GetOrCreateMinGradient();
        const size_t colourBlocks = counter.Live();
        EXPECT_GE(colourBlocks, 3u) << "the module and two gradients";
        ForceModule* force = KESTU_NEW(ForceModule, label, label);
        for (MinMaxCurve* axis : {&force->x, &force->y, &force->z})
        {
            axis->Initialize(kMinMaxCurveTwoCurves, 1.0f);
            axis->GetOrCreateMaxCurve();
            axis->GetOrCreateMinCurve();
        }
        const size_t both = counter.Live();
        EXPECT_GE(both - colourBlocks, 7u) << "the module and six curves";
        KESTU_DELETE(colour, label);
        EXPECT_EQ(both - colourBlocks, counter.Live()) << "the colour module and its gradients";
        KESTU_DELETE(force, label);
        EXPECT_EQ(0u, counter.Live()) << "the force module and its curves";
    }
    GetMemoryManager().UnregisterCustomLabel(label);
}

// "enabled", align, x, y, z, "inWorldSpace", "randomizePerFrame", align; each curve's fast form
// is worked out again after it is read, also by the reference visit.
TEST(CustomData, TheForceLayoutReadsBytesLaidOutByHand)
{
    struct Case
    {
        bool enabled, world, perFrame;
    };
    for (const Case& c : {Case{true, false, true}, Case{false, true, false}})
    {
        ByteLayout layout;
        layout.Put<uint8_t>(c.enabled ? 1 : 0).Pad(3);
        // x a straight line 0 -> 3 (mode 1, scalar 2), y and z constants.
        layout.Put<uint16_t>(kMinMaxCurveCurve).Pad(2).Put(2.0f).Put(2.0f);
        layout.Put<int32_t>(2);
        layout.Put(0.0f).Put(0.0f).Put(3.0f).Put(3.0f).Put<int32_t>(0).Put(1.0f / 3.0f).Put(1.0f / 3.0f);
        layout.Put(1.0f).Put(3.0f).Put(3.0f).Put(3.0f).Put<int32_t>(0).Put(1.0f / 3.0f).Put(1.0f / 3.0f);
        layout.Put<int32_t>(2).Put<int32_t>(2).Put<int32_t>(4);
        layout.Put<int32_t>(0).Put<int32_t>(2).Put<int32_t>(2).Put<int32_t>(4);
        PutCurve(layout, kMinMaxCurveScalar, -4.0f, -4.0f);
        PutCurve(layout, kMinMaxCurveTwoScalars, 5.0f, 1.0f);
        layout.Put<uint8_t>(c.world ? 1 : 0).Put<uint8_t>(c.perFrame ? 1 : 0).Pad(2);
        const transfertest::Bytes bytes = layout.Bytes();

        ForceModule module(kCustomLabel);
        ASSERT_EQ(bytes.size(), transfertest::ReadLayout(bytes, module));
        EXPECT_EQ(c.enabled, module.enabled);
        EXPECT_EQ(c.world, module.inWorldSpace);
        EXPECT_EQ(c.perFrame, module.randomizePerFrame);
        EXPECT_EQ(kMinMaxCurveCurve, module.x.minMaxState);
        EXPECT_TRUE(module.x.IsOptimized());
        EXPECT_NEAR(2.0f * 1.5f, module.x.Evaluate(0.5f, 0.0f), 1e-5f);
        EXPECT_EQ(-4.0f, module.y.scalar);
        EXPECT_EQ(1.0f, module.z.minScalar);
        EXPECT_EQ(bytes, transfertest::Write(module)) << "the writer lays out the same bytes";

        module.x.SetOptimized(false);
        PPtrVisitTransfer visit([](void*, int32_t id, uint32_t) { return id; }, nullptr, false);
        visit.Transfer(module, "Base");
        EXPECT_TRUE(module.x.IsOptimized());
    }
}
} // namespace customdatatest

namespace particletest
{
namespace
{
class CustomDataUpdate : public ParticleUpdateTest
{
};

TEST_F(CustomDataUpdate, TheSystemUpdateFillsTheStreamsOfAnEnabledModule)
{
    StartClock(0.1f).SetMaximumParticleTimestep(0.0f);
    ParticleSystem& system = MakeSystem();
    system.GetModules().emission.enabled = false;
    GiveParticles(system, 6, Vector3f(0.0f, 0.0f, 0.0f));
    CustomDataModule& module = system.GetModules().customData;
    module.modes[1] = 1;
    module.vectorComponentCounts[1] = 3;
    module.vectors[1][2].Initialize(kMinMaxCurveTwoScalars, 8.0f);
    module.vectors[1][2].minScalar = 4.0f;

    // Off: no stream is made.
    Update(system, 0.1f);
    EXPECT_FALSE(system.GetParticleStorage().UsesCustomData(1));

    module.enabled = true;
    Update(system, 0.1f);
    const ParticleSystemParticles& particles = system.GetParticleStorage();
    ASSERT_TRUE(particles.UsesCustomData(1));
    EXPECT_FALSE(particles.UsesCustomData(0));
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(0.0f, particles.customData[1][1][i]) << i;
        EXPECT_FLOAT_EQ(4.0f + 4.0f * ParticleRandom01(particles.randomSeed[i], 1940387771u + 6u), particles.customData[1][2][i]) << i;
    }
}
} // namespace
} // namespace particletest
