#include <gtest/gtest.h>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/ParticleSystem/Modules/EmissionModule.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"

using transfertest::Bytes;

namespace emissionburststest
{
const MemLabelId kLabel = MemLabelIdentifier::Particles;

// A custom label for its lifetime that counts its live blocks.
class CountingLabel : public BaseAllocator
{
public:
    CountingLabel() : BaseAllocator("EmissionBurstsTest") { EXPECT_TRUE(GetMemoryManager().RegisterCustomLabel(this, m_Label)); }
    ~CountingLabel() override { GetMemoryManager().UnregisterCustomLabel(m_Label); }

    MemLabelId Label() const { return m_Label; }
    size_t LiveBlocks() const { return m_Blocks.size(); }

    void* Allocate(size_t size, size_t alignment) override
    {
        void* block = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
        m_Blocks[block] = size;
        return block;
    }
    void* Reallocate(void* ptr, size_t size, size_t alignment) override
    {
        void* block = Allocate(size, alignment);
        if (ptr != nullptr)
        {
            std::memcpy(block, ptr, std::min(size, m_Blocks[ptr]));
            Deallocate(ptr);
        }
        return block;
    }
    void Deallocate(void* ptr) override
    {
        m_Blocks.erase(ptr);
        std::free(ptr);
    }
    bool Contains(const void* ptr) const override { return m_Blocks.count(const_cast<void*>(ptr)) != 0; }
    size_t GetPtrSize(const void* ptr) const override
    {
        const auto found = m_Blocks.find(const_cast<void*>(ptr));
        return found != m_Blocks.end() ? found->second : 0;
    }

private:
    MemLabelId m_Label;
    std::map<void*, size_t> m_Blocks;
};

// A stored burst with plain fields only (a fixed stored size), or with its count curve too.
template<bool kWithCount>
struct StoredBurst
{
    float time = 0.0f;
    MinMaxCurve countCurve{kLabel};
    int32_t cycleCount = 0;
    float repeatInterval = 0.0f;
    float probability = 0.0f;
    static const char* GetTypeString() { return "ParticleSystemEmissionBurst"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(time, "time");
        if constexpr (kWithCount)
            transfer.Transfer(countCurve, "countCurve");
        transfer.Transfer(cycleCount, "cycleCount");
        transfer.Transfer(repeatInterval, "repeatInterval");
        transfer.Transfer(probability, "probability");
    }
};

// A stored burst of which only the time survives.
struct StoredTimeOnly
{
    float time = 0.0f;
    static const char* GetTypeString() { return "ParticleSystemEmissionBurst"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(time, "time");
    }
};

template<class Burst>
struct StoredBursts
{
    int32_t burstCount = 0;
    dynamic_array<Burst> bursts{kLabel};
    static const char* GetTypeString() { return "EmissionModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(4);
        transfer.Transfer(burstCount, "m_BurstCount");
        transfer.Transfer(bursts, "m_Bursts");
    }
};

template<class Stored>
void ReadStored(Stored& stored, EmissionModule& module, TypeTree& tree)
{
    const Bytes bytes = transfertest::WriteWithTree(stored, tree);
    transfertest::ReadTolerant(tree, bytes, module);
}

// A value through one of the writer's helpers: the bytes written and the value left in memory.
template<class T, void (*kHelper)(LayoutBinaryWriter&, T&, const char*)>
struct HelperField
{
    T value;
    static const char* GetTypeString() { return "Field"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, LayoutBinaryWriter>)
            kHelper(transfer, value, "value");
    }
};
} // namespace emissionburststest

namespace emissionburststest
{
TEST(EmissionBursts, GrownBurstsStartAsNewOnesAndKeepThatForFieldsTheDataLacks)
{
    // A grown burst fires once, always: data without those fields still emits.
    dynamic_array<ParticleSystemEmissionBurst> array(kLabel);
    array.resize_initialized(3);
    for (const ParticleSystemEmissionBurst& burst : array)
    {
        EXPECT_EQ(0.0f, burst.time);
        EXPECT_EQ(1, burst.cycleCount);
        EXPECT_EQ(0.01f, burst.repeatInterval);
        EXPECT_EQ(1.0f, burst.probability);
        EXPECT_EQ(kMinMaxCurveScalar, burst.countCurve.minMaxState);
        EXPECT_EQ(1.0f, burst.countCurve.scalar);
        EXPECT_EQ(MemLabelIdentifier::Particles, burst.countCurve.GetMemLabel());
    }

    // Three stored bursts that keep only their times. Past the stored burst count they grow the
    // list as new bursts; bursts in use keep their own values for what the data lacks.
    for (const int32_t storedCount : {0, 3})
    {
        StoredBursts<StoredTimeOnly> stored;
        stored.burstCount = storedCount;
        for (float time : {0.5f, 1.0f, -1.0f})
        {
            StoredTimeOnly burst;
            burst.time = time;
            stored.bursts.push_back(burst);
        }
        EmissionModule module(kLabel);
        TypeTree tree(MemLabelIdentifier::TypeTree);
        ReadStored(stored, module, tree);
        const ParticleSystemEmissionData& data = module.GetData();
        ASSERT_EQ(storedCount, data.burstCount);
        const bool grown = storedCount == 0;
        const float times[3] = {0.5f, 1.0f, 0.0f};
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(times[i], data.bursts[i].time) << i;
            EXPECT_EQ(1, data.bursts[i].cycleCount) << i;
            EXPECT_EQ(0.01f, data.bursts[i].repeatInterval) << i;
            EXPECT_EQ(1.0f, data.bursts[i].probability) << i;
            EXPECT_EQ(grown ? 1.0f : 30.0f, data.bursts[i].countCurve.scalar) << i;
        }
    }
}

TEST(EmissionBursts, ShrinkingAnArrayDestroysTheRemovedBurstsAndTheirCurves)
{
    CountingLabel label;
    const size_t empty = label.LiveBlocks();
    {
        ParticleSystemEmissionBurst probe(label.Label());
        probe.countCurve.Initialize(kMinMaxCurveTwoCurves, 4.0f);
        const size_t perBurst = label.LiveBlocks() - empty;
        ASSERT_GT(perBurst, 0u);

        dynamic_array<ParticleSystemEmissionBurst> array(kLabel);
        for (int i = 0; i < 5; ++i)
            array.push_back(probe);
        const size_t withFive = label.LiveBlocks();
        EXPECT_EQ(empty + 6 * perBurst, withFive);
        array.resize_initialized(2);
        EXPECT_EQ(withFive - 3 * perBurst, label.LiveBlocks()) << "three bursts' count curves freed";
        EXPECT_EQ(2u, array.size());
        EXPECT_EQ(4.0f, array[1].countCurve.scalar);
    }
    EXPECT_EQ(empty, label.LiveBlocks()) << "destroying the array frees the rest";
}

TEST(EmissionBursts, FixedSizeBurstsReadAtTheirStrideAsElementsReadOneByOne)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Stored values and what the module holds after reading them.
    const struct
    {
        float time;
        int32_t cycles;
        float interval, probability;
        float readTime;
        int32_t readCycles;
        float readInterval, readProbability;
    } kRows[] = {
        {-1.0f, -3, 0.0f, 2.0f, 0.0f, 0, 0.0001f, 1.0f},
        {0.25f, 2, 0.5f, 0.5f, 0.25f, 2, 0.5f, 0.5f},
        {nan, 1, nan, nan, 0.0f, 1, 0.01f, 1.0f},
        {3.0f, 7, 0.00005f, -0.5f, 3.0f, 7, 0.0001f, 0.0f},
        {0.0f, 0, 1.0f, 1.0f, 0.0f, 0, 1.0f, 1.0f},
        {4.5f, 100, 2.0f, 0.125f, 4.5f, 100, 2.0f, 0.125f},
        {1.0f, -1, -1.0f, 0.0f, 1.0f, 0, 0.0001f, 0.0f},
        {2.0f, 5, 0.25f, 0.75f, 2.0f, 5, 0.25f, 0.75f},
    };
    StoredBursts<StoredBurst<false>> fixed;
    StoredBursts<StoredBurst<true>> varying;
    fixed.burstCount = varying.burstCount = 8;
    for (const auto& row : kRows)
    {
        StoredBurst<false> a;
        StoredBurst<true> b;
        a.time = b.time = row.time;
        a.cycleCount = b.cycleCount = row.cycles;
        a.repeatInterval = b.repeatInterval = row.interval;
        a.probability = b.probability = row.probability;
        b.countCurve.Initialize(kMinMaxCurveCurve, 2.0f);
        fixed.bursts.push_back(a);
        varying.bursts.push_back(b);
    }
    EmissionModule byStride(kLabel), oneByOne(kLabel);
    TypeTree fixedTree(MemLabelIdentifier::TypeTree), varyingTree(MemLabelIdentifier::TypeTree);
    ReadStored(fixed, byStride, fixedTree);
    ReadStored(varying, oneByOne, varyingTree);
    const TypeTreeIterator fixedElement = transfertest::FindChild(transfertest::FindChild(transfertest::FindChild(fixedTree.Root(), "m_Bursts"), "Array"), "data");
    const TypeTreeIterator varyingElement =
        transfertest::FindChild(transfertest::FindChild(transfertest::FindChild(varyingTree.Root(), "m_Bursts"), "Array"), "data");
    ASSERT_FALSE(fixedElement.IsNull());
    EXPECT_EQ(std::string("ParticleSystemEmissionBurst"), fixedElement.Type());
    EXPECT_GT(fixedElement.GetNode().m_ByteSize, 0) << "stored at a fixed stride";
    EXPECT_EQ(-1, varyingElement.GetNode().m_ByteSize) << "read element by element";
    for (int i = 0; i < 8; ++i)
    {
        for (const EmissionModule* module : {&byStride, &oneByOne})
        {
            const ParticleSystemEmissionBurst& burst = module->GetData().bursts[i];
            EXPECT_EQ(kRows[i].readTime, burst.time) << i;
            EXPECT_EQ(kRows[i].readCycles, burst.cycleCount) << i;
            EXPECT_EQ(kRows[i].readInterval, burst.repeatInterval) << i;
            EXPECT_EQ(kRows[i].readProbability, burst.probability) << i;
        }
        EXPECT_EQ(kMinMaxCurveCurve, oneByOne.GetData().bursts[i].countCurve.minMaxState) << i;
    }
}

TEST(EmissionBursts, TheWriterHelpersWriteTheValueThenClampIt)
{
    HelperField<float, &ParticleSystemModule::WriteAndClamp01<LayoutBinaryWriter>> unit{1.5f};
    EXPECT_EQ(Bytes({0x00, 0x00, 0xC0, 0x3F}), transfertest::Write(unit));
    EXPECT_EQ(1.0f, unit.value);
    HelperField<int32_t, &ParticleSystemModule::WriteAndClampNonNegative<LayoutBinaryWriter>> count{-4};
    EXPECT_EQ(Bytes({0xFC, 0xFF, 0xFF, 0xFF}), transfertest::Write(count));
    EXPECT_EQ(0, count.value);
    HelperField<float, &ParticleSystemModule::WriteAndClampMinimum<LayoutBinaryWriter>> interval{0.0f};
    EXPECT_EQ(Bytes({0x00, 0x00, 0x00, 0x00}), transfertest::Write(interval));
    EXPECT_EQ(0.0001f, interval.value);
}
} // namespace emissionburststest
