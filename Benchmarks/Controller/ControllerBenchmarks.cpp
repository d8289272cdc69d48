// The controller asset's hot paths against named anchors in the same run. A description of 200
// states in one layer, three transitions each (600), a 1D blend tree per state and six
// parameters, compiled by the content builder's controller compiler, is:
//   - read from its layout form into the same AnimatorController each time (the stored size
//     reserving one block, the constant validated), against a raw RapidJSON parse of the
//     description (the text a build reads) and a memcpy of the layout bytes;
//   - given its run-time memory and input (CreateControllerMemory, CreateControllerInput and
//     their destroys) from the engine heap, against the same number of malloc/free pairs;
//   - validated alone, as a share of the read.
// After the run one line per case prints the engine's time as a ratio of each anchor's.
#include <rapidjson/document.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Sorvel/ControllerMemory.h"
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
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
    });
    DestroySingleObject(Data().reader);
    DestroySingleObject(Data().compiled);
    return Kestu::Bench::FinishBenchmarks();
}
