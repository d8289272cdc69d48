// Instantiation and the raw array read it relies on.
//   CloneHierarchy: CloneObject of a root with 9 children of 10 children each (100 game objects),
//   each with a Transform and three components holding a value, a reference into the hierarchy
//   and a list of references. Anchors: building the same hierarchy directly (produce, add the
//   components, parent, set the values); and a hand-written copy of the same data held as plain
//   records on glibc malloc (name, position, parent and children, three parts with their value,
//   direction, target and links, references into the copy remapped by node index). The copy
//   serializes and deserializes every component, so its cost is expected to be dominated by the
//   two stream passes.
//   LayoutReadVector3fArray: the layout reader over 100,000 Vector3f (count, then 1.2 MB).
//   Anchor: memcpy of the same bytes into an array of the same size.
// At exit one line per case prints the engine's time as a ratio of the anchor's.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Transform/Transform.h"

namespace clonebench
{
class Part : public Kestu::Component
{
    REGISTER_CLASS(Part, Kestu::Component);
    DECLARE_OBJECT_SERIALIZE()

public:
    Part(MemLabelId label, ObjectCreationMode mode) : Kestu::Component(label, mode), m_Links(label) {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Kestu::Component::Transfer(transfer);
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_Direction, "m_Direction");
        transfer.Transfer(m_Target, "m_Target");
        transfer.Transfer(m_Links, "m_Links");
    }

    float m_Value = 0.0f;
    Vector3f m_Direction;
    PPtr<Object> m_Target;
    dynamic_array<PPtr<Object>> m_Links;
};
} // namespace clonebench

IMPLEMENT_REGISTER_CLASS_WITH_NAMESPACE(clonebench, Part, 990701)
IMPLEMENT_OBJECT_SERIALIZE(clonebench::Part)

using clonebench::Part;

namespace
{
constexpr int kChildren = 9;
constexpr int kGrandchildren = 10;
constexpr int kPartsPerGameObject = 3;
constexpr size_t kVectorCount = 100000;

const TestModules kCloneBenchModules = {
    .modules = {"Transform"},
    .classes = {DeclareClass<Part>("Part")},
    .gameObjects = true,
    .activeScene = true,
};

// One game object of the hierarchy: a Transform and three parts pointing at the root.
GameObject* MakeGameObject(Transform* parent, GameObject* root, int index)
{
    GameObject* gameObject = ProduceObject<GameObject>();
    gameObject->Reset();
    gameObject->SetName("Node");
    AddComponent(*gameObject, TypeOf<Transform>());
    for (int i = 0; i < kPartsPerGameObject; ++i)
    {
        Part* part = static_cast<Part*>(AddSingleComponent(*gameObject, TypeOf<Part>(), nullptr, nullptr, nullptr));
        part->m_Value = float(index * kPartsPerGameObject + i);
        part->m_Direction = Vector3f(1, 0, 0);
        const int32_t target = root != nullptr ? root->GetInstanceID() : gameObject->GetInstanceID();
        part->m_Target = PPtr<Object>(target);
        part->m_Links.push_back(PPtr<Object>(target));
        part->m_Links.push_back(PPtr<Object>(gameObject->GetInstanceID()));
    }
    Transform& transform = *gameObject->QueryTransform();
    if (parent != nullptr)
        transform.SetParent(parent);
    transform.SetLocalPosition(Vector3f(float(index), 0, 0));
    gameObject->Activate();
    return gameObject;
}

GameObject* BuildHierarchy()
{
    int index = 0;
    GameObject* root = MakeGameObject(nullptr, nullptr, index++);
    for (int c = 0; c < kChildren; ++c)
    {
        GameObject* child = MakeGameObject(root->QueryTransform(), root, index++);
        for (int g = 0; g < kGrandchildren; ++g)
            MakeGameObject(child->QueryTransform(), root, index++);
    }
    return root;
}

void BM_Kestu_CloneHierarchy(benchmark::State& state)
{
    GameObject* source = BuildHierarchy();
    for (auto _ : state)
    {
        Object* copy = CloneObject(*source);
        benchmark::DoNotOptimize(copy);
        state.PauseTiming();
        DestroyObjectHighLevel(copy);
        state.ResumeTiming();
    }
    DestroyObjectHighLevel(source);
    state.SetItemsProcessed(int64_t(state.iterations()) * (1 + kChildren * (1 + kGrandchildren)));
}

void BM_Direct_BuildHierarchy(benchmark::State& state)
{
    for (auto _ : state)
    {
        GameObject* root = BuildHierarchy();
        benchmark::DoNotOptimize(root);
        state.PauseTiming();
        DestroyObjectHighLevel(root);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * (1 + kChildren * (1 + kGrandchildren)));
}

// The same hierarchy as plain records. Every block comes from glibc malloc, so that the anchor
// does not run on the engine's allocator.
struct PlainCloneNode;

struct PlainClonePart
{
    float value;
    Vector3f direction;
    PlainCloneNode* target;
    PlainCloneNode** links;
    uint32_t linkCount;
};

struct PlainCloneNode
{
    uint32_t index; // position in the walk order: the remap key of references into the copy
    char* name;
    Vector3f position;
    PlainCloneNode* parent;
    PlainCloneNode** children;
    uint32_t childCount;
    PlainClonePart* parts[kPartsPerGameObject];
};

template<typename T>
T* PlainCloneAllocate(size_t count = 1)
{
    return static_cast<T*>(malloc(sizeof(T) * (count == 0 ? 1 : count)));
}

char* PlainCloneString(const char* text)
{
    const size_t length = strlen(text) + 1;
    char* copy = PlainCloneAllocate<char>(length);
    memcpy(copy, text, length);
    return copy;
}

PlainCloneNode* PlainCloneMakeNode(PlainCloneNode* parent, PlainCloneNode* root, uint32_t index, uint32_t childCount)
{
    PlainCloneNode* node = new (PlainCloneAllocate<PlainCloneNode>()) PlainCloneNode{index, PlainCloneString("Node"), Vector3f(float(index), 0, 0), parent, PlainCloneAllocate<PlainCloneNode*>(childCount), 0, {}};
    for (int i = 0; i < kPartsPerGameObject; ++i)
    {
        PlainCloneNode* target = root != nullptr ? root : node;
        PlainCloneNode** links = PlainCloneAllocate<PlainCloneNode*>(2);
        links[0] = target;
        links[1] = node;
        node->parts[i] = new (PlainCloneAllocate<PlainClonePart>()) PlainClonePart{float(index * kPartsPerGameObject + i), Vector3f(1, 0, 0), target, links, 2};
    }
    if (parent != nullptr)
        parent->children[parent->childCount++] = node;
    return node;
}

PlainCloneNode* PlainCloneBuild()
{
    uint32_t index = 0;
    PlainCloneNode* root = PlainCloneMakeNode(nullptr, nullptr, index++, kChildren);
    for (int c = 0; c < kChildren; ++c)
    {
        PlainCloneNode* child = PlainCloneMakeNode(root, root, index++, kGrandchildren);
        for (int g = 0; g < kGrandchildren; ++g)
            PlainCloneMakeNode(child, root, index++, 0);
    }
    return root;
}

// First pass: every node copied, its copy entered at its index. Second pass: references into
// the source remapped to the copies, as the engine's remap table does.
PlainCloneNode* PlainCloneCopyNodes(const PlainCloneNode& source, PlainCloneNode* parent, PlainCloneNode** copies)
{
    PlainCloneNode* node = PlainCloneAllocate<PlainCloneNode>();
    node->index = source.index;
    node->name = PlainCloneString(source.name);
    node->position = source.position;
    node->parent = parent;
    node->children = PlainCloneAllocate<PlainCloneNode*>(source.childCount);
    node->childCount = source.childCount;
    for (int i = 0; i < kPartsPerGameObject; ++i)
    {
        const PlainClonePart& from = *source.parts[i];
        PlainClonePart* part = PlainCloneAllocate<PlainClonePart>();
        *part = from;
        part->links = PlainCloneAllocate<PlainCloneNode*>(from.linkCount);
        memcpy(part->links, from.links, sizeof(PlainCloneNode*) * from.linkCount);
        node->parts[i] = part;
    }
    copies[source.index] = node;
    for (uint32_t i = 0; i < source.childCount; ++i)
        node->children[i] = PlainCloneCopyNodes(*source.children[i], node, copies);
    return node;
}

void PlainCloneRemap(PlainCloneNode& node, PlainCloneNode** copies)
{
    for (PlainClonePart* part : node.parts)
    {
        part->target = copies[part->target->index];
        for (uint32_t i = 0; i < part->linkCount; ++i)
            part->links[i] = copies[part->links[i]->index];
    }
    for (uint32_t i = 0; i < node.childCount; ++i)
        PlainCloneRemap(*node.children[i], copies);
}

void PlainCloneFree(PlainCloneNode* node)
{
    for (uint32_t i = 0; i < node->childCount; ++i)
        PlainCloneFree(node->children[i]);
    for (PlainClonePart* part : node->parts)
    {
        free(part->links);
        free(part);
    }
    free(node->children);
    free(node->name);
    free(node);
}

void BM_PlainRecords_CopyHierarchy(benchmark::State& state)
{
    constexpr int kNodeCount = 1 + kChildren * (1 + kGrandchildren);
    PlainCloneNode* source = PlainCloneBuild();
    for (auto _ : state)
    {
        PlainCloneNode** copies = PlainCloneAllocate<PlainCloneNode*>(kNodeCount);
        PlainCloneNode* copy = PlainCloneCopyNodes(*source, nullptr, copies);
        PlainCloneRemap(*copy, copies);
        free(copies);
        benchmark::DoNotOptimize(copy);
        state.PauseTiming();
        PlainCloneFree(copy);
        state.ResumeTiming();
    }
    PlainCloneFree(source);
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodeCount);
}

// The stored array: a 4-byte count and the elements, in one block.
std::vector<uint8_t> StoredVectors()
{
    std::vector<uint8_t> bytes(4 + kVectorCount * sizeof(Vector3f));
    const int32_t count = int32_t(kVectorCount);
    std::memcpy(bytes.data(), &count, 4);
    for (size_t i = 0; i < kVectorCount; ++i)
    {
        const Vector3f value{static_cast<float>(i), static_cast<float>(i) * 0.5f, -static_cast<float>(i)};
        std::memcpy(bytes.data() + 4 + i * sizeof(Vector3f), &value, sizeof(value));
    }
    return bytes;
}

void BM_Kestu_LayoutReadVector3fArray(benchmark::State& state)
{
    std::vector<uint8_t> bytes = StoredVectors();
    uint8_t* block = bytes.data();
    MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.size());
    dynamic_array<Vector3f> points(MemLabelIdentifier::TempAlloc);
    for (auto _ : state)
    {
        LayoutBinaryReader reader;
        reader.BeginReading(cacher, 0, bytes.size());
        reader.Transfer(points, "points");
        reader.EndReading();
        benchmark::DoNotOptimize(points.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_Memcpy_Vector3fArray(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = StoredVectors();
    std::vector<Vector3f> points(kVectorCount);
    for (auto _ : state)
    {
        int32_t count;
        std::memcpy(&count, bytes.data(), 4);
        std::memcpy(points.data(), bytes.data() + 4, size_t(count) * sizeof(Vector3f));
        benchmark::DoNotOptimize(points.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
} // namespace

BENCHMARK(BM_Kestu_CloneHierarchy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Direct_BuildHierarchy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainRecords_CopyHierarchy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Kestu_LayoutReadVector3fArray)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy_Vector3fArray)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    SetUpTestModules(kCloneBenchModules);
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintLabelledRatio("CloneObject of 100 game objects x 4 components vs building them", "BM_Kestu_CloneHierarchy", "BM_Direct_BuildHierarchy");
        reporter.PrintLabelledRatio("CloneObject of 100 game objects x 4 components vs copying the same plain records", "BM_Kestu_CloneHierarchy", "BM_PlainRecords_CopyHierarchy");
        reporter.PrintLabelledRatio("layout read of 100,000 Vector3f vs memcpy", "BM_Kestu_LayoutReadVector3fArray", "BM_Memcpy_Vector3fArray");
    });
    return Kestu::Bench::FinishBenchmarks();
}
