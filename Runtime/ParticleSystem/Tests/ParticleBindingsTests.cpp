#include <gtest/gtest.h>
#include <zlib.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemManager.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateAll.h"
#include "Runtime/Threads/AtomicStack.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/TestModules.h"

namespace
{
const TestModules kParticleTestModules = {.modules = {"ParticleSystem"}};

struct Completion
{
    const ParticleSystem* system;
    bool waitForRenderJobs;
};
std::vector<Completion> s_Completions;

void RecordCompletion(const ParticleSystem& system, bool waitForRenderJobs)
{
    s_Completions.push_back({&system, waitForRenderJobs});
}

// The 21 tables in the order they register.
struct AllTables
{
    ClampVelocityModulePropertyBindings clampVelocity;
    CollisionModulePropertyBindings collision;
    ColorBySpeedModulePropertyBindings colorBySpeed;
    ColorModulePropertyBindings color;
    CustomDataModulePropertyBindings customData;
    ExternalForcesModulePropertyBindings externalForces;
    EmissionModulePropertyBindings emission;
    ForceModulePropertyBindings force;
    InheritVelocityModulePropertyBindings inheritVelocity;
    InitialModulePropertyBindings initial;
    LightsModulePropertyBindings lights;
    NoiseModulePropertyBindings noise;
    RotationBySpeedModulePropertyBindings rotationBySpeed;
    RotationModulePropertyBindings rotation;
    ShapeModulePropertyBindings shape;
    SizeBySpeedModulePropertyBindings sizeBySpeed;
    SizeModulePropertyBindings size;
    TrailModulePropertyBindings trail;
    TriggerModulePropertyBindings trigger;
    UVModulePropertyBindings uv;
    VelocityModulePropertyBindings velocity;

    std::vector<IParticleSystemModulePropertyBindings*> InOrder()
    {
        return {&clampVelocity, &collision, &colorBySpeed, &color, &customData, &externalForces, &emission, &force, &inheritVelocity, &initial,
            &lights, &noise, &rotationBySpeed, &rotation, &shape, &sizeBySpeed, &size, &trail, &trigger, &uv, &velocity};
    }
};

// One table's rows as registered, with their paths recovered from the keys of a known list.
class ParticleBindings : public testing::Test
{
protected:
    void SetUp() override
    {
        // The value types' records and the particle classes, as the start-up registers them.
        RegisterNonObjectTypes();
        SetUpTestModules(kParticleTestModules);
        m_List.reserve(339);
        for (IParticleSystemModulePropertyBindings* table : m_Tables.InOrder())
        {
            const size_t before = m_List.size();
            table->RegisterProperties(m_List);
            m_RowsPerTable.push_back(m_List.size() - before);
        }
        m_Sorted = m_List;
        SortParticlePropertyBindings(m_Sorted);
        m_System = ProduceObject<ParticleSystem>();
        ASSERT_NE(nullptr, m_System);
        ParticleSystem::SetCompletePendingUpdateObserverForTesting(&RecordCompletion);
        s_Completions.clear();
    }
    void TearDown() override
    {
        ParticleSystem::SetCompletePendingUpdateObserverForTesting(nullptr);
        if (m_System != nullptr)
            DestroySingleObject(m_System);
    }

    const ParticlePropertyBindingEntry& Find(const char* path)
    {
        const int32_t key = int32_t(crc32(0, reinterpret_cast<const Bytef*>(path), uInt(std::strlen(path))));
        const ParticlePropertyBindingEntry* entry = FindParticlePropertyBinding(m_Sorted, key);
        EXPECT_NE(nullptr, entry) << path;
        static const ParticlePropertyBindingEntry none = {};
        return entry != nullptr ? *entry : none;
    }
    float Get(const char* path)
    {
        const ParticlePropertyBindingEntry& entry = Find(path);
        return entry.bindings != nullptr ? entry.bindings->GetFloatValue(*m_System, entry.index) : std::nanf("");
    }
    void Set(const char* path, float value)
    {
        const ParticlePropertyBindingEntry& entry = Find(path);
        if (entry.bindings != nullptr)
            entry.bindings->SetFloatValue(*m_System, entry.index, value);
    }

    AllTables m_Tables;
    ParticlePropertyBindingList m_List{MemLabelIdentifier::Particles};
    ParticlePropertyBindingList m_Sorted{MemLabelIdentifier::Particles};
    std::vector<size_t> m_RowsPerTable;
    ParticleSystem* m_System = nullptr;
};
}

TEST_F(ParticleBindings, TheTablesRegisterTheirRowsKeyedByTheCrcOfThePath)
{
    EXPECT_EQ(339u, m_List.size());
    const std::vector<size_t> expected = {12, 12, 11, 9, 33, 2, 54, 8, 3, 30, 10, 25, 9, 7, 37, 9, 7, 28, 2, 8, 23};
    EXPECT_EQ(expected, m_RowsPerTable);

    // Keys of paths named in the table notation, from zlib.
    const struct
    {
        const char* path;
        uint32_t key;
    } known[] = {
        {"looping", 0x372b461du},
        {"ColorBySpeedModule.enabled", 0x3ff83584u},
        {"EmissionModule.m_Bursts.Array.data[3].countCurve.minScalar", 0x3edfb38cu},
        {"ClampVelocityModule.enabled", 0xbdad516du},
        {"ClampVelocityModule.drag.scalar", 0x2b72b800u},
        {"simulationSpeed", 0x568ab9aeu},
        {"startDelay", 0x11c7b246u},
        {"InitialModule.startLifetime.minScalar", 0x1aa61d10u},
        {"InitialModule.startColor.maxColor.a", 0x77a0ede1u},
        {"InitialModule.gravityModifier.minScalar", 0x42dc20d3u},
        {"TriggerModule.enabled", 0x63cc7329u},
        {"TriggerModule.radiusScale", 0xd8d88656u},
    };
    for (const auto& k : known)
    {
        EXPECT_EQ(k.key, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(k.path), uInt(std::strlen(k.path)))));
        EXPECT_EQ(int32_t(k.key), Find(k.path).key) << k.path;
    }

    // Every row: a distinct key, its index its place in its table, a bool or float record.
    std::set<int32_t> keys;
    size_t at = 0, bools = 0;
    for (size_t table = 0; table < m_RowsPerTable.size(); ++table)
    {
        for (size_t row = 0; row < m_RowsPerTable[table]; ++row, ++at)
        {
            const ParticlePropertyBindingEntry& entry = m_List[at];
            keys.insert(entry.key);
            EXPECT_EQ(int32_t(row), entry.index) << table;
            EXPECT_EQ(m_Tables.InOrder()[table], entry.bindings);
            ASSERT_TRUE(entry.valueType == &NonObjectTypes::Bool || entry.valueType == &NonObjectTypes::Float) << table << " row " << row;
            bools += entry.valueType == &NonObjectTypes::Bool ? 1 : 0;
        }
    }
    EXPECT_EQ(339u, keys.size());
    EXPECT_EQ(34u, bools) << "20 enabled rows, looping and 13 flags";
    EXPECT_EQ(std::string("bool"), Find("TrailModule.sizeAffectsLifetime").valueType->className);
    EXPECT_EQ(std::string("float"), Find("CollisionModule.collidesWithDynamic").valueType->className) << "typed float, stored as bool";

    // The sorted list finds every entry by its key.
    for (size_t i = 1; i < m_Sorted.size(); ++i)
        EXPECT_LT(m_Sorted[i - 1].key, m_Sorted[i].key);
    for (const ParticlePropertyBindingEntry& entry : m_List)
        EXPECT_EQ(entry.index, FindParticlePropertyBinding(m_Sorted, entry.key)->index);
    EXPECT_EQ(nullptr, FindParticlePropertyBinding(m_Sorted, int32_t(crc32(0, reinterpret_cast<const Bytef*>("NoSuchModule.x"), 14))));
}

// Each row's get and set reach one field of its own: changing a row changes its read-back and
// no other row's.
TEST_F(ParticleBindings, EveryRowReadsAndWritesItsOwnField)
{
    std::vector<float> before(m_List.size());
    for (size_t i = 0; i < m_List.size(); ++i)
    {
        for (size_t j = 0; j < m_List.size(); ++j)
            before[j] = m_List[j].bindings->GetFloatValue(*m_System, m_List[j].index);
        const ParticlePropertyBindingEntry& entry = m_List[i];
        // A value inside every clamp that differs from the current one (whole numbers stay whole
        // for the integer rows).
        float written;
        if (entry.valueType == &NonObjectTypes::Bool)
            written = before[i] != 0.0f ? 0.0f : 1.0f;
        else if (before[i] == std::floor(before[i]) && before[i] != 1.0f && before[i] != 360.0f)
            written = before[i] + 1.0f;
        else
            written = before[i] > 0.5f ? before[i] - 0.125f : before[i] + 0.125f;
        entry.bindings->SetFloatValue(*m_System, entry.index, written);
        // A float row that holds a flag (collidesWithDynamic) changes only on 0.
        if (entry.bindings->GetFloatValue(*m_System, entry.index) == before[i])
            entry.bindings->SetFloatValue(*m_System, entry.index, written = 0.0f);
        for (size_t j = 0; j < m_List.size(); ++j)
        {
            const float now = m_List[j].bindings->GetFloatValue(*m_System, m_List[j].index);
            if (j == i)
                EXPECT_NE(before[j], now) << "row " << i << " wrote " << written;
            else
                EXPECT_EQ(before[j], now) << "row " << i << " changed row " << j;
        }
    }
}

TEST_F(ParticleBindings, WritesClampAsTheModulesRequire)
{
    const struct
    {
        const char* path;
        float value, stored;
    } cases[] = {
        {"ColorBySpeedModule.enabled", 0.0005f, 0.0f},
        {"ColorBySpeedModule.enabled", -0.002f, 1.0f},
        {"ColorBySpeedModule.range.x", -3.0f, 0.0f},
        {"CollisionModule.radiusScale", 0.0f, 0.0001f},
        {"CollisionModule.m_Dampen.minScalar", 1.5f, 1.0f},
        {"CollisionModule.collidesWithDynamic", 0.0005f, 0.0f},
        {"CollisionModule.maxKillSpeed", -1.0f, 0.0f},
        {"UVModule.fps", 1e9f, 100000.0f},
        {"UVModule.frameOverTime.scalar", 2.0f, 0.9999f},
        {"UVModule.speedRange.y", -1.0f, 0.0f},
        {"EmissionModule.m_BurstCount", 9.7f, 8.0f},
        {"EmissionModule.m_BurstCount", -1.0f, 0.0f},
        {"EmissionModule.m_Bursts.Array.data[2].cycleCount", -3.5f, 0.0f},
        {"EmissionModule.m_Bursts.Array.data[2].cycleCount", 2.9f, 2.0f},
        {"EmissionModule.m_Bursts.Array.data[7].cycleCount", 1e20f, float(std::numeric_limits<int32_t>::max())},
        {"EmissionModule.m_Bursts.Array.data[1].probability", 1.5f, 1.0f},
        {"EmissionModule.m_Bursts.Array.data[1].repeatInterval", 0.0f, 0.0001f},
        {"EmissionModule.m_Bursts.Array.data[1].time", -2.0f, 0.0f},
        {"EmissionModule.m_Bursts.Array.data[0].countCurve.scalar", 1e12f, 10000000.0f},
        {"EmissionModule.rateOverTime.scalar", -5.0f, 0.0f},
        {"ShapeModule.angle", 120.0f, 90.0f},
        {"ShapeModule.arc.value", 400.0f, 360.0f},
        {"ShapeModule.radius.value", 0.0f, 0.0001f},
        {"ShapeModule.m_MeshMaterialIndex", -2.0f, 0.0f},
        {"NoiseModule.damping", 0.0f, 0.0f},
        {"NoiseModule.damping", 0.0005f, 1.0f},
        {"NoiseModule.frequency", 0.0f, 0.0001f},
        {"NoiseModule.frequency", 200000.0f, 100000.0f},
        {"NoiseModule.octaveScale", 0.5f, 1.0f},
        {"NoiseModule.remapZ.minScalar", -300000.0f, -100000.0f},
        {"NoiseModule.sizeAmount.scalar", -300000.0f, -300000.0f},
        {"InheritVelocityModule.m_Curve.scalar", 200000.0f, 100000.0f},
        {"TrailModule.lifetime.scalar", 3.0f, 1.0f},
        {"TrailModule.widthOverTrail.minScalar", -1.0f, 0.0f},
        {"TrailModule.colorOverTrail.maxColor.g", 7.0f, 7.0f},
        {"LightsModule.rangeCurve.scalar", -1.0f, 0.0f},
        {"ClampVelocityModule.x.scalar", -5.0f, 0.0f},
        {"ClampVelocityModule.drag.scalar", 200000.0f, 100000.0f},
        {"ClampVelocityModule.dampen", 2.0f, 1.0f},
        {"InitialModule.startSpeed.scalar", -5.0f, -5.0f},
        {"InitialModule.startLifetime.minScalar", 0.0f, 0.0001f},
        {"InitialModule.startRotation.scalar", 1e9f, 1745.3292f},
        {"InitialModule.startSizeY.minScalar", -1.0f, 0.0f},
        {"InitialModule.randomizeRotationDirection", 1.5f, 1.0f},
        {"InitialModule.startColor.minColor.b", -4.0f, -4.0f},
        {"simulationSpeed", 250.0f, 100.0f},
        {"startDelay", -1.0f, 0.0f},
        {"looping", 0.0f, 0.0f},
        {"TriggerModule.enabled", 0.002f, 1.0f},
        {"TriggerModule.enabled", 0.0005f, 0.0f},
        {"TriggerModule.radiusScale", -1.0f, 0.0001f},
        {"RotationModule.x.scalar", -1e9f, -1e9f},
        {"ForceModule.z.minScalar", 1e9f, 1e9f},
        {"RotationBySpeedModule.curve.scalar", -7.0f, -7.0f},
        {"SizeBySpeedModule.range.y", -2.0f, 0.0f},
        {"ExternalForcesModule.multiplier", -3.0f, -3.0f},
    };
    for (const auto& c : cases)
    {
        Set(c.path, c.value);
        EXPECT_EQ(c.stored, Get(c.path)) << c.path << " set to " << c.value;
    }

    // Box thickness: a write clamps all three components.
    m_System->GetModules().shape.boxThickness.x = 3.0f;
    Set("ShapeModule.boxThickness.y", 0.5f);
    EXPECT_EQ(1.0f, m_System->GetModules().shape.boxThickness.x);
    EXPECT_EQ(0.5f, m_System->GetModules().shape.boxThickness.y);
}

// Row by row over the twelve tables of rotation by speed, colour, emission, shape, size by speed,
// inherit velocity, noise, rotation, trail, external forces, force and lights: what writing -1e9
// and then 1e9 leaves in each value row, and the flag rule of each bool row. In the paths, "[i]"
// stands for the eight bursts and "*Scalar" for a curve's scalar and minScalar.
TEST_F(ParticleBindings, EachRowOfTheTwelveTablesKeepsItsOwnBounds)
{
    constexpr float kBig = 1e9f;
    const struct
    {
        const char* path;
        float low, high;
    } rows[] = {
        {"RotationBySpeedModule.x.*Scalar", -kBig, kBig},
        {"RotationBySpeedModule.y.*Scalar", -kBig, kBig},
        {"RotationBySpeedModule.curve.*Scalar", -kBig, kBig},
        {"RotationBySpeedModule.range.x", 0.0f, kBig},
        {"RotationBySpeedModule.range.y", 0.0f, kBig},
        {"ColorModule.gradient.minColor.r", -kBig, kBig},
        {"ColorModule.gradient.minColor.g", -kBig, kBig},
        {"ColorModule.gradient.minColor.b", -kBig, kBig},
        {"ColorModule.gradient.minColor.a", -kBig, kBig},
        {"ColorModule.gradient.maxColor.r", -kBig, kBig},
        {"ColorModule.gradient.maxColor.g", -kBig, kBig},
        {"ColorModule.gradient.maxColor.b", -kBig, kBig},
        {"ColorModule.gradient.maxColor.a", -kBig, kBig},
        {"EmissionModule.rateOverTime.*Scalar", 0.0f, 10000000.0f},
        {"EmissionModule.rateOverDistance.*Scalar", 0.0f, 10000000.0f},
        {"EmissionModule.m_Bursts.Array.data[i].countCurve.*Scalar", 0.0f, 10000000.0f},
        {"EmissionModule.m_Bursts.Array.data[i].time", 0.0f, kBig},
        {"EmissionModule.m_Bursts.Array.data[i].cycleCount", 0.0f, kBig},
        {"EmissionModule.m_Bursts.Array.data[i].repeatInterval", 0.0001f, kBig},
        {"EmissionModule.m_Bursts.Array.data[i].probability", 0.0f, 1.0f},
        {"EmissionModule.m_BurstCount", 0.0f, 8.0f},
        {"ShapeModule.radius.value", 0.0001f, kBig},
        {"ShapeModule.radius.spread", 0.0f, 1.0f},
        {"ShapeModule.radius.speed.*Scalar", -kBig, kBig},
        {"ShapeModule.radiusThickness", 0.0f, 1.0f},
        {"ShapeModule.angle", 0.0f, 90.0f},
        {"ShapeModule.length", 0.0f, kBig},
        {"ShapeModule.boxThickness.x", 0.0f, 1.0f},
        {"ShapeModule.boxThickness.y", 0.0f, 1.0f},
        {"ShapeModule.boxThickness.z", 0.0f, 1.0f},
        {"ShapeModule.arc.value", 0.0f, 360.0f},
        {"ShapeModule.arc.spread", 0.0f, 1.0f},
        {"ShapeModule.arc.speed.*Scalar", -kBig, kBig},
        {"ShapeModule.m_MeshMaterialIndex", 0.0f, kBig},
        {"ShapeModule.m_MeshNormalOffset", -kBig, kBig},
        {"ShapeModule.m_MeshSpawn.value", -kBig, kBig},
        {"ShapeModule.m_MeshSpawn.spread", 0.0f, 1.0f},
        {"ShapeModule.m_MeshSpawn.speed.*Scalar", -kBig, kBig},
        {"ShapeModule.randomDirectionAmount", 0.0f, 1.0f},
        {"ShapeModule.sphericalDirectionAmount", 0.0f, 1.0f},
        {"ShapeModule.randomPositionAmount", 0.0f, kBig},
        {"ShapeModule.m_Position.x", -kBig, kBig},
        {"ShapeModule.m_Position.y", -kBig, kBig},
        {"ShapeModule.m_Position.z", -kBig, kBig},
        {"ShapeModule.m_Rotation.x", -kBig, kBig},
        {"ShapeModule.m_Rotation.y", -kBig, kBig},
        {"ShapeModule.m_Rotation.z", -kBig, kBig},
        {"ShapeModule.m_Scale.x", -kBig, kBig},
        {"ShapeModule.m_Scale.y", -kBig, kBig},
        {"ShapeModule.m_Scale.z", -kBig, kBig},
        {"ShapeModule.m_TextureClipThreshold", 0.0f, 1.0f},
        {"SizeBySpeedModule.curve.*Scalar", -kBig, kBig},
        {"SizeBySpeedModule.y.*Scalar", -kBig, kBig},
        {"SizeBySpeedModule.z.*Scalar", -kBig, kBig},
        {"SizeBySpeedModule.range.x", 0.0f, kBig},
        {"SizeBySpeedModule.range.y", 0.0f, kBig},
        {"InheritVelocityModule.m_Curve.*Scalar", -100000.0f, 100000.0f},
        {"NoiseModule.strength.*Scalar", -100000.0f, 100000.0f},
        {"NoiseModule.strengthY.*Scalar", -100000.0f, 100000.0f},
        {"NoiseModule.strengthZ.*Scalar", -100000.0f, 100000.0f},
        {"NoiseModule.frequency", 0.0001f, 100000.0f},
        {"NoiseModule.octaveMultiplier", 0.0f, 1.0f},
        {"NoiseModule.octaveScale", 1.0f, 4.0f},
        {"NoiseModule.scrollSpeed.*Scalar", -100000.0f, 100000.0f},
        {"NoiseModule.remap.*Scalar", -100000.0f, 100000.0f},
        {"NoiseModule.remapY.*Scalar", -100000.0f, 100000.0f},
        {"NoiseModule.remapZ.*Scalar", -100000.0f, 100000.0f},
        {"NoiseModule.positionAmount.*Scalar", -kBig, kBig},
        {"NoiseModule.rotationAmount.*Scalar", -kBig, kBig},
        {"NoiseModule.sizeAmount.*Scalar", -kBig, kBig},
        {"RotationModule.x.*Scalar", -kBig, kBig},
        {"RotationModule.y.*Scalar", -kBig, kBig},
        {"RotationModule.curve.*Scalar", -kBig, kBig},
        {"TrailModule.ratio", 0.0f, 1.0f},
        {"TrailModule.lifetime.*Scalar", 0.0f, 1.0f},
        {"TrailModule.minVertexDistance", 0.0f, kBig},
        {"TrailModule.colorOverLifetime.minColor.r", -kBig, kBig},
        {"TrailModule.colorOverLifetime.minColor.g", -kBig, kBig},
        {"TrailModule.colorOverLifetime.minColor.b", -kBig, kBig},
        {"TrailModule.colorOverLifetime.minColor.a", -kBig, kBig},
        {"TrailModule.colorOverLifetime.maxColor.r", -kBig, kBig},
        {"TrailModule.colorOverLifetime.maxColor.g", -kBig, kBig},
        {"TrailModule.colorOverLifetime.maxColor.b", -kBig, kBig},
        {"TrailModule.colorOverLifetime.maxColor.a", -kBig, kBig},
        {"TrailModule.widthOverTrail.*Scalar", 0.0f, kBig},
        {"TrailModule.colorOverTrail.minColor.r", -kBig, kBig},
        {"TrailModule.colorOverTrail.minColor.g", -kBig, kBig},
        {"TrailModule.colorOverTrail.minColor.b", -kBig, kBig},
        {"TrailModule.colorOverTrail.minColor.a", -kBig, kBig},
        {"TrailModule.colorOverTrail.maxColor.r", -kBig, kBig},
        {"TrailModule.colorOverTrail.maxColor.g", -kBig, kBig},
        {"TrailModule.colorOverTrail.maxColor.b", -kBig, kBig},
        {"TrailModule.colorOverTrail.maxColor.a", -kBig, kBig},
        {"TrailModule.shadowBias", 0.0f, kBig},
        {"ExternalForcesModule.multiplier", -kBig, kBig},
        {"ForceModule.x.*Scalar", -kBig, kBig},
        {"ForceModule.y.*Scalar", -kBig, kBig},
        {"ForceModule.z.*Scalar", -kBig, kBig},
        {"LightsModule.ratio", 0.0f, 1.0f},
        {"LightsModule.rangeCurve.*Scalar", 0.0f, kBig},
        {"LightsModule.intensityCurve.*Scalar", 0.0f, kBig},
    };
    std::set<std::string> covered;
    for (const auto& row : rows)
    {
        std::vector<std::string> paths = {row.path};
        const auto expand = [&paths](const std::string& marker, const std::vector<std::string>& forms) {
            std::vector<std::string> expanded;
            for (const std::string& path : paths)
            {
                const size_t at = path.find(marker);
                if (at == std::string::npos)
                    expanded.push_back(path);
                else
                    for (const std::string& form : forms)
                        expanded.push_back(path.substr(0, at) + form + path.substr(at + marker.size()));
            }
            paths = expanded;
        };
        expand("[i]", {"[0]", "[1]", "[2]", "[3]", "[4]", "[5]", "[6]", "[7]"});
        expand("*Scalar", {"scalar", "minScalar"});
        for (const std::string& path : paths)
        {
            ASSERT_EQ(&NonObjectTypes::Float, Find(path.c_str()).valueType) << path;
            Set(path.c_str(), -kBig);
            EXPECT_EQ(row.low, Get(path.c_str())) << path;
            Set(path.c_str(), kBig);
            EXPECT_EQ(row.high, Get(path.c_str())) << path;
            covered.insert(path);
        }
    }
    EXPECT_EQ(176u, covered.size());

    // Every bool row of these tables (only the noise damping row differs).
    const std::vector<IParticleSystemModulePropertyBindings*> twelve = {&m_Tables.rotationBySpeed, &m_Tables.color, &m_Tables.emission, &m_Tables.shape,
        &m_Tables.sizeBySpeed, &m_Tables.inheritVelocity, &m_Tables.noise, &m_Tables.rotation, &m_Tables.trail, &m_Tables.externalForces,
        &m_Tables.force, &m_Tables.lights};
    size_t flags = 0;
    for (const ParticlePropertyBindingEntry& entry : m_List)
    {
        if (std::find(twelve.begin(), twelve.end(), entry.bindings) == twelve.end() || entry.valueType != &NonObjectTypes::Bool)
            continue;
        ++flags;
        const bool damping = entry.bindings == &m_Tables.noise && entry.index == 8;
        entry.bindings->SetFloatValue(*m_System, entry.index, -0.002f);
        EXPECT_EQ(1.0f, entry.bindings->GetFloatValue(*m_System, entry.index)) << entry.index;
        entry.bindings->SetFloatValue(*m_System, entry.index, 0.0005f);
        EXPECT_EQ(damping ? 1.0f : 0.0f, entry.bindings->GetFloatValue(*m_System, entry.index)) << entry.index;
        entry.bindings->SetFloatValue(*m_System, entry.index, 0.0f);
        EXPECT_EQ(0.0f, entry.bindings->GetFloatValue(*m_System, entry.index)) << entry.index;
    }
    EXPECT_EQ(25u, flags);
}

TEST_F(ParticleBindings, ACurveWriteRebuildsTheFastForm)
{
    MinMaxCurve& bounce = m_System->GetModules().collision.bounce;
    bounce.Initialize(kMinMaxCurveCurve, 1.0f);
    ASSERT_TRUE(bounce.IsOptimized());
    bounce.SetOptimized(false);
    Set("CollisionModule.m_Bounce.scalar", 3.0f);
    EXPECT_EQ(2.0f, bounce.scalar);
    EXPECT_TRUE(bounce.IsOptimized());
    EXPECT_FLOAT_EQ(2.0f, bounce.Evaluate(1.0f, 0.0f)) << "the fast form carries the clamped multiplier";

    MinMaxCurve& speed = m_System->GetModules().velocity.speedModifier;
    speed.Initialize(kMinMaxCurveCurve, 1.0f);
    Set("VelocityModule.speedModifier.scalar", 4.0f);
    EXPECT_TRUE(speed.IsOptimized());
    EXPECT_FLOAT_EQ(2.0f, speed.Evaluate(0.5f, 0.0f));
}

TEST_F(ParticleBindings, EveryWriteCompletesThePendingUpdateFirst)
{
    // A real job as the system's update: the write finds it pending and completes it.
    if (!IsJobQueueCreated())
        InitializeJobSystem(2);
    std::atomic<bool> ran{false};
    JobGroupHandle fence;
    ScheduleJob(fence, [](void* flag) { static_cast<std::atomic<bool>*>(flag)->store(true); }, &ran);
    m_System->SetPendingUpdate(fence);
    s_Completions.clear();
    Set("CollisionModule.radiusScale", 2.0f);
    EXPECT_FALSE(m_System->IsUpdatePending());
    EXPECT_TRUE(ran.load());
    ASSERT_EQ(1u, s_Completions.size());
    EXPECT_EQ(m_System, s_Completions[0].system);

    // The colour and texture-sheet tables also wait for the render jobs.
    const struct
    {
        const char* path;
        bool waitsForRenderJobs;
    } cases[] = {
        {"ColorBySpeedModule.range.y", true},
        {"UVModule.fps", true},
        {"ColorModule.gradient.maxColor.a", true},
        {"TrailModule.ratio", true},
        {"CustomDataModule.vector1_3.scalar", false},
        {"SizeModule.z.minScalar", false},
        {"VelocityModule.radial.scalar", false},
        {"CollisionModule.enabled", false},
        {"EmissionModule.m_BurstCount", false},
        {"simulationSpeed", false},
    };
    for (const auto& c : cases)
    {
        s_Completions.clear();
        Set(c.path, 0.5f);
        ASSERT_EQ(1u, s_Completions.size()) << c.path;
        EXPECT_EQ(c.waitsForRenderJobs, s_Completions[0].waitForRenderJobs) << c.path;
    }

    // Reads never wait.
    s_Completions.clear();
    for (const ParticlePropertyBindingEntry& entry : m_List)
        entry.bindings->GetFloatValue(*m_System, entry.index);
    EXPECT_TRUE(s_Completions.empty());
}

// A write while the system's update job is still running waits for the job to finish: the
// job's last store to the field comes before the animated value.
TEST_F(ParticleBindings, AWriteDuringARunningUpdateWaitsForTheJob)
{
    if (!IsJobQueueCreated())
        InitializeJobSystem(2);
    struct RunningUpdate
    {
        ParticleSystem* system;
        std::atomic<bool> started{false};
    } update;
    update.system = m_System;
    JobGroupHandle fence;
    ScheduleJob(fence, [](void* data) {
        RunningUpdate& running = *static_cast<RunningUpdate*>(data);
        running.started.store(true);
        volatile float* frequency = &running.system->GetModules().noise.frequency;
        for (int i = 1; i <= 200000; ++i)
            *frequency = float(i);
    }, &update);
    m_System->SetPendingUpdate(fence);
    while (!update.started.load())
        std::this_thread::yield();
    Set("NoiseModule.frequency", 0.5f);
    EXPECT_EQ(0.5f, Get("NoiseModule.frequency"));
    EXPECT_FALSE(m_System->IsUpdatePending());
}

// Of the twelve tables below, colour and trail writes also wait for the renderer (its CPU fence
// and the geometry jobs in flight); the other ten leave both alone.
TEST_F(ParticleBindings, OnlyColourAndTrailWritesWaitForTheRenderer)
{
    if (!IsJobQueueCreated())
        InitializeJobSystem(2);
    // In a process of its own no earlier test has made the manager.
    CreateParticleSystemManager();
    ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    ASSERT_NE(nullptr, manager);
    const struct
    {
        const char* path;
        bool waits;
    } cases[] = {
        {"RotationBySpeedModule.range.x", false},
        {"ColorModule.gradient.minColor.r", true},
        {"ColorModule.enabled", true},
        {"EmissionModule.m_Bursts.Array.data[7].time", false},
        {"ShapeModule.m_TextureClipThreshold", false},
        {"SizeBySpeedModule.z.minScalar", false},
        {"InheritVelocityModule.enabled", false},
        {"NoiseModule.damping", false},
        {"RotationModule.curve.minScalar", false},
        {"TrailModule.shadowBias", true},
        {"TrailModule.colorOverTrail.maxColor.a", true},
        {"ExternalForcesModule.multiplier", false},
        {"ForceModule.randomizePerFrame", false},
        {"LightsModule.intensityCurve.minScalar", false},
    };
    for (const auto& c : cases)
    {
        std::atomic<int> ran{0};
        JobGroupHandle geometry;
        ScheduleJob(geometry, [](void* count) { static_cast<std::atomic<int>*>(count)->fetch_add(1); }, &ran);
        PushRenderJob(geometry);
        manager->SetRenderFence(7);
        Set(c.path, 0.5f);
        EXPECT_EQ(c.waits ? 0u : 7u, manager->GetRenderFence()) << c.path;
        AtomicNode* left = manager->GetRenderJobHandles().PopAll();
        EXPECT_EQ(!c.waits, left != nullptr) << c.path;
        if (c.waits)
            EXPECT_EQ(1, ran.load()) << c.path;
        if (left != nullptr)
            manager->GetRenderJobHandles().Push(left);
        ReleaseRenderJobNodes(true);
        manager->SetRenderFence(0);
    }
}

// The write that changes the start delay also draws the delay left anew, so that a clip keying
// it before the system starts delays the start by the new value.
TEST_F(ParticleBindings, AStartDelayWriteRecomputesTheDelayLeft)
{
    ParticleSystemState& state = m_System->GetState();
    state.startDelayLeft = 0.0f;
    Set("startDelay", 2.5f);
    EXPECT_EQ(2.5f, Get("startDelay"));
    EXPECT_EQ(2.5f, state.startDelayLeft);
    Set("startDelay", -1.0f);
    EXPECT_EQ(0.0f, state.startDelayLeft);
    // A dropped value changes neither.
    Set("startDelay", 3.0f);
    LogCollector log(LogCollector::kQuietConsole);
    Set("startDelay", std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(3.0f, Get("startDelay"));
    EXPECT_EQ(3.0f, state.startDelayLeft);
}

float s_RadiusScaleWhenCompleted = 0.0f;

// The pending update still sees the value it started with: the write waits for it first.
TEST_F(ParticleBindings, ThePendingUpdateCompletesBeforeTheValueChanges)
{
    ParticleSystem::SetCompletePendingUpdateObserverForTesting([](const ParticleSystem& system, bool) {
        s_RadiusScaleWhenCompleted = system.GetModules().trigger.radiusScale;
    });
    m_System->GetModules().trigger.radiusScale = 1.5f;
    Set("TriggerModule.radiusScale", 4.0f);
    EXPECT_EQ(1.5f, s_RadiusScaleWhenCompleted);
    EXPECT_EQ(4.0f, Get("TriggerModule.radiusScale"));
}

TEST_F(ParticleBindings, IndicesOutsideATableReadZeroAndWriteNothing)
{
    const float radius = m_System->GetModules().collision.radiusScale;
    for (IParticleSystemModulePropertyBindings* table : m_Tables.InOrder())
    {
        for (int32_t index : {-1, 54, 339, std::numeric_limits<int32_t>::max()})
        {
            s_Completions.clear();
            EXPECT_EQ(0.0f, table->GetFloatValue(*m_System, index));
            table->SetFloatValue(*m_System, index, 5.0f);
            EXPECT_TRUE(s_Completions.empty()) << "an index outside the table waits for nothing";
        }
    }
    EXPECT_EQ(0.0f, m_Tables.clampVelocity.GetFloatValue(*m_System, 12));
    EXPECT_EQ(radius, m_System->GetModules().collision.radiusScale);
    EXPECT_EQ(0, m_System->GetModules().emission.GetData().burstCount);
}

TEST_F(ParticleBindings, ANonFiniteValueIsDroppedWithOneWarning)
{
    LogCollector log(LogCollector::kQuietConsole | LogCollector::kForgetLoggedOnce);
    for (float value : {std::nanf(""), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), std::nanf("")})
        Set("ClampVelocityModule.dampen", value);
    Set("EmissionModule.m_Bursts.Array.data[0].cycleCount", std::nanf(""));
    EXPECT_EQ(0.0f, Get("ClampVelocityModule.dampen"));
    EXPECT_EQ(1.0f, Get("EmissionModule.m_Bursts.Array.data[0].cycleCount"));
    EXPECT_EQ(1, log.Count("ClampVelocityModule.dampen")) << "once per system and property";
    EXPECT_EQ(1, log.Count("EmissionModule.m_Bursts.Array.data[0].cycleCount"));
    EXPECT_EQ(1, log.Count("The particle system property ClampVelocityModule.dampen was not changed: the value written is not a finite number."));
}
