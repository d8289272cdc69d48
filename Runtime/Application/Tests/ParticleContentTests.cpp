// Particle systems the content builder wrote, played by the player loop in virtual time on the
// job workers; the tests read the particle store and compare it with closed forms evaluated on
// the frame times the time manager reported (ParticleContent).
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>
#include "Kits/Sim/SimClock.h"
#include "Runtime/Application/PlayerInitEngine.h"
#include "Runtime/Application/Tests/PlayerTestSupport.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GI/WindManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/ParticleSystem/Modules/ForceFieldParameters.h"
#include "Runtime/ParticleSystem/ParticleSystemForceField.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/ParticleSystem/Modules/InitialModule.h"
#include "Runtime/ParticleSystem/Modules/TrailModule.h"
#include "Runtime/ParticleSystem/Modules/NoiseField.h"
#include "Runtime/ParticleSystem/Modules/NoiseModule.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemBounds.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleRendererFrameData.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Three systems that each burst one particle at rest at their start and let it fall with a
// gravity modifier of 1: in world space, in the local space of a child of an object turned 90
// degrees about z, and in the space of a separate transform turned the same way. A fourth, with
// a short duration and nothing to emit, shows its clock wrapping.
constexpr const char* kFallingScene = R"({
    "scenes": [{"name": "Falling", "objects": [
        {"name": "WorldFall", "components": [{"class": "ParticleSystem", "fields": {
            "lengthInSec": 5, "looping": true, "moveWithTransform": 1,
            "InitialModule": {"startSpeed": {"scalar": 0, "minScalar": 0}, "startLifetime": {"scalar": 10, "minScalar": 10}, "gravityModifier": {"scalar": 1, "minScalar": 1}},
            "ShapeModule": {"enabled": false},
            "EmissionModule": {"m_BurstCount": 1, "rateOverTime": {"scalar": 0, "minScalar": 0}, "m_Bursts": [{"time": 0, "countCurve": {"scalar": 1, "minScalar": 1}, "cycleCount": 1, "probability": 1}]}}}]},
        {"name": "Turned", "rotation": [0, 0, 90], "children": [
            {"name": "LocalFall", "components": [{"class": "ParticleSystem", "fields": {
                "lengthInSec": 5, "looping": true, "moveWithTransform": 0,
                "InitialModule": {"startSpeed": {"scalar": 0, "minScalar": 0}, "startLifetime": {"scalar": 10, "minScalar": 10}, "gravityModifier": {"scalar": 1, "minScalar": 1}},
                "ShapeModule": {"enabled": false},
                "EmissionModule": {"m_BurstCount": 1, "rateOverTime": {"scalar": 0, "minScalar": 0}, "m_Bursts": [{"time": 0, "countCurve": {"scalar": 1, "minScalar": 1}, "cycleCount": 1, "probability": 1}]}}}]}]},
        {"name": "Frame", "rotation": [0, 0, 90]},
        {"name": "CustomFall", "components": [{"class": "ParticleSystem", "fields": {
            "lengthInSec": 5, "looping": true, "moveWithTransform": 2, "moveWithCustomTransform": {"object": "Frame"},
            "InitialModule": {"startSpeed": {"scalar": 0, "minScalar": 0}, "startLifetime": {"scalar": 10, "minScalar": 10}, "gravityModifier": {"scalar": 1, "minScalar": 1}},
            "ShapeModule": {"enabled": false},
            "EmissionModule": {"m_BurstCount": 1, "rateOverTime": {"scalar": 0, "minScalar": 0}, "m_Bursts": [{"time": 0, "countCurve": {"scalar": 1, "minScalar": 1}, "cycleCount": 1, "probability": 1}]}}}]},
        {"name": "Clock", "components": [{"class": "ParticleSystem", "fields": {
            "lengthInSec": 0.2, "looping": true, "EmissionModule": {"enabled": false}}}]}
    ]}]
})";

// A looping 4 x 4 sheet over each particle's life with the default curves, and a system showing
// two sprites of one 128 x 64 atlas.
constexpr const char* kSheetScene = R"({
    "assets": [
        {"name": "Atlas", "class": "Texture2D", "texture": {"width": 128, "height": 64, "colors": [[255, 0, 0, 255]]}},
        {"name": "Big", "class": "Sprite", "fields": {"m_Rect": {"x": 0, "y": 0, "width": 64, "height": 64}, "m_Pivot": {"x": 0.5, "y": 0.5},
            "m_RD": {"texture": {"asset": "Atlas"}, "textureRect": {"x": 0, "y": 0, "width": 64, "height": 64}, "downscaleMultiplier": 1}}},
        {"name": "Small", "class": "Sprite", "fields": {"m_Rect": {"x": 64, "y": 0, "width": 32, "height": 32}, "m_Pivot": {"x": 0, "y": 1},
            "m_RD": {"texture": {"asset": "Atlas"}, "textureRect": {"x": 64, "y": 0, "width": 32, "height": 32}, "downscaleMultiplier": 1}}}
    ],
    "scenes": [{"name": "Sheets", "objects": [
        {"name": "Sheet", "components": [{"class": "ParticleSystem", "fields": {
            "lengthInSec": 1, "looping": true,
            "InitialModule": {"startSpeed": {"scalar": 0, "minScalar": 0}, "startLifetime": {"scalar": 1, "minScalar": 1}},
            "ShapeModule": {"enabled": false},
            "EmissionModule": {"rateOverTime": {"scalar": 10, "minScalar": 10}},
            "UVModule": {"enabled": true, "tilesX": 4, "tilesY": 4}}}]},
        {"name": "SpriteSheet", "components": [{"class": "ParticleSystem", "fields": {
            "ShapeModule": {"enabled": false},
            "UVModule": {"enabled": true, "mode": 1, "sprites": [{"sprite": {"asset": "Big"}}, {"sprite": {"asset": "Small"}}]}}}]}
    ]}]
})";

// Parents moving at 2 along z for a second, two a second: each emits through a birth child at
// 10 a second while it lives and bursts 5 through a death child when it dies, and records trail
// points 0.05 apart.
constexpr const char* kSubEmitterScene = R"({
    "scenes": [{"name": "Spawning", "objects": [
        {"name": "Parent", "components": [{"class": "ParticleSystem", "fields": {
            "lengthInSec": 5, "looping": true, "moveWithTransform": 1,
            "InitialModule": {"startSpeed": {"scalar": 2, "minScalar": 2}, "startLifetime": {"scalar": 1, "minScalar": 1}},
            "ShapeModule": {"enabled": false},
            "EmissionModule": {"rateOverTime": {"scalar": 2, "minScalar": 2}},
            "SubModule": {"enabled": true, "subEmitters": [
                {"emitter": {"object": "Parent/Dust"}, "type": 0, "properties": 0, "emitProbability": 1},
                {"emitter": {"object": "Parent/Pop"}, "type": 2, "properties": 0, "emitProbability": 1}]},
            "TrailModule": {"enabled": true, "ratio": 1, "minVertexDistance": 0.05}}}],
         "children": [
            {"name": "Dust", "components": [{"class": "ParticleSystem", "fields": {
                "playOnAwake": false, "looping": true, "moveWithTransform": 1,
                "InitialModule": {"startSpeed": {"scalar": 0, "minScalar": 0}, "startLifetime": {"scalar": 10, "minScalar": 10}},
                "ShapeModule": {"enabled": false},
                "EmissionModule": {"rateOverTime": {"scalar": 10, "minScalar": 10}}}}]},
            {"name": "Pop", "components": [{"class": "ParticleSystem", "fields": {
                "playOnAwake": false, "looping": true, "moveWithTransform": 1,
                "InitialModule": {"startSpeed": {"scalar": 0, "minScalar": 0}, "startLifetime": {"scalar": 10, "minScalar": 10}},
                "ShapeModule": {"enabled": false},
                "EmissionModule": {"m_BurstCount": 1, "rateOverTime": {"scalar": 0, "minScalar": 0}, "m_Bursts": [{"time": 0, "countCurve": {"scalar": 5, "minScalar": 5}, "cycleCount": 1, "probability": 1}]}}}]}]}
    ]}]
})";

// A world-space burst of 2,000 particles at time 0 flying along +z at speeds 0 to 5, drifting
// through a two-octave three-dimensional noise field that does not scroll.
constexpr const char* kNoiseScene = R"({
    "scenes": [{"name": "Noise", "objects": [
        {"name": "Swirl", "components": [{"class": "ParticleSystem", "fields": {
            "lengthInSec": 5, "looping": true, "moveWithTransform": 1, "autoRandomSeed": false, "randomSeed": 4321,
            "InitialModule": {"maxNumParticles": 5000, "startSpeed": {"minMaxState": 3, "scalar": 5, "minScalar": 0}, "startLifetime": {"scalar": 10, "minScalar": 10}},
            "ShapeModule": {"enabled": false},
            "EmissionModule": {"m_BurstCount": 1, "rateOverTime": {"scalar": 0, "minScalar": 0}, "m_Bursts": [{"time": 0, "countCurve": {"scalar": 2000, "minScalar": 2000}, "cycleCount": 1, "probability": 1}]},
            "NoiseModule": {"enabled": true, "quality": 2, "octaves": 2, "frequency": 0.5, "damping": true,
                "strength": {"scalar": 1, "minScalar": 1}, "positionAmount": {"scalar": 1, "minScalar": 1}, "scrollSpeed": {"scalar": 0, "minScalar": 0}}}}]}
    ]}]
})";

// One particle at rest at the origin, simulated in world space without gravity for the wind and
// force field the test adds.
constexpr const char* kForcesScene = R"({
    "scenes": [{"name": "Forces", "objects": [
        {"name": "Pushed", "components": [{"class": "ParticleSystem", "fields": {
            "lengthInSec": 5, "looping": true, "moveWithTransform": 1,
            "InitialModule": {"startSpeed": {"scalar": 0, "minScalar": 0}, "startLifetime": {"scalar": 10, "minScalar": 10}},
            "ShapeModule": {"enabled": false},
            "EmissionModule": {"m_BurstCount": 1, "rateOverTime": {"scalar": 0, "minScalar": 0}, "m_Bursts": [{"time": 0, "countCurve": {"scalar": 1, "minScalar": 1}, "cycleCount": 1, "probability": 1}]},
            "ExternalForcesModule": {"enabled": true, "multiplier": 1, "influenceFilter": 2}}}]}
    ]}]
})";

const char kGravityWarning[] =
    "The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a default value  of 9.81m/sec/sec for gravity. "
    "Disable stripping in Player Settings to fix this.";

class ParticleContent : public filetest::FreshFileSystemTest
{
protected:
    void SetUp() override
    {
        filetest::FreshFileSystemTest::SetUp();
        kits::sim::SetVirtualTime(true);
    }

    void BuildContent(const char* scene)
    {
        const std::string description = m_Temp / "scene.json";
        filetest::WriteWholeFile(description, scene);
        ContentBuildSettings settings = playertest::PlayerTestContent(m_Temp.Path());
        settings.descriptionFiles = {description};
        ASSERT_TRUE(BuildPlayerContent(settings));
    }

    void StartPlayer()
    {
        ASSERT_TRUE(PlayerInitEngineNoGraphics(m_Temp.Path().c_str(), m_Temp.Path().c_str()));
        playertest::UseBuiltinResourcesOf(m_Temp.Path());
        ASSERT_NE(nullptr, InitializeGfxDevice());
        ASSERT_TRUE(PlayerInitEngineGraphics());
        EXPECT_EQ(nullptr, LoadFirstScene(false));
        ASSERT_TRUE(IsJobQueueCreated());
        ASSERT_GT(GetJobQueueWorkerCount(), 0u);
    }

    static ParticleSystem* FindSystem(const char* name)
    {
        std::vector<Transform*> open;
        for (Transform* root : GetRuntimeSceneManager().GetActiveScene()->GetRoots())
            open.push_back(root);
        while (!open.empty())
        {
            Transform* transform = open.back();
            open.pop_back();
            if (transform->GetGameObject().GetName() == std::string(name))
                return transform->GetGameObject().QueryComponent<ParticleSystem>();
            for (int i = 0; i < transform->GetChildrenCount(); ++i)
                open.push_back(&transform->GetChild(i));
        }
        return nullptr;
    }
};
// The particle steps of the frame just played: its reported time cut into equal steps no longer
// than the maximum particle step.
void AppendParticleSteps(std::vector<double>& steps)
{
    const double maximumStep = GetTimeManager().GetMaximumParticleTimestep();
    const double dt = GetTimeManager().GetDeltaTime();
    if (!(dt > 0.0))
        return;
    const double count = dt > maximumStep ? std::ceil(dt / maximumStep) : 1.0;
    for (int i = 0; i < int(count); ++i)
        steps.push_back(dt / count);
}

// 30 frames of 1/60 and 0.05 seconds in turn.
void PlayAlternatingFrames(std::vector<double>& steps)
{
    for (int frame = 0; frame < 30; ++frame)
    {
        kits::sim::AdvanceTime(frame % 2 == 0 ? 1.0 / 60.0 : 0.05);
        PlayerLoop();
        AppendParticleSteps(steps);
    }
}

} // namespace

TEST_F(ParticleContent, GravityAndClock)
{
    ASSERT_NO_FATAL_FAILURE(BuildContent(kFallingScene));
    playertest::PlayerShutdownScope shutdown;
    GfxDeviceRecorderScope recorder;
    LogCollector log(LogCollector::kQuietConsole);
    InitialModule::ResetGravityWarningForTesting();
    ASSERT_NO_FATAL_FAILURE(StartPlayer());
    ParticleSystem* world = FindSystem("WorldFall");
    ParticleSystem* local = FindSystem("LocalFall");
    ParticleSystem* custom = FindSystem("CustomFall");
    ParticleSystem* clock = FindSystem("Clock");
    ASSERT_TRUE(world && local && custom && clock);

    // Every reported frame time cut into equal steps no longer than the maximum particle step:
    // the update after the scene was integrated, then 30 frames of 1/60 and 0.05 seconds in turn.
    // The first step of all gives birth to the burst's particle (with an age step of 1e-6 of it).
    EXPECT_FLOAT_EQ(0.03f, float(GetTimeManager().GetMaximumParticleTimestep()));
    std::vector<double> steps;
    AppendParticleSteps(steps);
    PlayAlternatingFrames(steps);
    ASSERT_GT(steps.size(), 20u);
    double elapsed = 0.0, fallen = 0.0, drop = 0.0;
    for (size_t k = 0; k < steps.size(); ++k)
    {
        elapsed += steps[k];
        if (k == 0)
            continue;
        fallen += steps[k];
        drop += steps[k] * fallen;
    }

    struct Expected
    {
        ParticleSystem* system;
        int axis; // the axis gravity acts along in the system's space, always downwards
    };
    for (const Expected& e : {Expected{world, 1}, Expected{local, 0}, Expected{custom, 0}})
    {
        e.system->CompletePendingUpdate(false);
        ASSERT_EQ(1, e.system->GetParticleCount()) << e.system->GetGameObject().GetName();
        const ParticleSystemParticles& particles = e.system->GetParticleStorage();
        for (int axis = 0; axis < 3; ++axis)
        {
            const double velocity = axis == e.axis ? -9.81 * fallen : 0.0;
            const double position = axis == e.axis ? -9.81 * drop : 0.0;
            EXPECT_NEAR(velocity, particles.velocity[axis][0], 1e-5 * (1.0 + std::fabs(velocity))) << e.system->GetGameObject().GetName() << " axis " << axis;
            EXPECT_NEAR(position, particles.position[axis][0], 1e-5 * (1.0 + std::fabs(position))) << e.system->GetGameObject().GetName() << " axis " << axis;
        }
        EXPECT_NEAR(std::fmod(elapsed, 5.0), e.system->GetState().time, 1e-5);
        EXPECT_EQ(uint32_t(elapsed / 5.0), e.system->GetState().loopCount);
    }
    clock->CompletePendingUpdate(false);
    ASSERT_GT(elapsed, 0.4);
    EXPECT_NEAR(std::fmod(elapsed, 0.2), clock->GetState().time, 1e-5);
    EXPECT_EQ(uint32_t(elapsed / 0.2), clock->GetState().loopCount);

    int warnings = 0;
    for (const std::string& message : log.MessagesOf({LogTypeWarning}))
        warnings += message == kGravityWarning ? 1 : 0;
    EXPECT_EQ(1, warnings);
    // The in-process player starts without the managed modules' assemblies.
    for (const std::string& error : log.MessagesOf({LogTypeError, LogTypeAssert, LogTypeException}))
        EXPECT_TRUE(error.rfind("Unable to find ", 0) == 0 || error == "Failed to call function because it was null") << error;
}

TEST_F(ParticleContent, SheetFramesFromTheRenderQuery)
{
    ASSERT_NO_FATAL_FAILURE(BuildContent(kSheetScene));
    playertest::PlayerShutdownScope shutdown;
    GfxDeviceRecorderScope recorder;
    LogCollector log(LogCollector::kQuietConsole);
    ASSERT_NO_FATAL_FAILURE(StartPlayer());
    ParticleSystem* sheet = FindSystem("Sheet");
    ParticleSystem* sprites = FindSystem("SpriteSheet");
    ASSERT_TRUE(sheet && sprites);
    for (int frame = 0; frame < 30; ++frame)
    {
        kits::sim::AdvanceTime(1.0 / 30.0);
        PlayerLoop();
    }

    // The renderer's query: colours, and with a frame buffer each particle's sheet position.
    sheet->CompletePendingUpdate(false);
    const ParticleSystemParticles& particles = sheet->GetParticleStorage();
    const size_t count = particles.GetParticleCount();
    ASSERT_GE(count, 5u);
    std::vector<ColorRGBA32> colours(count);
    std::vector<float> frames((count + 3) & ~size_t(3), -1.0f);
    GetRenderColors(sheet->GetModules(), particles, colours.data(), false, frames.data());
    for (size_t i = 0; i < count; ++i)
    {
        const float v = particles.agePercent[i] * 0.01f * 0.9999f;
        const float expected = v - std::floor(v);
        EXPECT_NEAR(expected, frames[i], 2.0f * (std::nextafter(expected, 2.0f) - expected)) << "particle " << i << " at " << particles.agePercent[i] << "%";
    }

    // The draw data's sprite frames from the loaded sprites and their atlas.
    UVModule& module = sprites->GetModules().uv;
    ASSERT_EQ(2u, module.sprites.size());
    Object* first = module.sprites[0].sprite;
    ASSERT_TRUE(first != nullptr && first->Is<Sprite>());
    const Texture2D* atlas = static_cast<Sprite*>(first)->GetRenderData().GetTexture();
    ASSERT_NE(nullptr, atlas);
    ParticleRendererFrameData drawData;
    module.UpdateSpriteFrames(drawData);
    ASSERT_EQ(2u, module.spriteFrames.size());
    const UVModuleSpriteFrame expected[2] = {
        {Vector2f(0, 0), Vector2f(0.5f, 1.0f), Vector2f(0, 0), Vector2f(1, 1)},
        {Vector2f(0.5f, 0), Vector2f(0.75f, 0.5f), Vector2f(0.5f, -0.5f), Vector2f(0.5f, 0.5f)},
    };
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(expected[i].uvMin, module.spriteFrames[i].uvMin) << i;
        EXPECT_EQ(expected[i].uvMax, module.spriteFrames[i].uvMax) << i;
        EXPECT_EQ(expected[i].pivotOffset, module.spriteFrames[i].pivotOffset) << i;
        EXPECT_EQ(expected[i].sizeScale, module.spriteFrames[i].sizeScale) << i;
    }
    EXPECT_NE(0u, atlas->GetTextureID());
    EXPECT_EQ(atlas->GetTextureID(), drawData.spriteTexture);
    for (const std::string& error : log.MessagesOf({LogTypeError, LogTypeAssert, LogTypeException}))
        EXPECT_TRUE(error.rfind("Unable to find ", 0) == 0 || error == "Failed to call function because it was null") << error;
}

TEST_F(ParticleContent, SubEmittersAndTrails)
{
    ASSERT_NO_FATAL_FAILURE(BuildContent(kSubEmitterScene));
    playertest::PlayerShutdownScope shutdown;
    GfxDeviceRecorderScope recorder;
    LogCollector log(LogCollector::kQuietConsole);
    ASSERT_NO_FATAL_FAILURE(StartPlayer());
    ParticleSystem* parent = FindSystem("Parent");
    ParticleSystem* dust = FindSystem("Dust");
    ParticleSystem* pop = FindSystem("Pop");
    ASSERT_TRUE(parent && dust && pop);

    struct Seen
    {
        Vector3f position;
        float seconds; // lived
    };
    std::map<uint32_t, Seen> living; // by seed
    double lowest = 0.0, highest = 0.0; // birth children of the parents that died
    size_t deaths = 0, popped = 0;
    const float frameStep = 1.0f / 60.0f;
    for (int frame = 0; frame < 90; ++frame)
    {
        kits::sim::AdvanceTime(1.0 / 60.0);
        PlayerLoop();
        for (ParticleSystem* system : {parent, dust, pop})
            system->CompletePendingUpdate(false);
        const ParticleSystemParticles& particles = parent->GetParticleStorage();
        std::map<uint32_t, Seen> now;
        for (size_t i = 0; i < particles.GetParticleCount(); ++i)
        {
            const float seconds = particles.agePercent[i] * 0.01f / particles.invStartLifetime[i];
            now[particles.randomSeed[i]] = Seen{Vector3f(particles.position[0][i], particles.position[1][i], particles.position[2][i]), seconds};
        }
        // A parent gone since the last frame died within this one's step, further along its path.
        const ParticleSystemParticles& pops = pop->GetParticleStorage();
        for (const auto& [seed, seen] : living)
        {
            if (now.count(seed) != 0)
                continue;
            ++deaths;
            lowest += std::floor(10.0 * seen.seconds - 0.01);
            highest += 10.0;
            for (size_t k = 0; k < 5 && popped + k < pops.GetParticleCount(); ++k)
            {
                const size_t i = popped + k;
                const Vector3f p(pops.position[0][i], pops.position[1][i], pops.position[2][i]);
                EXPECT_NEAR(0.0f, p.x, 1e-4f) << "death " << deaths;
                EXPECT_NEAR(0.0f, p.y, 1e-4f) << "death " << deaths;
                EXPECT_GE(p.z, seen.position.z - 1e-4f) << "death " << deaths;
                EXPECT_LE(p.z, seen.position.z + 2.0f * frameStep + 1e-4f) << "death " << deaths;
            }
            popped += 5;
        }
        EXPECT_EQ(popped, pops.GetParticleCount()) << "frame " << frame;
        living = now;
    }
    EXPECT_GE(deaths, 1u);
    ASSERT_GE(living.size(), 1u);

    // Emitting from 0 with the carry kept, a parent that lived T seconds made floor(10 T).
    for (const auto& [seed, seen] : living)
    {
        lowest += std::floor(10.0 * seen.seconds - 0.01);
        highest += std::floor(10.0 * seen.seconds + 0.01);
    }
    EXPECT_GE(double(dust->GetParticleCount()), lowest);
    EXPECT_LE(double(dust->GetParticleCount()), highest);

    // Each living parent's points lie on its straight path where it was at their times, each
    // further than 0.05 from the one before and recorded at the first step that was.
    const TrailModule& trail = parent->GetModules().trail;
    const ParticleSystemParticles& particles = parent->GetParticleStorage();
    const float stepLength = 2.0f * frameStep;
    for (size_t i = 0; i < particles.GetParticleCount(); ++i)
    {
        const int64_t count = particles.trailCount[i];
        ASSERT_GE(count, 1) << "parent " << i;
        const Vector3f now(particles.position[0][i], particles.position[1][i], particles.position[2][i]);
        const float seconds = particles.agePercent[i] * 0.01f / particles.invStartLifetime[i];
        const int64_t entries = particles.trailEntriesPerParticle;
        float previousZ = 0.0f;
        for (int64_t k = 0; k < count; ++k)
        {
            const ParticleTrailPoint& point = particles.trailPoints[i * size_t(entries) + size_t((particles.trailStart[i] + k) % entries)];
            EXPECT_NEAR(0.0f, point.position.x, 1e-4f);
            EXPECT_NEAR(0.0f, point.position.y, 1e-4f);
            EXPECT_NEAR(now.z - 2.0f * (trail.trailTime - point.time), point.position.z, 1e-3f) << "parent " << i << " point " << k;
            if (k == 0)
                EXPECT_LE(point.position.z, stepLength + 1e-4f) << "parent " << i << ": the first point where it was born";
            else
            {
                EXPECT_GT(point.position.z - previousZ, 0.05f) << "parent " << i << " point " << k;
                EXPECT_LE(point.position.z - previousZ, 0.05f + stepLength + 1e-4f) << "parent " << i << " point " << k;
            }
            previousZ = point.position.z;
        }
        // Nothing recorded since: the particle has not got past the distance.
        EXPECT_LE(now.z - previousZ, 0.05f + 1e-4f) << "parent " << i;
        EXPECT_NEAR(2.0f * seconds, now.z, 1e-3f) << "parent " << i;
    }
    for (const std::string& error : log.MessagesOf({LogTypeError, LogTypeAssert, LogTypeException}))
        EXPECT_TRUE(error.rfind("Unable to find ", 0) == 0 || error == "Failed to call function because it was null") << error;
}

// Each particle's last step moved it by velocity x dt plus dt times the field's damped curl at
// where it was, worked out here from the field routines, the system's seed and the settings;
// a second start of the player gives the same positions bit for bit.
TEST_F(ParticleContent, NoiseMovesParticles)
{
    ASSERT_NO_FATAL_FAILURE(BuildContent(kNoiseScene));
    std::vector<float> finalPositions[2];
    for (int start = 0; start < 2; ++start)
    {
        playertest::PlayerShutdownScope shutdown;
        GfxDeviceRecorderScope recorder;
        LogCollector log(LogCollector::kQuietConsole);
        ASSERT_NO_FATAL_FAILURE(StartPlayer());
        ParticleSystem* swirl = FindSystem("Swirl");
        ASSERT_NE(nullptr, swirl);
        std::vector<float> before[3];
        for (int frame = 0; frame < 20; ++frame)
        {
            swirl->CompletePendingUpdate(false);
            for (int axis = 0; axis < 3; ++axis)
                before[axis].assign(swirl->GetParticleStorage().position[axis].begin(), swirl->GetParticleStorage().position[axis].begin() + swirl->GetParticleCount());
            kits::sim::AdvanceTime(1.0 / 60.0);
            PlayerLoop();
        }
        swirl->CompletePendingUpdate(false);
        const ParticleSystemParticles& particles = swirl->GetParticleStorage();
        ASSERT_EQ(2000, swirl->GetParticleCount());
        ASSERT_EQ(2000u, before[0].size());
        const float dt = float(GetTimeManager().GetDeltaTime());
        ASSERT_LT(dt, float(GetTimeManager().GetMaximumParticleTimestep())) << "one step per frame";
        EXPECT_EQ(0.0f, swirl->GetModules().noise.scrollOffset);

        float offset[4];
        NoiseModule::GetFieldOffset(swirl->GetReadOnlyState().randomSeed, offset);
        const math::float4 f = math::Splat(0.5f), scale = math::Splat(2.0f), multiplier = math::Splat(0.5f);
        float spread = 0.0f, largestPush = 0.0f;
        for (size_t i = 0; i < 2000; ++i)
        {
            const float x = before[0][i] + 100.0f * offset[0], y = before[1][i] + 100.0f * offset[1], z = before[2][i] + 100.0f * offset[2];
            const math::float4 s1[3] = {math::Splat(z), math::Splat(y), math::Splat(x)};
            const math::float4 s2[3] = {math::Splat(x + 100.0f), math::Splat(z), math::Splat(y)};
            const math::float4 s3[3] = {math::Splat(y), math::Splat(x + 100.0f), math::Splat(z)};
            const NoiseDerivatives d1 = FractalNoiseDerivatives<3>(s1, f, 2, scale, multiplier);
            const NoiseDerivatives d2 = FractalNoiseDerivatives<3>(s2, f, 2, scale, multiplier);
            const NoiseDerivatives d3 = FractalNoiseDerivatives<3>(s3, f, 2, scale, multiplier);
            // Damped: strength 1 over the frequency.
            const float n[3] = {(_mm_cvtss_f32(d3.a) - _mm_cvtss_f32(d2.b)) / 0.5f, (_mm_cvtss_f32(d1.a) - _mm_cvtss_f32(d3.b)) / 0.5f,
                (_mm_cvtss_f32(d2.a) - _mm_cvtss_f32(d1.b)) / 0.5f};
            for (int axis = 0; axis < 3; ++axis)
            {
                const float moved = particles.position[axis][i] - before[axis][i] - particles.velocity[axis][i] * dt;
                EXPECT_NEAR(dt * n[axis], moved, 1e-4f) << "particle " << i << " axis " << axis;
                largestPush = std::max(largestPush, std::fabs(moved));
            }
            spread = std::max(spread, particles.position[2][i]);
        }
        EXPECT_GT(spread, 1.0f) << "the particles spread along z";
        EXPECT_GT(largestPush, 0.01f) << "the field moves the particles";
        for (int axis = 0; axis < 3; ++axis)
            finalPositions[start].insert(finalPositions[start].end(), particles.position[axis].begin(), particles.position[axis].begin() + 2000);

        // The frame's noise update ran as four jobs of 500: the frames with and without the
        // module schedule the same other jobs.
        uint32_t scheduled[2];
        for (int run = 0; run < 2; ++run)
        {
            swirl->GetModules().noise.enabled = run == 0;
            const uint32_t before = GetJobQueue().GetScheduledJobCount();
            kits::sim::AdvanceTime(1.0 / 60.0);
            PlayerLoop();
            swirl->CompletePendingUpdate(false);
            scheduled[run] = GetJobQueue().GetScheduledJobCount() - before;
        }
        EXPECT_EQ(4u, scheduled[0] - scheduled[1]);
        for (const std::string& error : log.MessagesOf({LogTypeError, LogTypeAssert, LogTypeException}))
            EXPECT_TRUE(error.rfind("Unable to find ", 0) == 0 || error == "Failed to call function because it was null") << error;
    }
    ASSERT_EQ(finalPositions[0].size(), finalPositions[1].size());
    EXPECT_TRUE(finalPositions[0] == finalPositions[1]) << "a second start moves the particles the same way";
}

TEST_F(ParticleContent, ExternalForces)
{
    ASSERT_NO_FATAL_FAILURE(BuildContent(kForcesScene));
    // Neither class is in the build's class list: registered here, under ClassIDs of the tests,
    // before the start-up numbers the types.
    RegisterClassType<WindSource>("WindSource", "", "Core", 990901, TypeRegistrationOptions{});
    RegisterClassType<ParticleSystemForceField>("ParticleSystemForceField", "", "ParticleSystem", 990902, TypeRegistrationOptions{});
    playertest::PlayerShutdownScope shutdown;
    GfxDeviceRecorderScope recorder;
    LogCollector log(LogCollector::kQuietConsole);
    ASSERT_NO_FATAL_FAILURE(StartPlayer());
    ParticleSystem* pushed = FindSystem("Pushed");
    ASSERT_NE(nullptr, pushed);

    // A spherical zone of radius 50 at (-10, 0, 0), strength 2, linked into the engine's wind.
    const char* const components[] = {"Transform", nullptr};
    GameObject* zoneObject = CreateGameObjectWithComponents("Zone", components);
    zoneObject->QueryTransform()->SetPosition(Vector3f(-10, 0, 0));
    WindSource* zone = static_cast<WindSource*>(AddComponent(*zoneObject, TypeOf<WindSource>()));
    ASSERT_NE(nullptr, zone);
    zone->m_Mode = WindSource::kSpherical;
    zone->m_Radius = 50.0f;
    zone->m_WindMain = 2.0f;
    ASSERT_NE(nullptr, GetIWind());
    GetIWind()->GetWindSources().PushBack(zone->GetWindNode());
    // A sphere field of outer distance 100 over the origin, pushing 3 along its y axis, turned 90
    // degrees about z so that it pushes along world -x.
    GameObject* fieldObject = CreateGameObjectWithComponents("Field", components);
    fieldObject->QueryTransform()->SetRotation(Quaternionf(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)));
    ParticleSystemForceField* field = static_cast<ParticleSystemForceField*>(AddComponent(*fieldObject, TypeOf<ParticleSystemForceField>()));
    ASSERT_NE(nullptr, field);
    field->GetParameters()->outerDistance = 100.0f;
    field->GetParameters()->forceY.Initialize(kMinMaxCurveScalar, 3.0f);

    std::vector<double> steps;
    PlayAlternatingFrames(steps);
    ASSERT_GT(steps.size(), 20u);
    pushed->CompletePendingUpdate(false);
    ASSERT_EQ(1, pushed->GetParticleCount());

    // Each step the velocity gains the wind's dt k (1 - f^2) along the zone-to-particle direction
    // (f = distance / 50) and the field's dt 3 along -x; then the particle moves by it.
    double vx = 0.0, px = 0.0;
    for (const double dt : steps)
    {
        const double distance = px + 10.0;
        const double f = std::min(distance / 50.0, 1.0);
        vx += dt * 2.0 * (1.0 - f * f) - dt * 3.0;
        px += vx * dt;
    }
    const ParticleSystemParticles& particles = pushed->GetParticleStorage();
    EXPECT_NEAR(vx, particles.velocity[0][0], 1e-4);
    EXPECT_NEAR(px, particles.position[0][0], 1e-4);
    EXPECT_NEAR(0.0, particles.velocity[1][0], 1e-5);
    EXPECT_NEAR(0.0, particles.velocity[2][0], 1e-5);
    EXPECT_LT(vx, -0.5) << "the field outweighs the wind";

    DestroyObjectHighLevel(zoneObject);
    DestroyObjectHighLevel(fieldObject);
    for (const std::string& error : log.MessagesOf({LogTypeError, LogTypeAssert, LogTypeException}))
        EXPECT_TRUE(error.rfind("Unable to find ", 0) == 0 || error == "Failed to call function because it was null") << error;
}
