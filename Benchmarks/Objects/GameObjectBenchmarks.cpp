// Game objects and names against their plain forms, in one run:
// - GameObject::SendMessageAny over 8 and 32 components (a bit test per component, then the
//   handler) against a loop that calls the handler of every component directly;
// - activation of a 1000-node hierarchy (deactivate and activate the root: two passes, the
//   second waking every component through the post-load queue) against a recursive walk of a
//   plain tree that calls a virtual function per component;
// - GameObject::QueryComponentByType (type-range test) against std::find_if over a vector of
//   (class ID, pointer) pairs;
// - ConstantString::assign of a common name and of a heap name against std::string.
// The executable's main prints the ratios (engine time / anchor time, above 1: slower).
#include <benchmark/benchmark.h>
#include "Benchmarks/Common/CAllocator.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/ConstantString.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/PostLoadQueue.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Transform/Transform.h"

namespace
{
class BenchComponent : public Kestu::Component
{
    REGISTER_CLASS(BenchComponent, Kestu::Component);

public:
    BenchComponent(MemLabelId label, ObjectCreationMode mode) : Kestu::Component(label, mode) {}
    void PostLoad(int32_t mode) override { woken += mode == kPostLoadModeActivated ? 1 : 0; }
    void Deactivate(int32_t) override { ++deactivated; }
    int received = 0;
    int woken = 0;
    int deactivated = 0;
};

// Eight classes, so that a query walks past other classes before it finds its own.
template<int N>
class BenchKind : public Kestu::Component
{
    REGISTER_CLASS(BenchKind, Kestu::Component);

public:
    BenchKind(MemLabelId label, ObjectCreationMode mode) : Kestu::Component(label, mode) {}
};

IMPLEMENT_REGISTER_CLASS(BenchComponent, 900201)
#define KESTU_BENCH_KIND(N)                         \
    template<> TypeRecord BenchKind<N>::s_TypeRecord{}; \
    template<> void BenchKind<N>::RegisterClass(const char* module) \
    {                                               \
        RegisterClassType<BenchKind<N>>("BenchKind" #N, "", module, 900210 + N, TypeRegistrationOptions{}); \
    }
KESTU_BENCH_KIND(0)
KESTU_BENCH_KIND(1)
KESTU_BENCH_KIND(2)
KESTU_BENCH_KIND(3)
KESTU_BENCH_KIND(4)
KESTU_BENCH_KIND(5)
KESTU_BENCH_KIND(6)
KESTU_BENCH_KIND(7)
#undef KESTU_BENCH_KIND

void __attribute__((noinline)) OnMessage(Object* receiver, int32_t, MessageData*)
{
    ++static_cast<BenchComponent*>(receiver)->received;
}

const TestModules kGameObjectBenchModules = {
    .modules = {"Transform"},
    .classes = {
        DeclareClass<BenchComponent>("BenchComponent"),
        DeclareClass<BenchKind<0>>("BenchKind0"),
        DeclareClass<BenchKind<1>>("BenchKind1"),
        DeclareClass<BenchKind<2>>("BenchKind2"),
        DeclareClass<BenchKind<3>>("BenchKind3"),
        DeclareClass<BenchKind<4>>("BenchKind4"),
        DeclareClass<BenchKind<5>>("BenchKind5"),
        DeclareClass<BenchKind<6>>("BenchKind6"),
        DeclareClass<BenchKind<7>>("BenchKind7"),
    },
};

// Registers the classes, then numbers them and resolves the handler at the start of each
// benchmark of this file (other files of the executable number the types too); no object may
// be alive meanwhile. Transforms get no handlers: the executable runs no job system, which their
// handlers wait on.
void Prepare()
{
    SetUpTestModules(kGameObjectBenchModules);
    GetTypeRegistry().InitializeAllTypes();
    GameObject::InitializeClass();
    RegisterPostLoadOrder();
    MessageHandler& handler = GetMessageHandler();
    handler.Initialize(TypeOf<Object>());
    handler.RegisterMessageCallback(TypeOf<BenchComponent>(), kOnTransformParentChanged, &OnMessage, nullptr);
    handler.ResolveCallbacks();
}

GameObject* MakeGameObject()
{
    GameObject* gameObject = ProduceObject<GameObject>();
    gameObject->Reset();
    AddComponent(*gameObject, TypeOf<Transform>());
    return gameObject;
}

void BM_SendMessageAny_Kestu(benchmark::State& state)
{
    Prepare();
    GameObject* gameObject = MakeGameObject();
    for (int64_t i = 0; i < state.range(0); ++i)
        AddSingleComponent(*gameObject, TypeOf<BenchComponent>(), nullptr, nullptr, nullptr);
    gameObject->Activate();
    MessageData data;
    for (auto _ : state)
    {
        gameObject->SendMessageAny(kOnTransformParentChanged, &data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    DestroyObjectHighLevel(gameObject);
}

// The anchor: every component's handler called directly.
void BM_SendMessageAny_DirectLoop(benchmark::State& state)
{
    Prepare();
    std::vector<BenchComponent*> components;
    for (int64_t i = 0; i < state.range(0); ++i)
        components.push_back(ProduceObject<BenchComponent>());
    MessageData data;
    void (*volatile handler)(Object*, int32_t, MessageData*) = &OnMessage;
    for (auto _ : state)
    {
        for (BenchComponent* component : components)
            handler(component, kOnTransformParentChanged.messageIndex, &data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    for (BenchComponent* component : components)
        DestroySingleObject(component);
}

// A tree of `count` nodes in which every node has up to four children, breadth first.
constexpr int kHierarchySize = 1000;
constexpr int kChildrenPerNode = 4;

void BM_Activation_Kestu(benchmark::State& state)
{
    Prepare();
    std::vector<GameObject*> nodes;
    for (int i = 0; i < kHierarchySize; ++i)
    {
        GameObject* node = MakeGameObject();
        AddComponent(*node, TypeOf<BenchComponent>());
        node->SetSelfActive(true);
        if (i > 0)
            node->QueryTransform()->SetParent(nodes[(i - 1) / kChildrenPerNode]->QueryTransform());
        nodes.push_back(node);
    }
    GameObject* root = nodes[0];
    for (auto _ : state)
    {
        root->Deactivate(kNormalDeactivate);
        root->Activate();
    }
    state.SetItemsProcessed(state.iterations() * kHierarchySize * 2);
    DestroyObjectHighLevel(root);
}

// The anchor: a plain tree walked recursively, one virtual call per component each way.
struct PlainComponent
{
    virtual ~PlainComponent() {}
    virtual void Activate() { ++woken; }
    virtual void Deactivate() { ++deactivated; }
    int woken = 0;
    int deactivated = 0;
};

struct PlainNode
{
    std::vector<std::unique_ptr<PlainComponent>> components;
    std::vector<PlainNode*> children;
    bool active = true;
};

void __attribute__((noinline)) SetActiveRecursively(PlainNode& node, bool active)
{
    for (PlainNode* child : node.children)
        SetActiveRecursively(*child, active);
    node.active = active;
    for (const std::unique_ptr<PlainComponent>& component : node.components)
    {
        if (active)
            component->Activate();
        else
            component->Deactivate();
    }
}

void BM_Activation_PlainTree(benchmark::State& state)
{
    std::vector<std::unique_ptr<PlainNode>> nodes;
    for (int i = 0; i < kHierarchySize; ++i)
    {
        nodes.push_back(std::make_unique<PlainNode>());
        nodes.back()->components.push_back(std::make_unique<PlainComponent>()); // the transform
        nodes.back()->components.push_back(std::make_unique<PlainComponent>());
        if (i > 0)
            nodes[(i - 1) / kChildrenPerNode]->children.push_back(nodes.back().get());
    }
    for (auto _ : state)
    {
        SetActiveRecursively(*nodes[0], false);
        SetActiveRecursively(*nodes[0], true);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kHierarchySize * 2);
}

template<int N>
void AddKind(GameObject& gameObject)
{
    AddComponent(gameObject, TypeOf<BenchKind<N>>());
}

void BM_QueryComponentByType_Kestu(benchmark::State& state)
{
    Prepare();
    GameObject* gameObject = MakeGameObject();
    AddKind<0>(*gameObject);
    AddKind<1>(*gameObject);
    AddKind<2>(*gameObject);
    AddKind<3>(*gameObject);
    AddKind<4>(*gameObject);
    AddKind<5>(*gameObject);
    AddKind<6>(*gameObject);
    AddKind<7>(*gameObject);
    const TypeRecord* wanted = TypeOf<BenchKind<7>>();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(wanted);
        benchmark::DoNotOptimize(gameObject->QueryComponentByType(wanted));
    }
    DestroyObjectHighLevel(gameObject);
}

void BM_QueryComponentByType_VectorFind(benchmark::State& state)
{
    std::vector<std::pair<int, void*>> components;
    static int storage[9];
    for (int i = 0; i < 9; ++i)
        components.emplace_back(i == 0 ? 4 : 900210 + i - 1, &storage[i]);
    int wanted = 900217;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(wanted);
        auto it = std::find_if(components.begin(), components.end(), [wanted](const std::pair<int, void*>& entry) { return entry.first == wanted; });
        benchmark::DoNotOptimize(it);
    }
}

const char kCommonName[] = "Transform";
const char kHeapName[] = "Main Camera Rig Controller";

void BM_ConstantStringAssign(benchmark::State& state)
{
    const char* text = state.range(0) != 0 ? kHeapName : kCommonName;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(text);
        ConstantString name;
        name.assign(text, MemLabelIdentifier::String);
        benchmark::DoNotOptimize(name.c_str());
    }
}

void BM_StdStringAssign(benchmark::State& state)
{
    const char* text = state.range(0) != 0 ? kHeapName : kCommonName;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(text);
        Kestu::Bench::CString name;
        name.assign(text);
        benchmark::DoNotOptimize(name.c_str());
    }
}

BENCHMARK(BM_SendMessageAny_Kestu)->Arg(8)->Arg(32);
BENCHMARK(BM_SendMessageAny_DirectLoop)->Arg(8)->Arg(32);
BENCHMARK(BM_Activation_Kestu);
BENCHMARK(BM_Activation_PlainTree);
BENCHMARK(BM_QueryComponentByType_Kestu);
BENCHMARK(BM_QueryComponentByType_VectorFind);
BENCHMARK(BM_ConstantStringAssign)->Arg(0)->Arg(1);
BENCHMARK(BM_StdStringAssign)->Arg(0)->Arg(1);
}
