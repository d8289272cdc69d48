// The clip writer, checked through the files kestu-content-build writes and the engine loads (the
// persistent manager's file loading, with and without type trees): the loaded clip samples to the
// bit like the clip built in memory from the same description; the descriptions it refuses; and a
// damaged clip file loaded through the same path.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>
#include "Runtime/2D/SpriteRendererAnimationBinding.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Sorvel/Clip.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/WholeFile.h"
#include "Tools/ContentBuild/ClipWriter.h"
#include "Tools/ContentBuild/ContentScripts.h"
#include "Tools/ContentBuild/Tests/ControllerFiles.h"

namespace
{
const std::string kPulseDescription = KESTU_CLIP_TESTS_DIR "/pulse.json";

// The bits of every output value at 100 times evenly spread over [-0.5, 2.5], sampled in order
// with one key cache, as a clip playable samples.
std::vector<uint32_t> Samples(const AnimationClip& clip)
{
    std::vector<uint32_t> bits;
    const sorvel::ClipMuscleConstant* constant = clip.GetMuscleClip();
    if (constant == nullptr)
        return bits;
    const sorvel::Clip& data = *constant->m_Clip;
    sorvel::memory::HeapAllocator heap(MemLabelIdentifier::Animation);
    sorvel::ClipMemory* memory = sorvel::CreateClipMemory(data, heap);
    sorvel::ClipOutput* output = sorvel::CreateClipOutput(data, heap);
    const uint32_t count = sorvel::GetClipComponentCount(data);
    for (int i = 0; i < 100; ++i)
    {
        sorvel::EvaluateClip(data, -0.5f + 3.0f * float(i) / 99.0f, *memory, *output);
        for (uint32_t k = 0; k < count; ++k)
        {
            uint32_t word;
            std::memcpy(&word, &output->m_Values[k], 4);
            bits.push_back(word);
        }
    }
    sorvel::DestroyClipMemory(memory, heap);
    sorvel::DestroyClipOutput(output, heap);
    return bits;
}

// Every field of every binding, in order.
std::vector<std::vector<int64_t>> Bindings(const AnimationClip& clip)
{
    std::vector<std::vector<int64_t>> fields;
    for (const GenericBinding& b : clip.GetGenericBindings())
        fields.push_back({b.path, b.attribute, b.script, b.typeID, b.customType, b.isPPtrCurve, b.isIntCurve});
    return fields;
}
} // namespace

TEST(ClipWriter, WrittenPulseSamplesLikeTheClipBuiltInMemory)
{
    // The tool's bindings in this process too, so that both clips bind alike.
    struct ClipBindings
    {
        ClipBindings() { LoadClipBindings(); }
        ~ClipBindings() { UnloadClipBindings(); }
    } clipBindings;
    ControllerFiles files;
    AnimationClip* built = files.Make<AnimationClip>();
    ClipWriteOutput output;
    ASSERT_TRUE(BuildClipFromFile(kPulseDescription, *built, output)) << ::testing::PrintToString(output.errors);
    ASSERT_NE(nullptr, built->GetMuscleClip());
    // The fixture fills all three parts of the run-time data, and its object curve points at an
    // object of another file.
    const sorvel::Clip& parts = *built->GetMuscleClip()->m_Clip;
    EXPECT_NE(0u, parts.m_StreamedClip.curveCount);
    EXPECT_NE(0u, parts.m_DenseClip.m_CurveCount);
    EXPECT_NE(0u, parts.m_ConstantClip.curveCount);
    ASSERT_EQ(2u, built->GetPPtrCurveMapping().size());
    EXPECT_NE(0, built->GetPPtrCurveMapping()[1].GetInstanceID());
    const std::vector<uint32_t> expected = Samples(*built);
    ASSERT_EQ(100u * sorvel::GetClipComponentCount(parts), expected.size());

    for (const bool typeTrees : {true, false})
    {
        SCOPED_TRACE(typeTrees ? "type trees" : "no type trees");
        TemporaryFolder folder;
        std::vector<std::string> arguments = {KESTU_CONTENT_BUILD_TOOL, "--clip", kPulseDescription, "--out", folder.Path()};
        if (!typeTrees)
            arguments.push_back("--no-type-trees");
        ASSERT_EQ(0, RunContentProgram(arguments, folder / "log.txt")) << ReadWholeFile(folder / "log.txt");

        LogCollector log(LogCollector::kQuietConsole);
        AnimationClip* loaded = dynamic_cast<AnimationClip*>(files.LoadObject(folder / "Pulse.anim", 1));
        ASSERT_NE(nullptr, loaded);
        EXPECT_TRUE(log.Messages().empty()) << ::testing::PrintToString(log.Messages());
        EXPECT_STREQ("Pulse", loaded->GetName());
        EXPECT_EQ(built->GetMuscleClipSize(), loaded->GetMuscleClipSize());
        EXPECT_EQ(expected, Samples(*loaded));
        EXPECT_EQ(Bindings(*built), Bindings(*loaded));
        // The sprite curve is served by the sprite renderer's binding, which the tool registered.
        const dynamic_array<GenericBinding>& bindings = loaded->GetGenericBindings();
        const auto sprite = std::find_if(bindings.begin(), bindings.end(), [](const GenericBinding& b) { return b.isPPtrCurve != 0; });
        ASSERT_NE(bindings.end(), sprite);
        EXPECT_EQ(SpriteRendererAnimationBinding::kBindingType, sprite->customType);
        ASSERT_EQ(2u, loaded->GetPPtrCurveMapping().size());
        EXPECT_EQ(built->GetPPtrCurveMapping()[1], loaded->GetPPtrCurveMapping()[1]);
        EXPECT_TRUE(loaded->IsLooping());
        EXPECT_EQ(2.0f, loaded->GetDuration());
        // The rotation curve went through the file packed and came back decoded.
        EXPECT_TRUE(loaded->IsCompressed());
        ASSERT_EQ(1u, loaded->GetRotationCurves().size());
        EXPECT_EQ(3, loaded->GetRotationCurves()[0].curve.GetKeyCount());
        ASSERT_EQ(1u, loaded->GetEvents().size());
        EXPECT_STREQ("OnBeat", loaded->GetEvents()[0].functionName.c_str());
        EXPECT_STREQ("beat", loaded->GetEvents()[0].data.c_str());
        EXPECT_EQ(3, loaded->GetEvents()[0].intParameter);
    }
}

TEST(ClipWriter, RefusedDescriptions)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {R"({"name": "A"})", "test.json: $: the clip has nothing to play: no usable curve and no event"},
        {R"({"name": "A", "curves": [{"type": "colour", "keys": []}]})",
            R"(test.json: $.curves[0].type: a curve's type is "position", "rotation", "euler", "scale", "float" or "pptr")"},
        {R"({"name": "A", "curves": [{"type": "scale", "keys": [{"time": 1, "value": [1, 1, 1]}, {"time": 1, "value": [2, 2, 2]}]}]})",
            "test.json: $.curves[0].keys[1].time: keys come in rising time order"},
        {R"({"name": "A", "curves": [{"type": "float", "class": "Nope", "attribute": "m_A", "keys": [{"time": 0, "value": 1}]}]})",
            R"(test.json: $.curves[0].class: no class is named "Nope")"},
        {R"({"name": "A", "curves": [{"type": "position", "keys": [{"time": 0}]}]})", "test.json: $.curves[0].keys[0]: \"value\" is missing"},
        {R"({"name": "A", "curves": [{"type": "pptr", "class": "SpriteRenderer", "attribute": "m_Sprite", "keys": [{"time": 0, "value": {"file": "s"}}]}]})",
            "test.json: $.curves[0].keys[0].value: \"localID\" is missing"},
        {R"({"name": "A", "settings": {"sampleRate": 0}, "events": [{"time": 0, "function": "F"}]})",
            "test.json: $.settings.sampleRate: the sample rate is above 0"},
        {R"({"name": "A", "settings": {"startTime": 2, "stopTime": 1}, "events": [{"time": 0, "function": "F"}]})",
            "test.json: $.settings: the stop time lies before the start time"},
        {R"({"name": "A", "events": [{"time": 0}]})", "test.json: $.events[0].function: an event names its function"},
    };
    ControllerFiles files;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        AnimationClip* clip = files.Make<AnimationClip>();
        ClipWriteOutput output;
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_FALSE(BuildClipFromText("test.json", c.text, *clip, output));
        EXPECT_EQ(std::vector<std::string>{c.error}, output.errors);
    }
}

// A refused description writes no file and the tool ends with 1, naming the problem.
TEST(ClipWriter, ToolRefusesAndWritesNothing)
{
    TemporaryFolder folder;
    WriteWholeFile(folder / "bad.json", R"({"name": "Bad", "curves": [{"type": "scale"}]})");
    ASSERT_EQ(1, RunContentProgram({KESTU_CONTENT_BUILD_TOOL, "--clip", folder / "bad.json", "--out", folder.Path()}, folder / "log.txt"));
    EXPECT_NE(std::string::npos, ReadWholeFile(folder / "log.txt").find("$.curves[0]: \"keys\" is missing"));
    struct stat info;
    EXPECT_NE(0, stat((folder / "Bad.anim").c_str(), &info));
}

// Validation runs where the engine loads clips: a clip file whose run-time form is damaged loads
// without it, with one error, while its curves and events stay.
TEST(ClipValidation, DamagedFormInAFileLoadsWithoutIt)
{
    ControllerFiles files;
    AnimationClip* clip = files.Make<AnimationClip>();
    ClipWriteOutput output;
    ASSERT_TRUE(BuildClipFromFile(kPulseDescription, *clip, output)) << ::testing::PrintToString(output.errors);
    clip->GetMuscleClip()->m_StopTime = std::numeric_limits<float>::infinity();
    TemporaryFolder folder;
    files.WriteObjects(folder / "Pulse.anim", {{clip, 1}});

    LogCollector log(LogCollector::kQuietConsole);
    AnimationClip* loaded = dynamic_cast<AnimationClip*>(files.LoadObject(folder / "Pulse.anim", 1));
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(std::vector<std::string>{"The Animation Clip 'Pulse' is damaged and plays nothing: its start or stop time is not finite."}, log.Messages());
    EXPECT_EQ(nullptr, loaded->GetMuscleClip());
    EXPECT_EQ(0u, loaded->GetMuscleClipSize());
    EXPECT_EQ(1u, loaded->GetRotationCurves().size());
    EXPECT_EQ(1u, loaded->GetEvents().size());
}
