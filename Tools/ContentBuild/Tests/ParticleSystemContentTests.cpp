// Particle systems in built content: a clip the clip writer builds drives a module value through
// the particle system's binding, and the description's stored versions that the builder refuses.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/CurveBindings.h"
#include "Runtime/Animation/Sorvel/Clip.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemPropertyBinding.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/WholeFile.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/ContentBuild/ClipWriter.h"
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
