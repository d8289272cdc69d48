// Particle systems the content builder wrote, played by the player loop in virtual time on the
// job workers; the tests read the particle store and compare it with closed forms evaluated on
// the frame times the time manager reported (ParticleContent).
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "Kits/Sim/SimClock.h"
#include "Runtime/Application/PlayerInitEngine.h"
#include "Runtime/Application/Tests/PlayerTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/ParticleSystem/Modules/InitialModule.h"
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
    const double maximumStep = GetTimeManager().GetMaximumParticleTimestep();
    EXPECT_FLOAT_EQ(0.03f, float(maximumStep));
    std::vector<double> steps;
    auto takeFrame = [&] {
        const double dt = GetTimeManager().GetDeltaTime();
        if (!(dt > 0.0))
            return;
        const double count = dt > maximumStep ? std::ceil(dt / maximumStep) : 1.0;
        for (int i = 0; i < int(count); ++i)
            steps.push_back(dt / count);
    };
    takeFrame();
    for (int frame = 0; frame < 30; ++frame)
    {
        kits::sim::AdvanceTime(frame % 2 == 0 ? 1.0 / 60.0 : 0.05);
        PlayerLoop();
        takeFrame();
    }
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
