// Particle systems in built content: a clip the clip writer builds drives a module value through
// the particle system's binding, the description's stored versions that the builder refuses, and
// described bursts and sub-emitter records starting from new ones.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/CurveBindings.h"
#include "Runtime/Animation/Sorvel/Clip.h"
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemPropertyBinding.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/WholeFile.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"
#include "Tools/ContentBuild/ClipWriter.h"
#include "Tools/ContentBuild/ContentFieldValues.h"
#include "Tools/ContentBuild/ContentScripts.h"
#include "Tools/ContentBuild/Tests/ControllerFiles.h"

namespace
{
// The clip's one output value at the time, from its run-time form.
float SampleRangeClip(const AnimationClip& clip, float time)
{
    const sorvel::Clip& data = *clip.GetMuscleClip()->m_Clip;
    sorvel::memory::HeapAllocator heap(MemLabelIdentifier::Animation);
    sorvel::ClipMemory* memory = sorvel::CreateClipMemory(data, heap);
    sorvel::ClipOutput* output = sorvel::CreateClipOutput(data, heap);
    sorvel::EvaluateClip(data, time, *memory, *output);
    const float value = output->m_Values[0];
    sorvel::DestroyClipMemory(memory, heap);
    sorvel::DestroyClipOutput(output, heap);
    return value;
}

struct ClipBindings
{
    ClipBindings() { LoadClipBindings(); }
    ~ClipBindings() { UnloadClipBindings(); }
};

// A particle system on a game object of its own, with the fields of a description set on it.
struct DescribedSystem
{
    GameObject* gameObject;
    ParticleSystem* system;
    bool built;
    std::vector<std::string> errors;

    explicit DescribedSystem(const std::string& fields)
    {
        static const bool s_Registered = [] {
            RegisterAllClasses();
            GetTypeRegistry().InitializeAllTypes();
            return true;
        }();
        (void)s_Registered;
        const char* const components[] = {"Transform", "ParticleSystem", nullptr};
        gameObject = CreateGameObjectWithComponents("Emitter", components);
        system = gameObject->QueryComponent<ParticleSystem>();
        ContentDescription description;
        const std::string text = R"({"scenes": [{"name": "S", "objects": [{"name": "E", "components": [{"class": "ParticleSystem", "fields": )" + fields + "}]}]}]}";
        built = description.ReadText("s.json", ".", text);
        ContentFieldOwner owner;
        owner.name = "component 'ParticleSystem'";
        built = built && SetNativeFieldValues(*system, description.scenes[0].roots[0].components[0].fields, owner, {"m_GameObject", "m_Enabled"}, description);
        errors = description.Errors();
    }
    ~DescribedSystem() { DestroyObjectHighLevel(gameObject); }
    DescribedSystem(const DescribedSystem&) = delete;
    DescribedSystem& operator=(const DescribedSystem&) = delete;

    const ParticleSystemEmissionData& Emission() const { return system->GetModules().emission.GetData(); }
};

struct BurstValues
{
    float time;
    int minMaxState;
    float scalar, minScalar;
    int32_t cycleCount;
    float repeatInterval, probability;
};
} // namespace

TEST(ParticleAnimationBinding, AWrittenClipCurveDrivesAModuleValueClamped)
{
    ClipBindings bindings;
    ASSERT_NE(nullptr, ParticleSystemPropertyBinding::Get());
    ControllerFiles files;
    AnimationClip* clip = files.Make<AnimationClip>();
    const std::string description = R"({"name": "Range", "curves": [{"type": "float", "path": "", "class": "ParticleSystem",
        "attribute": "ColorBySpeedModule.range.x", "keys": [{"time": 0, "value": -2, "outSlope": 2}, {"time": 5, "value": 8, "inSlope": 2}]}]})";
    ClipWriteOutput output;
    ASSERT_TRUE(BuildClipFromText("range.json", description, *clip, output)) << ::testing::PrintToString(output.errors);
    ASSERT_EQ(1u, clip->GetGenericBindings().size());
    const GenericBinding& binding = clip->GetGenericBindings()[0];
    EXPECT_EQ(ParticleSystemPropertyBinding::kBindingType, binding.customType);
    EXPECT_EQ(198, binding.typeID);

    const char* const components[] = {"Transform", "ParticleSystem", nullptr};
    GameObject* gameObject = CreateGameObjectWithComponents("Emitter", components);
    ParticleSystem& system = *gameObject->QueryComponent<ParticleSystem>();
    CurveTarget target;
    ASSERT_EQ(&NonObjectTypes::Float, BindValueCurve(*GetAnimationBindingRegistry(), binding, *gameObject->QueryTransform(), target));
    // The line from -2 to 8 over five seconds: 3 at 2.5, -1 at 0.5.
    target.WriteFloat(SampleRangeClip(*clip, 2.5f));
    EXPECT_FLOAT_EQ(3.0f, system.GetModules().colorBySpeed.range.x);
    target.WriteFloat(SampleRangeClip(*clip, 0.5f));
    EXPECT_EQ(0.0f, system.GetModules().colorBySpeed.range.x) << "clamped to at least 0";
    DestroyObjectHighLevel(gameObject);
}

TEST(ParticleSystemContent, StoredVersionsTheBuilderRefuses)
{
    const struct
    {
        const char* component;
        const char* problem;
    } cases[] = {
        {R"({"class": "Camera", "storedVersions": {"Camera": 1}})", "only a particle system is stored in older versions"},
        {R"({"class": "ParticleSystem", "storedVersions": {"TrailModule": 1}})",
            "older versions are stored of ParticleSystem, InitialModule, ShapeModule, EmissionModule, CollisionModule, SubModule, ParticleSystemEmissionBurst and SubEmitterData, not of 'TrailModule'"},
        {R"({"class": "ParticleSystem", "storedVersions": {"SubEmitterData": 4}})", "SubEmitterData is stored at versions 1 to 3"},
        {R"({"class": "ParticleSystem", "storedVersions": {"SubModule": 1, "SubEmitterData": 2}})",
            "sub-emitter records are stored from the sub-emitters module's version 2 on"},
        {R"({"class": "ParticleSystem", "storedVersions": {"EmissionModule": 0}})", "EmissionModule is stored at versions 1 to 4"},
        {R"({"class": "ParticleSystem", "storedVersions": {"EmissionModule": 3, "ParticleSystemEmissionBurst": 1}})",
            "bursts are stored on their own from the emission module's version 4 on"},
        {R"({"class": "ParticleSystem", "fields": {"moveWithTransform": 2}, "storedVersions": {"ParticleSystem": 4}})",
            "a custom simulation space is stored from version 5 on"},
        {R"({"class": "ParticleSystem", "storedVersions": {"ParticleSystem": "5"}})", "a version number"},
        {R"({"class": "ParticleSystem", "fields": {"ShapeModule": {"radius": {"mode": 1}}}, "storedVersions": {"ShapeModule": 3}})",
            "the shape module's versions 1 to 3 store the radius and the arc as numbers"},
        {R"({"class": "Camera", "formVersion": 2})", "only a particle renderer is stored in an older form"},
        {R"({"class": "ParticleSystemRenderer", "formVersion": 7})", "the form version is a whole number 1 to 6"},
        {R"({"class": "ParticleSystemRenderer", "vertexStreamMask": 27})", "the form version is a whole number 1 to 6"},
        {R"({"class": "ParticleSystemRenderer", "formVersion": 3, "vertexStreamMask": 27})", "only versions 1 and 2 store a stream mask"},
        {R"({"class": "ParticleSystemRenderer", "formVersion": 1, "vertexStreamMask": -1})", "the stream mask is a whole number of 0 or more"},
    };
    for (const auto& c : cases)
    {
        TemporaryFolder folder;
        const std::string scene = std::string(R"({"scenes": [{"name": "Level0", "objects": [{"name": "Fountain", "components": [)") + c.component + "]}]}]}";
        WriteWholeFile(folder / "scene.json", scene);
        ASSERT_NE(0, RunContentProgram({KESTU_CONTENT_BUILD_TOOL, folder / "scene.json", "--out", folder / "Data"}, folder / "log.txt")) << c.component;
        EXPECT_NE(std::string::npos, ReadWholeFile(folder / "log.txt").find(c.problem)) << ReadWholeFile(folder / "log.txt");
    }
}

// A burst a description gives starts from a new burst: what it leaves out is a reset burst's
// (30 particles at time 0, firing once, 0.01 s apart when repeated, always), not zero; the burst
// count left out counts the bursts given. What it gives stays as given, a burst count of 0 too.
TEST(ParticleSystemContent, DescribedBurstsStartFromNewBursts)
{
    const struct
    {
        const char* emission;
        int32_t burstCount;
        std::vector<BurstValues> bursts;
    } cases[] = {
        {R"({"m_Bursts": [{"time": 0.25, "countCurve": {"scalar": 7}}]})", 1, {{0.25f, 0, 7, 30, 1, 0.01f, 1}}},
        {R"({"m_Bursts": [{}, {"time": 1, "countCurve": {"minMaxState": 3, "minScalar": 2, "scalar": 6}, "cycleCount": 0, "repeatInterval": 0.5, "probability": 0.25}]})", 2,
            {{0, 0, 30, 30, 1, 0.01f, 1}, {1, 3, 6, 2, 0, 0.5f, 0.25f}}},
        {R"({"m_BurstCount": 0, "m_Bursts": [{"time": 0.5}]})", 0, {{0.5f, 0, 30, 30, 1, 0.01f, 1}}},
        {R"({"m_BurstCount": 1, "m_Bursts": [{"probability": 0.5}, {"cycleCount": 4}]})", 1, {{0, 0, 30, 30, 1, 0.01f, 0.5f}, {0, 0, 30, 30, 4, 0.01f, 1}}},
    };
    for (const auto& c : cases)
    {
        DescribedSystem described(std::string(R"({"EmissionModule": )") + c.emission + "}");
        ASSERT_TRUE(described.built) << c.emission << ::testing::PrintToString(described.errors);
        const ParticleSystemEmissionData& data = described.Emission();
        EXPECT_EQ(c.burstCount, data.burstCount) << c.emission;
        for (size_t i = 0; i < c.bursts.size(); ++i)
        {
            const ParticleSystemEmissionBurst& burst = data.bursts[i];
            const BurstValues& expected = c.bursts[i];
            EXPECT_EQ(expected.time, burst.time) << c.emission << " burst " << i;
            EXPECT_EQ(expected.minMaxState, int(burst.countCurve.minMaxState)) << c.emission << " burst " << i;
            EXPECT_EQ(expected.scalar, burst.countCurve.scalar) << c.emission << " burst " << i;
            EXPECT_EQ(expected.minScalar, burst.countCurve.minScalar) << c.emission << " burst " << i;
            EXPECT_EQ(expected.cycleCount, burst.cycleCount) << c.emission << " burst " << i;
            EXPECT_EQ(expected.repeatInterval, burst.repeatInterval) << c.emission << " burst " << i;
            EXPECT_EQ(expected.probability, burst.probability) << c.emission << " burst " << i;
        }
    }
}

// A burst given whole builds the bytes of the same burst set in memory.
TEST(ParticleSystemContent, ABurstGivenWholeKeepsItsBytes)
{
    DescribedSystem described(R"({"EmissionModule": {"m_BurstCount": 1, "m_Bursts": [{"time": 0.5, "countCurve": {"minMaxState": 0, "scalar": 6, "minScalar": 6,
        "maxCurve": {"m_Curve": [], "m_PreInfinity": 2, "m_PostInfinity": 2, "m_RotationOrder": 4},
        "minCurve": {"m_Curve": [], "m_PreInfinity": 2, "m_PostInfinity": 2, "m_RotationOrder": 4}},
        "cycleCount": 2, "repeatInterval": 0.25, "probability": 0.75}]}})");
    ASSERT_TRUE(described.built) << ::testing::PrintToString(described.errors);
    DescribedSystem reference("{}");
    ASSERT_TRUE(reference.built);
    EmissionModule& emission = reference.system->GetModules().emission;
    ParticleSystemEmissionData& data = emission.GetData();
    data.burstCount = 1;
    data.bursts[0].time = 0.5f;
    data.bursts[0].countCurve.Initialize(kMinMaxCurveScalar, 6.0f);
    data.bursts[0].cycleCount = 2;
    data.bursts[0].repeatInterval = 0.25f;
    data.bursts[0].probability = 0.75f;
    dynamic_array<uint8_t> built(MemLabelIdentifier::Serialization), expected(MemLabelIdentifier::Serialization);
    WriteValueLayout(described.system->GetModules().emission, built);
    WriteValueLayout(emission, expected);
    EXPECT_EQ(std::vector<uint8_t>(expected.begin(), expected.end()), std::vector<uint8_t>(built.begin(), built.end()));
}

// A sub-emitter record a description gives starts from a new record, which always emits.
TEST(ParticleSystemContent, DescribedSubEmittersStartFromNewRecords)
{
    DescribedSystem described(R"({"SubModule": {"subEmitters": [{"type": 2}, {"type": 1, "properties": 3, "emitProbability": 0.5}]}})");
    ASSERT_TRUE(described.built) << ::testing::PrintToString(described.errors);
    const dynamic_array<SubEmitterData>& records = described.system->GetModules().sub.subEmitters;
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(2, records[0].type);
    EXPECT_EQ(0, records[0].properties);
    EXPECT_EQ(1.0f, records[0].emitProbability);
    EXPECT_EQ(1, records[1].type);
    EXPECT_EQ(3, records[1].properties);
    EXPECT_EQ(0.5f, records[1].emitProbability);
}
