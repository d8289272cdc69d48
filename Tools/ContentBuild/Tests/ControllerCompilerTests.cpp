// The controller compiler, checked through the files kestu-content-build writes and the engine
// loads: the loaded constant against the compiler's own tree, hashes against zlib's CRC-32, the
// name table, the behaviour ranges and the music lint; and the load's validation, one damaged
// compiled controller per fault.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/AsyncReadManager.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/WholeFile.h"
#include "Tools/ContentBuild/ContentBuilder.h"
#include "Tools/ContentBuild/ContentScripts.h"
#include "Tools/ContentBuild/ControllerCompiler.h"
#include "Tools/SerializedFileWriter/ContentFileWriter.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"
#include "Tools/ContentBuild/Tests/ControllerFiles.h"

using namespace sorvel;

namespace
{
const std::string kMusicDescription = KESTU_CONTROLLER_TESTS_DIR "/music.json";

uint32_t ZlibCrc(const std::string& text)
{
    return uint32_t(crc32(crc32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(text.data()), uInt(text.size())));
}

std::vector<uint8_t> LayoutBytes(const ControllerConstant& constant)
{
    dynamic_array<uint8_t> bytes(MemLabelIdentifier::TempAlloc);
    WriteValueLayout(const_cast<ControllerConstant&>(constant), bytes);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

const StateMachineConstant& Machine(const ControllerConstant& constant, uint32_t index)
{
    return *constant.m_StateMachineArray[index];
}

const StateConstant& State(const ControllerConstant& constant, uint32_t machine, uint32_t state)
{
    return *Machine(constant, machine).m_StateConstantArray[state];
}
} // namespace

// The tool's file, with and without type trees, loads into the tree the compiler built in
// memory: their layout forms (every field of every record) are equal byte for byte.
TEST(ControllerCompiler, ToolWritesAFileWhoseLoadedConstantEqualsTheCompiledTree)
{
    ControllerFiles files;
    ControllerCompileOutput output;
    AnimatorController* built = files.CompileFile(kMusicDescription, output);
    ASSERT_NE(nullptr, built) << ::testing::PrintToString(output.errors);
    const std::vector<uint8_t> expected = LayoutBytes(*built->GetControllerConstant());

    for (const bool typeTrees : {true, false})
    {
        SCOPED_TRACE(typeTrees ? "type trees" : "no type trees");
        TemporaryFolder folder;
        std::vector<std::string> arguments = {KESTU_CONTENT_BUILD_TOOL, "--controller", kMusicDescription, "--out", folder.Path()};
        if (!typeTrees)
            arguments.push_back("--no-type-trees");
        ASSERT_EQ(0, RunContentProgram(arguments, folder / "log.txt")) << ReadWholeFile(folder / "log.txt");

        LogCollector log(LogCollector::kQuietConsole);
        AnimatorController* loaded = files.Load(folder / "Music.controller");
        ASSERT_NE(nullptr, loaded);
        EXPECT_TRUE(log.Messages().empty()) << ::testing::PrintToString(log.Messages());
        ASSERT_NE(nullptr, loaded->GetControllerConstant());
        EXPECT_EQ(expected, LayoutBytes(*loaded->GetControllerConstant()));
        EXPECT_STREQ("Music", loaded->GetName());
        EXPECT_EQ(4u, loaded->GetAnimationClips().size());
        EXPECT_EQ(built->GetControllerSize(), loaded->GetControllerSize());
        EXPECT_EQ(built->GetNameTable().size(), loaded->GetNameTable().size());
        EXPECT_EQ(built->GetBehaviourVectorDescription().m_StateMachineBehaviourIndices.size(),
            loaded->GetBehaviourVectorDescription().m_StateMachineBehaviourIndices.size());

        // The shape the description gives: two layers on one machine, the second its motion set 1.
        const ControllerConstant& constant = *loaded->GetControllerConstant();
        ASSERT_EQ(2u, constant.m_LayerCount);
        ASSERT_EQ(1u, constant.m_StateMachineCount);
        EXPECT_EQ(1u, constant.m_LayerArray[1]->m_StateMachineSynchronizedLayerIndex);
        EXPECT_EQ(int32_t(kLayerBlendingAdditive), constant.m_LayerArray[1]->m_LayerBlendingMode);
        const StateMachineConstant& machine = Machine(constant, 0);
        EXPECT_EQ(2u, machine.m_SynchronizedLayerCount);
        // Calm, Tense, Fight.Boss, Fight.Ending; the entry selectors of Base and Fight and Fight's exit.
        EXPECT_EQ(4u, machine.m_StateConstantCount);
        EXPECT_EQ(3u, machine.m_SelectorStateConstantCount);
        EXPECT_EQ(0u, machine.m_DefaultState);
        // Calm -> Fight goes to Fight's entry selector, selector 1.
        EXPECT_EQ(kSelectorStateIdBase + 1, State(constant, 0, 0).m_TransitionConstantArray[1]->m_DestinationState);
    }
}

// Every parameter, layer and state hash is the CRC-32 of its text, and the name table gives the
// text back.
TEST(ControllerCompiler, HashesAreTheCrc32OfTheirTextsAndTheNameTableMapsThemBack)
{
    ControllerFiles files;
    ControllerCompileOutput output;
    AnimatorController* controller = files.CompileFile(kMusicDescription, output);
    ASSERT_NE(nullptr, controller) << ::testing::PrintToString(output.errors);
    const ControllerConstant& constant = *controller->GetControllerConstant();
    EXPECT_EQ(0xA41DBF02u, ZlibCrc("Next")) << "the oracle";

    const char* const parameters[] = {"Next", "Intensity", "Danger", "Stage"};
    ASSERT_EQ(4u, constant.m_Values->m_Count);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(ZlibCrc(parameters[i]), constant.m_Values->m_ValueArray[i].m_ID) << parameters[i];
    EXPECT_EQ(ZlibCrc("Base"), constant.m_LayerArray[0]->m_Binding);
    EXPECT_EQ(ZlibCrc("Percussion"), constant.m_LayerArray[1]->m_Binding);

    struct Names
    {
        const char* name;
        const char* path;
        const char* fullPath;
    };
    const Names states[] = {{"Calm", "Calm", "Base.Calm"}, {"Tense", "Tense", "Base.Tense"}, {"Boss", "Fight.Boss", "Base.Fight.Boss"},
        {"Ending", "Fight.Ending", "Base.Fight.Ending"}};
    for (uint32_t s = 0; s < 4; ++s)
    {
        const StateConstant& state = State(constant, 0, s);
        EXPECT_EQ(ZlibCrc(states[s].name), state.m_NameID) << states[s].name;
        EXPECT_EQ(ZlibCrc(states[s].path), state.m_PathID) << states[s].path;
        EXPECT_EQ(ZlibCrc(states[s].fullPath), state.m_FullPathID) << states[s].fullPath;
        for (const char* text : {states[s].name, states[s].path, states[s].fullPath})
            EXPECT_EQ(text, std::string(controller->StringFromID(ZlibCrc(text)).c_str()));
    }
    EXPECT_EQ(ZlibCrc("Quiet"), State(constant, 0, 0).m_TagID);
    for (const char* text : {"Next", "Intensity", "Danger", "Stage", "Base", "Percussion", "Quiet"})
        EXPECT_EQ(text, std::string(controller->StringFromID(ZlibCrc(text)).c_str()));
    // Every entry's key is its text's hash.
    for (const ControllerNameEntry& entry : controller->GetNameTable())
        EXPECT_EQ(ZlibCrc(entry.second.c_str()), entry.first) << entry.second.c_str();
}

// Behaviours of states and machines: ranges sorted by (state id unsigned, layer), each range's
// behaviours in the description's order, every behaviour listed once; a machine's behaviours
// are shared by the range of every state and machine inside it, ahead of their own.
TEST(ControllerCompiler, BehaviourRangesAreSortedByStateIdThenLayer)
{
    ControllerFiles files;
    ControllerCompileOutput output;
    AnimatorController* controller = files.Compile(R"({"name": "B", "parameters": [{"name": "Go", "type": "trigger"}], "layers": [
        {"name": "L0", "stateMachine": {"behaviours": ["OnMachine"], "states": [
            {"name": "A", "behaviours": [{"script": "First", "fields": {"clip": "@loop", "every": 2}}, "Second"]}, {"name": "Z", "behaviours": ["Third"]}],
            "stateMachines": [{"name": "Sub", "behaviours": ["OnSub"], "states": [{"name": "A"}]}]}},
        {"name": "L1", "stateMachine": {"states": [{"name": "A", "behaviours": ["Fourth"]}]}}]})",
        output);
    ASSERT_NE(nullptr, controller) << ::testing::PrintToString(output.errors);
    const StateMachineBehaviourVectorDescription& description = controller->GetBehaviourVectorDescription();
    const auto& ranges = description.m_StateMachineBehaviourRanges;
    ASSERT_EQ(6u, ranges.size());
    for (size_t i = 1; i < ranges.size(); ++i)
        EXPECT_TRUE(ranges[i - 1].first < ranges[i].first) << i;
    for (size_t i = 1; i < ranges.size(); ++i)
        EXPECT_LE(ranges[i - 1].first.m_StateID, ranges[i].first.m_StateID) << "unsigned order " << i;

    struct Expected
    {
        const char* path;
        int32_t layer;
        std::vector<std::string> scripts;
    };
    const Expected expected[] = {{"L0", 0, {"OnMachine"}}, {"L0.A", 0, {"OnMachine", "First", "Second"}}, {"L0.Z", 0, {"OnMachine", "Third"}},
        {"L0.Sub", 0, {"OnMachine", "OnSub"}}, {"L0.Sub.A", 0, {"OnMachine", "OnSub"}}, {"L1.A", 1, {"Fourth"}}};
    size_t listed = 0;
    std::map<std::string, std::set<uint32_t>> positions;
    for (const Expected& entry : expected)
    {
        SCOPED_TRACE(entry.path);
        const StateKey key{ZlibCrc(entry.path), entry.layer};
        const auto range = std::find_if(ranges.begin(), ranges.end(), [&](const auto& r) { return r.first == key; });
        ASSERT_NE(ranges.end(), range);
        ASSERT_EQ(entry.scripts.size(), range->second.m_Count);
        for (uint32_t k = 0; k < range->second.m_Count; ++k)
        {
            const uint32_t behaviour = description.m_StateMachineBehaviourIndices[range->second.m_StartIndex + k];
            ASSERT_LT(behaviour, output.behaviourScripts.size());
            EXPECT_EQ(entry.scripts[k], output.behaviourScripts[behaviour]);
            positions[entry.scripts[k]].insert(behaviour);
        }
        listed += range->second.m_Count;
    }
    EXPECT_EQ(11u, listed);
    for (const auto& script : positions)
        EXPECT_EQ(1u, script.second.size()) << script.first << " is one behaviour, whichever range names it";
    EXPECT_EQ(6u, output.behaviourScripts.size());
    // Each behaviour's field values as JSON text, beside its script.
    ASSERT_EQ(output.behaviourScripts.size(), output.behaviourFields.size());
    for (size_t i = 0; i < output.behaviourScripts.size(); ++i)
        EXPECT_EQ(output.behaviourScripts[i] == "First" ? R"({"clip":"@loop","every":2})" : "", output.behaviourFields[i]) << output.behaviourScripts[i];
    EXPECT_EQ(6u, controller->GetBehaviours().size());
}

// A music layer (one with an InteractiveMusicState) is linted for transitions that take time;
// other layers and zero-duration transitions are not.
TEST(ControllerCompiler, MusicLayerTransitionWithDurationIsLinted)
{
    struct Case
    {
        const char* behaviour;
        const char* duration;
        bool warned;
    };
    const Case cases[] = {{"InteractiveMusicState", "0.25", true}, {"Game.Music.InteractiveMusicState", "0.25", true},
        {"InteractiveMusicState", "0", false}, {"Footsteps", "0.25", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.behaviour) + " " + c.duration);
        ControllerFiles files;
        std::string text = R"({"name": "M", "parameters": [{"name": "Next", "type": "trigger"}], "layers": [{"name": "Music", "stateMachine": {"states": [
            {"name": "A", "behaviours": ["@B@"], "transitions": [{"to": "B", "duration": @D@, "conditions": [{"parameter": "Next", "mode": "if"}]}]},
            {"name": "B"}]}}]})";
        text.replace(text.find("@B@"), 3, c.behaviour);
        text.replace(text.find("@D@"), 3, c.duration);
        LogCollector log(LogCollector::kQuietConsole);
        ControllerCompileOutput output;
        ASSERT_NE(nullptr, files.Compile(text, output)) << ::testing::PrintToString(output.errors);
        const std::string expected = "test.json: $.layers[0].stateMachine.states[0].transitions[0].duration: the layer 'Music' plays music "
                                     "(InteractiveMusicState) but this transition lasts 0.25: music transitions must have duration 0, so "
                                     "that the state left is exited before the state entered is entered";
        EXPECT_EQ(c.warned ? std::vector<std::string>{expected} : std::vector<std::string>{}, output.warnings);
        EXPECT_EQ(c.warned ? 1 : 0, log.Count(expected));
    }
}

// Refused descriptions: the problem with its file and JSON path, and no constant.
TEST(ControllerCompiler, RefusalsNameTheValueAtFault)
{
    struct Case
    {
        const char* layers;
        const char* error;
    };
    const Case cases[] = {
        {R"([{"name": "L", "stateMachine": {"states": [{"name": "A", "transitions": [{"to": "Nowhere"}]}]}}])",
            "test.json: $.layers[0].stateMachine.states[0].transitions[0].to: no state or state machine 'Nowhere' in 'L'"},
        {R"([{"name": "L", "stateMachine": {"states": [{"name": "A", "speedParameter": "Go"}]}}])",
            "test.json: $.layers[0].stateMachine.states[0].speedParameter: the parameter 'Go' is not a float"},
        {R"([{"name": "L", "stateMachine": {"states": [{"name": "A.B"}]}}])",
            "test.json: $.layers[0].stateMachine.states[0].name: a state or state machine name has no '.'"},
        {R"([{"name": "L", "stateMachine": {"states": [{"name": "A", "transitions": [{"to": "A", "conditions": [{"parameter": "Go", "mode": "greater"}]}]}]}}])",
            "test.json: $.layers[0].stateMachine.states[0].transitions[0].conditions[0].mode: the mode \"greater\" does not test the parameter 'Go'"},
        {R"([{"name": "L", "syncedLayer": "Missing"}])", "test.json: $.layers[0].syncedLayer: no layer 'Missing' with a state machine of its own"},
        {R"([{"name": "L", "stateMachine": {"states": [{"name": "A", "colour": 1}]}}])",
            "test.json: $.layers[0].stateMachine.states[0].colour: unknown key \"colour\""},
        {R"([{"name": "L", "stateMachine": {"states": [{"name": "A", "behaviours": [{"script": "S", "fields": 3}]}]}}])",
            "test.json: $.layers[0].stateMachine.states[0].behaviours[0].fields: expected an object of field values, found a number"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.error);
        ControllerFiles files;
        ControllerCompileOutput output;
        AnimatorController* controller = ProduceObject<AnimatorController>();
        const std::string text = std::string(R"({"name": "R", "parameters": [{"name": "Go", "type": "trigger"}], "layers": )") + c.layers + "}";
        EXPECT_FALSE(CompileControllerText("test.json", text, *controller, output));
        EXPECT_EQ(std::vector<std::string>{c.error}, output.errors);
        EXPECT_EQ(nullptr, controller->GetControllerConstant());
        DestroySingleObject(controller);
    }
}

// ---- validation after loading ----

namespace
{
// Every kind of record the validator follows: two floats and two ints, a synchronized layer, a
// 1D and a 2D tree, a sub-state machine with its entry and exit selectors.
const std::string kValidationDescription = KESTU_CONTROLLER_TESTS_DIR "/checked.json";

ControllerConstant& Mutable(AnimatorController& controller)
{
    return const_cast<ControllerConstant&>(*controller.GetControllerConstant());
}
StateConstant& MutableState(AnimatorController& controller, uint32_t s)
{
    return *Mutable(controller).m_StateMachineArray[0]->m_StateConstantArray[s];
}
// Node n of the state's tree for motion set 0.
BlendTreeNodeConstant& Node(AnimatorController& controller, uint32_t s, uint32_t n)
{
    return *MutableState(controller, s).m_BlendTreeConstantArray[0]->m_NodeArray[n];
}
SelectorStateConstant& Selector(AnimatorController& controller, uint32_t k)
{
    return *Mutable(controller).m_StateMachineArray[0]->m_SelectorStateConstantArray[k];
}
} // namespace

// Each damaged controller is refused when it loads, with one error naming it, and then has no
// constant; the undamaged one loads clean. Damage only shrinks counts, so the writer stays inside
// the arrays.
TEST(ControllerValidation, DamagedControllersAreRefusedWhenLoaded)
{
    struct Row
    {
        // The validator's reason; empty for the undamaged controller.
        const char* reason;
        std::function<void(AnimatorController&)> damage;
    };
    const Row rows[] = {
        {"", [](AnimatorController&) {}},
        {"layer 1 plays state machine 1 of 1", [](AnimatorController& c) { Mutable(c).m_LayerArray[1]->m_StateMachineIndex = 1; }},
        {"layer 1 uses motion set 2 of 2", [](AnimatorController& c) { Mutable(c).m_LayerArray[1]->m_StateMachineSynchronizedLayerIndex = 2; }},
        {"state machine 0 starts in state 3 of 3", [](AnimatorController& c) { Mutable(c).m_StateMachineArray[0]->m_DefaultState = 3; }},
        {"state machine 0 has a transition to 29999 (3 states, 3 selector states)",
            [](AnimatorController& c) { MutableState(c, 0).m_TransitionConstantArray[0]->m_DestinationState = kSelectorStateIdBase - 1; }},
        {"state machine 0 has a transition to 30003 (3 states, 3 selector states)",
            [](AnimatorController& c) { MutableState(c, 0).m_TransitionConstantArray[0]->m_DestinationState = kSelectorStateIdBase + 3; }},
        {"state machine 0: state 0 names blend tree 2 of 2", [](AnimatorController& c) { MutableState(c, 0).m_BlendTreeConstantIndexArray[1] = 2; }},
        {"state machine 0: state 0: blend tree node 0 has child 0 (of 3 nodes)", [](AnimatorController& c) { Node(c, 0, 0).m_ChildIndices[1] = 0; }},
        {"state machine 0: state 0: blend tree node 0 has child 3 (of 3 nodes)", [](AnimatorController& c) { Node(c, 0, 0).m_ChildIndices[1] = 3; }},
        {"state machine 0: state 0: blend tree node 1 plays clip 3 of 3", [](AnimatorController& c) { Node(c, 0, 1).m_ClipID = 3; }},
        {"parameter 1 uses float slot 2 of 2", [](AnimatorController& c) { Mutable(c).m_Values->m_ValueArray[1].m_Index = 2; }},
        {"parameter 3 shares int slot 0 with another", [](AnimatorController& c) { Mutable(c).m_Values->m_ValueArray[3].m_Index = 0; }},
        {"the default values hold 1 int values for 2 parameters", [](AnimatorController& c) { Mutable(c).m_DefaultValues->m_IntCount = 1; }},
        {"state machine 0: state 0: blend tree node 0 has 1 thresholds for 2 children", [](AnimatorController& c) { Node(c, 0, 0).m_Blend1dData->m_ChildThresholdCount = 1; }},
        {"state machine 0: state 1: blend tree node 0 has 8 pair entries for 3 children", [](AnimatorController& c) { Node(c, 1, 0).m_Blend2dData->m_ChildPairVectorCount = 8; }},
        {"state machine 0: state 1: blend tree node 0 names neighbour 3 of 3 children", [](AnimatorController& c) { Node(c, 1, 0).m_Blend2dData->m_ChildNeighborListArray[0].m_NeighborArray[0] = 3; }},
        {"state machine 0: selector state 2 leads back to itself",
            [](AnimatorController& c) {
                // Sub's exit selector (2) falls back to itself.
                SelectorStateConstant& exit = Selector(c, 2);
                exit.m_TransitionConstantArray[exit.m_TransitionConstantCount - 1]->m_Destination = kSelectorStateIdBase + 2;
                exit.m_TransitionConstantArray[0]->m_Destination = kSelectorStateIdBase + 2;
            }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(*row.reason != 0 ? row.reason : "undamaged");
        ControllerFiles files;
        ControllerCompileOutput output;
        AnimatorController* controller = files.CompileFile(kValidationDescription, output);
        ASSERT_NE(nullptr, controller) << ::testing::PrintToString(output.errors);
        ASSERT_EQ(3u, controller->GetAnimationClips().size());
        row.damage(*controller);
        TemporaryFolder folder;
        files.Write(*controller, folder / "Checked.controller");

        LogCollector log(LogCollector::kQuietConsole);
        AnimatorController* loaded = files.Load(folder / "Checked.controller");
        ASSERT_NE(nullptr, loaded);
        const std::vector<std::string> errors = log.MessagesOf({LogTypeError});
        if (*row.reason == 0)
        {
            EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
            EXPECT_NE(nullptr, loaded->GetControllerConstant());
            continue;
        }
        ASSERT_EQ(1u, errors.size()) << ::testing::PrintToString(log.Messages());
        EXPECT_EQ(std::string("The Animator Controller 'Checked' is damaged and is not used: ") + row.reason, errors[0]);
        EXPECT_EQ(std::vector<int32_t>{loaded->GetInstanceID()}, log.InstanceIDs());
        EXPECT_EQ(nullptr, loaded->GetControllerConstant());
    }
}

// The stored size reserves the block the whole constant is read into; a size out of proportion
// to the object reserves nothing, and the constant is read block by block as usual.
TEST(ControllerLoading, StoredSizeReservesOneBlockOnlyWithinTheCap)
{
    for (const bool hostile : {false, true})
    {
        SCOPED_TRACE(hostile ? "size 0xFFFFFFFF" : "compiled size");
        // Sixty states in a ring: a constant larger than a default block.
        std::string states;
        for (int i = 0; i < 60; ++i)
            states += std::string(i != 0 ? ", " : "") + "{\"name\": \"S" + std::to_string(i) + "\", \"motion\": \"c\", \"transitions\": [{\"to\": \"S" +
                std::to_string((i + 1) % 60) + "\", \"hasExitTime\": true}]}";
        ControllerFiles files;
        ControllerCompileOutput output;
        AnimatorController* controller =
            files.Compile(R"({"name": "Ring", "layers": [{"name": "L", "stateMachine": {"states": [)" + states + "]}}]}", output);
        ASSERT_NE(nullptr, controller) << ::testing::PrintToString(output.errors);
        const uint32_t size = controller->GetControllerSize();
        ASSERT_LT(AnimatorController::kDefaultBlockSize, size);
        if (hostile)
            controller->SetBuiltController(&Mutable(*controller), 0xFFFFFFFFu);
        TemporaryFolder folder;
        files.Write(*controller, folder / "Ring.controller", false);

        AnimatorController* loaded = files.Load(folder / "Ring.controller");
        ASSERT_NE(nullptr, loaded);
        ASSERT_NE(nullptr, loaded->GetControllerConstant());
        const memory::ChainedAllocator& allocator = loaded->GetConstantAllocator();
        ASSERT_NE(nullptr, allocator.GetFirstBlock());
        if (!hostile)
        {
            // Post-load builds the clips' binding set after the read: it opens the next block,
            // and its first record starts that block, so nothing of the read went there.
            const memory::ChainedAllocator::Block* next = allocator.GetFirstBlock()->next;
            ASSERT_NE(nullptr, next);
            ASSERT_NE(nullptr, loaded->GetAnimationSetBindings());
            EXPECT_EQ(static_cast<const void*>(next->data), static_cast<const void*>(loaded->GetAnimationSetBindings()->motionSet))
                << "one block holds the whole read";
            EXPECT_EQ(nullptr, next->next);
            EXPECT_GE(allocator.GetFirstBlock()->capacity, size);
            EXPECT_LT(allocator.GetFirstBlock()->capacity, size + 16);
        }
        else
        {
            EXPECT_EQ(0xFFFFFFFFu, loaded->GetControllerSize());
            EXPECT_EQ(AnimatorController::kDefaultBlockSize, allocator.GetFirstBlock()->capacity);
            EXPECT_LT(allocator.GetTotalCapacity(), size_t(size) + 2 * AnimatorController::kDefaultBlockSize);
        }
    }
}

// The game's content build compiles a controller asset from its description, beside the scene's
// other assets; a refused description fails the build with the asset's place and the problem.
TEST(ControllerCompiler, GameContentBuildCompilesControllerAssets)
{
    ControllerFiles files;
    TemporaryFolder folder;
    const std::string out = folder / "Data";
    ASSERT_EQ(0, mkdir(out.c_str(), 0755));
    WriteWholeFile(folder / "music.json", ReadWholeFile(kMusicDescription));
    WriteWholeFile(folder / "game.json",
        R"({"scenes": [{"name": "One"}], "assets": [{"name": "Soundtrack", "class": "AnimatorController", "controller": "music.json"}]})");
    ContentBuildSettings settings;
    settings.outputFolder = out;
    settings.descriptionFiles = {folder / "game.json"};
    ASSERT_TRUE(BuildPlayerContent(settings));

    const std::string assets = out + "/sharedassets0.assets";
    ControllerCompileOutput output;
    AnimatorController* built = files.CompileFile(kMusicDescription, output);
    ASSERT_NE(nullptr, built);
    AnimatorController* loaded = nullptr;
    ASSERT_EQ(0, GetPersistentManager().LoadFileCompletely(assets.c_str()));
    dynamic_array<int64_t> ids(MemLabelIdentifier::TempAlloc);
    ASSERT_TRUE(GetPersistentManager().GetAllFileIDs(assets.c_str(), ids));
    std::vector<Object*> objects;
    for (int64_t id : ids)
    {
        objects.push_back(InstanceIDMapFind(GetPersistentManager().GetInstanceIDFromPathAndLocalID(assets.c_str(), id)));
        if (AnimatorController* controller = dynamic_cast<AnimatorController*>(objects.back()))
            loaded = controller;
    }
    ASSERT_NE(nullptr, loaded);
    EXPECT_STREQ("Soundtrack", loaded->GetName());
    ASSERT_NE(nullptr, loaded->GetControllerConstant());
    EXPECT_EQ(LayoutBytes(*built->GetControllerConstant()), LayoutBytes(*loaded->GetControllerConstant()));
    for (Object* object : objects)
        DestroySingleObject(object);

    WriteWholeFile(folder / "music.json", R"({"name": "Broken", "layers": [{"name": "L"}]})");
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_FALSE(BuildPlayerContent(settings));
    EXPECT_TRUE(log.Contains(folder / "game.json" + ": $.assets[0].controller: " + folder / "music.json" +
        ": $.layers[0]: a layer has a \"stateMachine\" or a \"syncedLayer\", not both"))
        << ::testing::PrintToString(log.Messages());
}

// Reading into a controller that already holds a constant (a reload) starts from an empty
// allocator: the chain does not grow with each read.
TEST(ControllerLoading, ReReadingStartsFromAnEmptyAllocator)
{
    ControllerFiles files;
    ControllerCompileOutput output;
    AnimatorController* built = files.CompileFile(kMusicDescription, output);
    ASSERT_NE(nullptr, built) << ::testing::PrintToString(output.errors);
    dynamic_array<uint8_t> bytes(MemLabelIdentifier::TempAlloc);
    WriteObjectLayout(*built, bytes);
    const std::vector<uint8_t> expected = LayoutBytes(*built->GetControllerConstant());

    ControllerCompileOutput unused;
    AnimatorController* target = files.Compile(R"({"name": "T"})", unused);
    ASSERT_NE(nullptr, target);
    size_t capacity = 0;
    for (int read = 0; read < 3; ++read)
    {
        uint8_t* block = bytes.data();
        MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.size());
        LayoutBinaryReader reader;
        reader.BeginReading(cacher, 0, bytes.size());
        target->Transfer(reader);
        EXPECT_EQ(bytes.size(), reader.EndReading());
        ASSERT_NE(nullptr, target->GetControllerConstant());
        EXPECT_EQ(expected, LayoutBytes(*target->GetControllerConstant()));
        if (read == 0)
            capacity = target->GetConstantAllocator().GetTotalCapacity();
        EXPECT_EQ(capacity, target->GetConstantAllocator().GetTotalCapacity()) << read;
    }
}
