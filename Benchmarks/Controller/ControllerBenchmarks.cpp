// The controller asset's hot paths against named anchors in the same run. A description of 200
// states in one layer, three transitions each (600), a 1D blend tree per state and six
// parameters, compiled by the content builder's controller compiler, is:
//   - read from its layout form into the same AnimatorController each time (the stored size
//     reserving one block, the constant validated), against a raw RapidJSON parse of the
//     description (the text a build reads) and a memcpy of the layout bytes;
//   - given its run-time memory and input (CreateControllerMemory, CreateControllerInput and
//     their destroys) from the engine heap, against the same number of malloc/free pairs;
//   - validated alone, as a share of the read.
// A second controller of 100 states, each playing its own clip (100 clips in memory), with 300
// names in its name table, is:
//   - loaded (read from its layout form, then post-loaded: clips linked, binding set built),
//     against a raw RapidJSON parse of its description;
//   - asked for the text of every name (StringFromID over the sorted table), against the same
//     lookups in a std::unordered_map;
//   - overridden (50 of its clips swapped): the override's clip list computed from empty caches
//     (cold), against the list answered from its cache (warm).
// A controller playable of 4 layers of 10 states:
//   - advances its state machines (UpdateStateMachines) idle and in a transition, against the
//     state machine frame alone over the same records (EvaluateStateMachine in a loop);
//   - sets a trigger by id, against the write into the bool array;
//   - builds its private tree again (records bound again), against the records alone.
// After the run one line per case prints the engine's time as a ratio of each anchor's.
#include <rapidjson/document.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/CAllocator.h"
#include <unordered_map>
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Animation/Sorvel/ControllerMemory.h"
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Utilities/CRC32.h"
#include "Tools/ContentBuild/ControllerCompiler.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"

namespace
{
constexpr int kStates = 200;

std::string Description()
{
    std::string states;
    for (int i = 0; i < kStates; ++i)
    {
        const std::string next = "S" + std::to_string((i + 1) % kStates);
        const std::string skip = "S" + std::to_string((i + 7) % kStates);
        const std::string back = "S" + std::to_string((i + kStates - 1) % kStates);
        states += std::string(i != 0 ? ",\n" : "") + "{\"name\": \"S" + std::to_string(i) +
            "\", \"speedParameter\": \"Speed\", \"motion\": {\"blendTree\": \"1d\", \"parameter\": \"Blend\", \"children\": ["
            "{\"motion\": \"Clip" + std::to_string(i % 20) + "\", \"threshold\": 0}, {\"motion\": \"Clip" + std::to_string((i + 1) % 20) +
            "\", \"threshold\": 1}]}, \"transitions\": ["
            "{\"to\": \"" + next + "\", \"duration\": 0.1, \"conditions\": [{\"parameter\": \"Next\", \"mode\": \"if\"}]},"
            "{\"to\": \"" + skip + "\", \"conditions\": [{\"parameter\": \"Level\", \"mode\": \"greater\", \"threshold\": 3}, {\"parameter\": \"Alive\", \"mode\": \"if\"}]},"
            "{\"to\": \"" + back + "\", \"hasExitTime\": true, \"exitTime\": 0.95}]}";
    }
    return R"({"name": "Bench", "parameters": [{"name": "Next", "type": "trigger"}, {"name": "Level", "type": "int"},
        {"name": "Alive", "type": "bool", "default": true}, {"name": "Speed", "type": "float", "default": 1},
        {"name": "Blend", "type": "float"}, {"name": "Unused", "type": "float"}],
        "layers": [{"name": "Base", "stateMachine": {"states": [)" +
        states + "]}}]}";
}

// A controller compiled from the description with clipCount new clips as its clip list.
AnimatorController* CompileWithClips(const char* file, const std::string& description, int clipCount, std::vector<AnimationClip*>& clips)
{
    AnimatorController* controller = ProduceObject<AnimatorController>(MemLabelIdentifier::Animation);
    ControllerCompileOutput output;
    if (!CompileControllerText(file, description, *controller, output))
        std::abort();
    dynamic_array<PPtr<AnimationClip>> list(MemLabelIdentifier::DynamicArray);
    for (int i = 0; i < clipCount; ++i)
    {
        clips.push_back(ProduceObject<AnimationClip>(MemLabelIdentifier::Animation));
        list.push_back(PPtr<AnimationClip>(clips.back()));
    }
    controller->SetAnimationClips(list);
    return controller;
}

// Counts the requests of what it serves from the engine heap.
class CountingAllocator : public RuntimeBaseAllocator
{
public:
    void* Allocate(size_t size, size_t alignment) override
    {
        ++m_Count;
        return m_Heap.Allocate(size, alignment);
    }
    void Deallocate(void* pointer) override { m_Heap.Deallocate(pointer); }
    size_t Count() const { return m_Count; }

private:
    sorvel::memory::HeapAllocator m_Heap{MemLabelIdentifier::Animation};
    size_t m_Count = 0;
};

struct Fixture
{
    std::string description = Description();
    dynamic_array<uint8_t> bytes{MemLabelIdentifier::TempAlloc};
    AnimatorController* compiled = nullptr;
    AnimatorController* reader = nullptr;
    size_t memoryAllocations = 0;

    Fixture()
    {
        compiled = ProduceObject<AnimatorController>(MemLabelIdentifier::Animation);
        ControllerCompileOutput output;
        if (!CompileControllerText("bench.json", description, *compiled, output))
        {
            for (const std::string& error : output.errors)
                std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
        WriteObjectLayout(*compiled, bytes);
        reader = ProduceObject<AnimatorController>(MemLabelIdentifier::Animation);
        CountingAllocator counter;
        sorvel::ControllerMemory* memory = sorvel::CreateControllerMemory(*compiled->GetControllerConstant(), counter);
        sorvel::ControllerInput* input = sorvel::CreateControllerInput(*compiled->GetControllerConstant(), counter);
        sorvel::DestroyControllerInput(input, counter);
        sorvel::DestroyControllerMemory(memory, counter);
        memoryAllocations = counter.Count();
    }

    // The layout form read into the reader controller, as loading reads it.
    void Read()
    {
        uint8_t* block = bytes.data();
        MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.size());
        LayoutBinaryReader layout;
        layout.BeginReading(cacher, 0, bytes.size());
        reader->Transfer(layout);
        layout.EndReading();
    }
};

Fixture& Data()
{
    static Fixture* s_Fixture = new Fixture();
    return *s_Fixture;
}

constexpr int kClipStates = 100;
constexpr int kNames = 300;

// The clip controller, its layout form, its clips, its names and an override of it.
struct ClipFixture
{
    std::string description;
    dynamic_array<uint8_t> bytes{MemLabelIdentifier::TempAlloc};
    std::vector<AnimationClip*> clips;
    AnimatorController* compiled = nullptr;
    AnimatorController* reader = nullptr;
    AnimatorOverrideController* override = nullptr;
    std::vector<uint32_t> ids;
    std::unordered_map<uint32_t, std::string> names;

    ClipFixture()
    {
        std::string states;
        for (int i = 0; i < kClipStates; ++i)
            states += std::string(i != 0 ? ", " : "") + "{\"name\": \"S" + std::to_string(i) + "\", \"motion\": \"Clip" + std::to_string(i) +
                "\", \"transitions\": [{\"to\": \"S" + std::to_string((i + 1) % kClipStates) + "\", \"hasExitTime\": true}]}";
        description = R"({"name": "Clips", "layers": [{"name": "Base", "stateMachine": {"states": [)" + states + "]}}]}";
        compiled = CompileWithClips("clips.json", description, kClipStates, clips);
        AnimatorController::NameTable table(MemLabelIdentifier::Animation);
        for (int i = 0; i < kNames; ++i)
        {
            ControllerNameEntry entry;
            entry.second = ("Base.Name" + std::to_string(i)).c_str();
            entry.first = CRC32OfText(entry.second.c_str());
            ids.push_back(entry.first);
            names.emplace(entry.first, entry.second.c_str());
            table.push_back(entry);
        }
        compiled->SetNameTable(std::move(table));
        WriteObjectLayout(*compiled, bytes);
        reader = ProduceObject<AnimatorController>(MemLabelIdentifier::Animation);
        Load();

        override = ProduceObject<AnimatorOverrideController>(MemLabelIdentifier::Animation);
        override->SetController(PPtr<RuntimeAnimatorController>(reader));
        dynamic_array<AnimationClipOverride> entries(MemLabelIdentifier::DynamicArray);
        for (int i = 0; i < kClipStates; i += 2)
            entries.push_back(AnimationClipOverride{PPtr<AnimationClip>(clips[i]), PPtr<AnimationClip>(clips[i + 1])});
        override->SetClips(entries);
    }

    void Load()
    {
        uint8_t* block = bytes.data();
        MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.size());
        LayoutBinaryReader layout;
        layout.BeginReading(cacher, 0, bytes.size());
        reader->Transfer(layout);
        layout.EndReading();
        reader->PostLoad(kPostLoadModeDefault);
    }

    void Destroy()
    {
        DestroySingleObject(override);
        DestroySingleObject(reader);
        DestroySingleObject(compiled);
        for (AnimationClip* clip : clips)
            DestroySingleObject(clip);
    }
};

ClipFixture& Clips()
{
    static ClipFixture* s_Fixture = new ClipFixture();
    return *s_Fixture;
}

void BM_ReadController_Kestu(benchmark::State& state)
{
    Fixture& data = Data();
    for (auto _ : state)
    {
        data.Read();
        benchmark::DoNotOptimize(data.reader->GetControllerConstant());
    }
    if (data.reader->GetControllerConstant() == nullptr)
        state.SkipWithError("the controller did not load");
}
BENCHMARK(BM_ReadController_Kestu);

void BM_ReadController_RapidJson(benchmark::State& state)
{
    Fixture& data = Data();
    for (auto _ : state)
    {
        rapidjson::Document document;
        document.Parse(data.description.c_str(), data.description.size());
        benchmark::DoNotOptimize(document.IsObject());
    }
}
BENCHMARK(BM_ReadController_RapidJson);

void BM_ReadController_Memcpy(benchmark::State& state)
{
    Fixture& data = Data();
    std::vector<uint8_t> copy(data.bytes.size());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), data.bytes.data(), data.bytes.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ReadController_Memcpy);

void BM_ControllerMemory_Kestu(benchmark::State& state)
{
    const sorvel::ControllerConstant& constant = *Data().compiled->GetControllerConstant();
    sorvel::memory::HeapAllocator heap(MemLabelIdentifier::Animation);
    for (auto _ : state)
    {
        sorvel::ControllerMemory* memory = sorvel::CreateControllerMemory(constant, heap);
        sorvel::ControllerInput* input = sorvel::CreateControllerInput(constant, heap);
        benchmark::DoNotOptimize(memory);
        benchmark::DoNotOptimize(input);
        sorvel::DestroyControllerInput(input, heap);
        sorvel::DestroyControllerMemory(memory, heap);
    }
}
BENCHMARK(BM_ControllerMemory_Kestu);

void BM_ControllerMemory_Malloc(benchmark::State& state)
{
    const size_t count = Data().memoryAllocations;
    std::vector<void*> blocks(count);
    for (auto _ : state)
    {
        for (size_t i = 0; i < count; ++i)
        {
            blocks[i] = std::malloc(48);
            benchmark::DoNotOptimize(blocks[i]);
        }
        for (size_t i = count; i-- > 0;)
            std::free(blocks[i]);
    }
}
BENCHMARK(BM_ControllerMemory_Malloc);

void BM_Validate_Kestu(benchmark::State& state)
{
    AnimatorController& controller = *Data().compiled;
    const uint32_t clips = uint32_t(controller.GetAnimationClips().size());
    for (auto _ : state)
    {
        sorvel::ControllerValidationError error;
        benchmark::DoNotOptimize(sorvel::ValidateControllerConstant(*controller.GetControllerConstant(), clips, error));
    }
}
BENCHMARK(BM_Validate_Kestu);
void BM_LoadClipController_Kestu(benchmark::State& state)
{
    ClipFixture& data = Clips();
    for (auto _ : state)
    {
        data.Load();
        benchmark::DoNotOptimize(data.reader->GetAnimationSetBindings());
    }
    if (data.reader->GetAnimationSetBindings() == nullptr)
        state.SkipWithError("the controller did not load");
}
BENCHMARK(BM_LoadClipController_Kestu);

void BM_LoadClipController_RapidJson(benchmark::State& state)
{
    ClipFixture& data = Clips();
    for (auto _ : state)
    {
        rapidjson::Document document;
        document.Parse(data.description.c_str(), data.description.size());
        benchmark::DoNotOptimize(document.IsObject());
    }
}
BENCHMARK(BM_LoadClipController_RapidJson);

void BM_StringFromID_Kestu(benchmark::State& state)
{
    ClipFixture& data = Clips();
    for (auto _ : state)
    {
        size_t length = 0;
        for (uint32_t id : data.ids)
            length += data.reader->StringFromID(id).size();
        benchmark::DoNotOptimize(length);
    }
}
BENCHMARK(BM_StringFromID_Kestu);

// The same copies of the texts, from a hash map.
void BM_StringFromID_UnorderedMap(benchmark::State& state)
{
    ClipFixture& data = Clips();
    for (auto _ : state)
    {
        size_t length = 0;
        for (uint32_t id : data.ids)
        {
            const auto found = data.names.find(id);
            length += found != data.names.end() ? Kestu::Bench::CString(found->second.c_str(), found->second.size()).size() : 0;
        }
        benchmark::DoNotOptimize(length);
    }
}
BENCHMARK(BM_StringFromID_UnorderedMap);

void BM_OverrideClips_Cold(benchmark::State& state)
{
    ClipFixture& data = Clips();
    for (auto _ : state)
    {
        data.override->ClearCaches();
        benchmark::DoNotOptimize(data.override->GetAnimationClips().size());
    }
}
BENCHMARK(BM_OverrideClips_Cold);

void BM_OverrideClips_Warm(benchmark::State& state)
{
    ClipFixture& data = Clips();
    data.override->GetAnimationClips();
    for (auto _ : state)
        benchmark::DoNotOptimize(data.override->GetAnimationClips().size());
}
BENCHMARK(BM_OverrideClips_Warm);

// A controller playable of 4 layers of 10 states each (a clip per state, a trigger transition of
// 10^7 s, never completed in a run, from every state to the next), playing in a graph.
constexpr int kPlayableLayers = 4;
constexpr int kPlayableStates = 10;
constexpr float kPlayableStep = 1.0f / 60.0f;

struct PlayableFixture
{
    AnimatorController* controller = nullptr;
    std::vector<AnimationClip*> clips;
    PlayableGraph* graph = nullptr;
    AnimatorControllerPlayable* idle = nullptr;
    AnimatorControllerPlayable* fading = nullptr;
    AnimatorControllerPlayable* bare = nullptr;
    uint32_t trigger = 0;

    PlayableFixture()
    {
        std::string layers;
        for (int l = 0; l < kPlayableLayers; ++l)
        {
            std::string states;
            for (int i = 0; i < kPlayableStates; ++i)
                states += std::string(i != 0 ? ", " : "") + "{\"name\": \"S" + std::to_string(i) + "\", \"motion\": \"Clip" + std::to_string(i) +
                    "\", \"transitions\": [{\"to\": \"S" + std::to_string((i + 1) % kPlayableStates) +
                    "\", \"duration\": 10000000, \"fixedDuration\": true, \"conditions\": [{\"parameter\": \"Go\", \"mode\": \"if\"}]}]}";
            layers += std::string(l != 0 ? ", " : "") + "{\"name\": \"L" + std::to_string(l) + "\", \"weight\": 1, \"stateMachine\": {\"states\": [" +
                states + "]}}";
        }
        const std::string description = R"({"name": "Layers", "parameters": [{"name": "Go", "type": "trigger"}], "layers": [)" + layers + "]}";
        controller = CompileWithClips("layers.json", description, kPlayableStates, clips);
        controller->PostLoad(0);
        graph = PlayableGraph::Create("Bench");
        for (AnimatorControllerPlayable** playable : {&idle, &fading, &bare})
        {
            *playable = graph->CreatePlayable<AnimatorControllerPlayable>();
            (*playable)->SetAnimatorController(controller);
        }
        trigger = CRC32OfText("Go");
        fading->SetTrigger(trigger);
        fading->UpdateStateMachines(kPlayableStep);
    }
    ~PlayableFixture()
    {
        GetDirectorManager().DestroyAllGraphs();
        DestroySingleObject(controller);
        for (AnimationClip* clip : clips)
            DestroySingleObject(clip);
    }
};

PlayableFixture& Playables()
{
    static PlayableFixture* s_Fixture = new PlayableFixture();
    return *s_Fixture;
}

void BM_UpdateStateMachines_Idle(benchmark::State& state)
{
    AnimatorControllerPlayable& playable = *Playables().idle;
    for (auto _ : state)
        playable.UpdateStateMachines(kPlayableStep);
}
BENCHMARK(BM_UpdateStateMachines_Idle);

void BM_UpdateStateMachines_Transition(benchmark::State& state)
{
    AnimatorControllerPlayable& playable = *Playables().fading;
    if (!playable.IsInTransition(0))
        state.SkipWithError("not in transition");
    for (auto _ : state)
        playable.UpdateStateMachines(kPlayableStep);
}
BENCHMARK(BM_UpdateStateMachines_Transition);

// The anchor: the state machine frame alone over the same records, the inputs made once.
void BM_EvaluateStateMachine_Bare(benchmark::State& state)
{
    AnimatorControllerPlayable& playable = *Playables().bare;
    const AnimatorControllerPlayable::Memory& records = playable.GetMemory();
    const sorvel::ControllerConstant& constant = *records.m_ControllerConstant;
    std::vector<sorvel::StateMachineInput> inputs;
    for (uint32_t s = 0; s < constant.m_StateMachineCount; ++s)
    {
        sorvel::StateMachineInput input = {};
        input.m_DeltaTime = kPlayableStep;
        input.m_SpeedScale = 1.0f;
        input.m_Values = records.m_ControllerMemory->m_Values.Get();
        input.m_MotionSetWeights = records.m_ControllerWorkspace->m_MotionSetWeights;
        input.m_GotoState = &records.m_ControllerInput->m_GotoStateInfos[s];
        input.m_FirstEval = 1;
        input.m_BehaviourSender = &playable;
        input.m_LayerIndex = int32_t(s);
        inputs.push_back(input);
    }
    for (auto _ : state)
        for (uint32_t s = 0; s < constant.m_StateMachineCount; ++s)
            sorvel::EvaluateStateMachine(*constant.m_StateMachineArray[s], inputs[s], *records.m_ControllerWorkspace->m_StateMachineOutputs[s],
                *records.m_ControllerMemory->m_StateMachineMemory[s], *records.m_ControllerWorkspace->m_StateMachineWorkspaces[s]);
}
BENCHMARK(BM_EvaluateStateMachine_Bare);

void BM_SetTrigger_Kestu(benchmark::State& state)
{
    AnimatorControllerPlayable& playable = *Playables().idle;
    const uint32_t trigger = Playables().trigger;
    for (auto _ : state)
        benchmark::DoNotOptimize(playable.SetTrigger(trigger));
    playable.ResetTrigger(trigger);
}
BENCHMARK(BM_SetTrigger_Kestu);

// The anchor: the write into the bool array, its slot known.
void BM_SetTrigger_DirectWrite(benchmark::State& state)
{
    sorvel::ValueArray& values = *Playables().idle->GetMemory().m_ControllerMemory->m_Values;
    bool* slot = &values.m_BoolValues[0];
    for (auto _ : state)
    {
        *slot = true;
        benchmark::ClobberMemory();
    }
    *slot = false;
}
BENCHMARK(BM_SetTrigger_DirectWrite);

// The private tree of 4 layers built again (with the records bound again), the old tree's
// destruction applied outside the timing.
void BM_BuildGraph_FourLayers(benchmark::State& state)
{
    AnimatorControllerPlayable& playable = *Playables().bare;
    for (auto _ : state)
    {
        playable.RebuildGraph();
        state.PauseTiming();
        Playables().graph->DestroyPendingPlayables();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildGraph_FourLayers);

// Its anchor: the controller's run-time records alone made and given back.
void BM_BuildGraph_RecordsOnly(benchmark::State& state)
{
    const sorvel::ControllerConstant& constant = *Playables().controller->GetControllerConstant();
    sorvel::memory::HeapAllocator heap(MemLabelIdentifier::Animation);
    for (auto _ : state)
    {
        sorvel::ControllerMemory* memory = sorvel::CreateControllerMemory(constant, heap);
        sorvel::ControllerWorkspace* workspace = sorvel::CreateControllerWorkspace(constant, heap);
        sorvel::ControllerInput* input = sorvel::CreateControllerInput(constant, heap);
        benchmark::DoNotOptimize(memory);
        sorvel::DestroyControllerInput(input, heap);
        sorvel::DestroyControllerWorkspace(workspace, heap);
        sorvel::DestroyControllerMemory(memory, heap);
    }
}
BENCHMARK(BM_BuildGraph_RecordsOnly);
} // namespace

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    RegisterAllClasses();
    GetTypeRegistry().InitializeAllTypes();
    std::printf("Controller of %d states and %d transitions: %zu layout bytes, %zu description bytes, %zu allocations for its memory\n", kStates,
        3 * kStates, Data().bytes.size(), Data().description.size(), Data().memoryAllocations);
    Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_ReadController_Kestu", "BM_ReadController_RapidJson");
        reporter.PrintRatio("BM_ReadController_Kestu", "BM_ReadController_Memcpy");
        reporter.PrintRatio("BM_ControllerMemory_Kestu", "BM_ControllerMemory_Malloc");
        reporter.PrintLabelledRatio("Validation's share of the read", "BM_Validate_Kestu", "BM_ReadController_Kestu");
        reporter.PrintRatio("BM_LoadClipController_Kestu", "BM_LoadClipController_RapidJson");
        reporter.PrintRatio("BM_StringFromID_Kestu", "BM_StringFromID_UnorderedMap");
        reporter.PrintRatio("BM_OverrideClips_Cold", "BM_OverrideClips_Warm");
        reporter.PrintRatio("BM_UpdateStateMachines_Idle", "BM_EvaluateStateMachine_Bare");
        reporter.PrintRatio("BM_UpdateStateMachines_Transition", "BM_EvaluateStateMachine_Bare");
        reporter.PrintRatio("BM_SetTrigger_Kestu", "BM_SetTrigger_DirectWrite");
        reporter.PrintRatio("BM_BuildGraph_FourLayers", "BM_BuildGraph_RecordsOnly");
    });
    Clips().Destroy();
    delete &Playables();
    DestroySingleObject(Data().reader);
    DestroySingleObject(Data().compiled);
    return Kestu::Bench::FinishBenchmarks();
}
