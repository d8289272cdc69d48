// Animator bindings against named anchors in the same run. Build: BuildGenericBindingsForHierarchy
// for a 200-transform hierarchy with 300 transform bindings against building a std::unordered_map
// from path hash to transform for the same hierarchy. Write: WriteFloatBindings of 1,000 float
// bindings whose values did not change (heap allocations counted) against a plain loop of 1,000
// float compares. Poses: SkeletonPoseLocalToGlobal of 100 nodes against a scalar reference
// composition. One line per case prints the engine's time as a ratio of its anchor's.
#include <string>
#include <unordered_map>
#include <vector>
#include "Benchmarks/Common/AllocationCounter.h"
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/CAllocator.h"
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AnimatorWriteBack.h"
#include "Runtime/Animation/CurveBindings.h"
#include "Runtime/Animation/Sorvel/ControllerMemory.h"
#include "Runtime/Animation/Sorvel/Memory.h"
#include "Runtime/Animation/Sorvel/Skeleton.h"
#include "Runtime/Animation/Sorvel/ValueArrayOperations.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CRC32.h"

using Kestu::Bench::g_Allocations;
using Kestu::Bench::g_CountAllocations;

namespace
{
constexpr int kTransforms = 200;
constexpr int kTransformBindings = 300;

// 200 transforms: a root with 20 children of 9 descendants in chains; 300 bindings on them.
struct HierarchyFixture
{
    HierarchyFixture() : allocator(MemLabelIdentifier::Animation)
    {
        static const char* const kTransform[] = {"Transform", nullptr};
        root = CreateGameObjectWithComponents("Root", kTransform);
        std::vector<std::string> paths;
        for (int branch = 0; branch < 20; ++branch)
        {
            Transform* parent = root->QueryComponent<Transform>();
            std::string path;
            for (int depth = 0; depth < 10 && paths.size() < kTransforms - 1; ++depth)
            {
                const std::string name = "Node" + std::to_string(branch) + "_" + std::to_string(depth);
                GameObject* go = CreateGameObjectWithComponents(name.c_str(), kTransform);
                go->QueryComponent<Transform>()->SetParent(parent);
                parent = go->QueryComponent<Transform>();
                path = path.empty() ? name : path + "/" + name;
                paths.push_back(path);
            }
        }
        const uint32_t attributes[3] = {kBindTransformPosition, kBindTransformRotation, kBindTransformScale};
        for (int i = 0; i < kTransformBindings; ++i)
            bindings.push_back(TransformBinding{CRC32OfText(paths[i % paths.size()].c_str()), attributes[i % 3]});
        constant = sorvel::CreateValueArrayConstant(sorvel::kUnsetValueType, kTransformBindings, allocator);
        uint32_t ordinals[3] = {};
        const uint32_t kinds[3] = {sorvel::kPositionValueType, sorvel::kQuaternionValueType, sorvel::kScaleValueType};
        for (int i = 0; i < kTransformBindings; ++i)
            constant->m_ValueArray[i] = sorvel::ValueConstant{bindings[i].path, kinds[i % 3], ordinals[i % 3]++};
        table.m_ValuesConstant = constant;
        set.animatedTransformCount = kTransformBindings;
        set.transformBindingCount = kTransformBindings;
        set.transformBindings = bindings.data();
        set.motionSet = &table;
    }
    ~HierarchyFixture()
    {
        DestroyObjectHighLevel(root);
        sorvel::DestroyValueArrayConstant(constant, allocator);
    }
    sorvel::memory::HeapAllocator allocator;
    GameObject* root;
    std::vector<TransformBinding> bindings;
    sorvel::ValueArrayConstant* constant;
    sorvel::MotionSetTable table{};
    AnimationSetBindings set{};
};

void CollectPaths(Transform& transform, uint32_t state, Kestu::Bench::CUnorderedMap<uint32_t, Transform*>& map)
{
    map.emplace(CRC32End(state), &transform);
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        CollectPaths(transform.GetChild(i), AppendPathHash(state, transform.GetChild(i).GetName()), map);
}

void BM_Build_GenericBindingsForHierarchy(benchmark::State& state)
{
    HierarchyFixture fixture;
    Transform& root = *fixture.root->QueryComponent<Transform>();
    for (auto _ : state)
    {
        AnimatorGenericBindings* bindings = BuildGenericBindingsForHierarchy(fixture.set, root, nullptr, false, fixture.allocator);
        benchmark::DoNotOptimize(bindings);
        DestroyGenericBindings(bindings, fixture.allocator);
    }
}

void BM_Build_UnorderedMapOfPaths(benchmark::State& state)
{
    HierarchyFixture fixture;
    Transform& root = *fixture.root->QueryComponent<Transform>();
    for (auto _ : state)
    {
        Kestu::Bench::CUnorderedMap<uint32_t, Transform*> map;
        CollectPaths(root, CRC32Begin(), map);
        benchmark::DoNotOptimize(map);
    }
}

constexpr int kFloatBindings = 1000;

struct FloatFixture
{
    FloatFixture() : allocator(MemLabelIdentifier::Animation), fields(kFloatBindings, 0.5f), targets(kFloatBindings)
    {
        static const char* const kTransform[] = {"Transform", nullptr};
        owner = CreateGameObjectWithComponents("Owner", kTransform);
        constant = sorvel::CreateValueArrayConstant(sorvel::kFloatValueType, kFloatBindings, allocator);
        for (uint32_t i = 0; i < kFloatBindings; ++i)
        {
            constant->m_ValueArray[i].m_Index = i;
            targets[i].bindType = kBindFloat;
            targets[i].valueAddress = &fields[i];
            targets[i].targetObject = owner;
        }
        values = sorvel::CreateValueArray(*constant, allocator);
        for (uint32_t i = 0; i < kFloatBindings; ++i)
            values->m_FloatValues[i] = 0.5f;
        bindings = AnimatorGenericBindings{};
        bindings.floatBindingCount = kFloatBindings;
        bindings.floatCurves = targets.data();
    }
    ~FloatFixture()
    {
        sorvel::DestroyValueArray(values, allocator);
        sorvel::DestroyValueArrayConstant(constant, allocator);
        DestroyObjectHighLevel(owner);
    }
    sorvel::memory::HeapAllocator allocator;
    GameObject* owner;
    std::vector<float> fields;
    std::vector<CurveTarget> targets;
    sorvel::ValueArrayConstant* constant;
    sorvel::ValueArray* values;
    AnimatorGenericBindings bindings;
};

void BM_Write_FloatBindingsUnchanged(benchmark::State& state)
{
    FloatFixture fixture;
    g_Allocations = 0;
    g_CountAllocations = true;
    for (auto _ : state)
        WriteFloatBindings(fixture.bindings, *fixture.values);
    g_CountAllocations = false;
    state.counters["heap_allocs"] = double(g_Allocations.load());
}

void BM_Write_PlainFloatCompares(benchmark::State& state)
{
    FloatFixture fixture;
    for (auto _ : state)
    {
        int changed = 0;
        for (int i = 0; i < kFloatBindings; ++i)
        {
            float* field = static_cast<float*>(fixture.targets[i].valueAddress);
            benchmark::DoNotOptimize(field);
            changed += *field != fixture.values->m_FloatValues[i] ? 1 : 0;
        }
        benchmark::DoNotOptimize(changed);
    }
}

constexpr uint32_t kNodes = 100;

struct PoseFixture
{
    PoseFixture() : allocator(MemLabelIdentifier::Animation)
    {
        std::vector<int32_t> parents(kNodes);
        std::vector<uint32_t> ids(kNodes);
        for (uint32_t i = 0; i < kNodes; ++i)
        {
            parents[i] = i == 0 ? -1 : int32_t((i - 1) / 3);
            ids[i] = i;
        }
        skeleton = sorvel::CreateSkeleton(kNodes, parents.data(), ids.data(), allocator);
        local = sorvel::CreateSkeletonPose(skeleton, allocator);
        global = sorvel::CreateSkeletonPose(skeleton, allocator);
        for (uint32_t i = 0; i < kNodes; ++i)
        {
            local->m_X[i].t = sorvel::MakeFloat3(0.1f * float(i), 1.0f, 0.0f);
            local->m_X[i].q = sorvel::MakeFloat4(0.0f, 0.0998334f, 0.0f, 0.9950042f);
            local->m_X[i].s = sorvel::MakeFloat3(1.0f, 1.01f, 0.99f);
        }
    }
    ~PoseFixture()
    {
        sorvel::DestroySkeletonPose(global, allocator);
        sorvel::DestroySkeletonPose(local, allocator);
        sorvel::DestroySkeleton(skeleton, allocator);
    }
    sorvel::memory::HeapAllocator allocator;
    sorvel::Skeleton* skeleton;
    sorvel::SkeletonPose* local;
    sorvel::SkeletonPose* global;
};

void BM_Pose_SkeletonPoseLocalToGlobal(benchmark::State& state)
{
    PoseFixture fixture;
    for (auto _ : state)
    {
        sorvel::SkeletonPoseLocalToGlobal(*fixture.skeleton, *fixture.local, *fixture.global);
        benchmark::ClobberMemory();
    }
}

// The same composition with scalar arithmetic.
void ScalarCompose(const sorvel::xform& p, const sorvel::xform& c, sorvel::xform& out)
{
    const float vx = c.t.x * p.s.x, vy = c.t.y * p.s.y, vz = c.t.z * p.s.z;
    const float qx = p.q.x, qy = p.q.y, qz = p.q.z, qw = p.q.w;
    // v + 2w(u x v) + 2u x (u x v)
    const float tx = 2.0f * (qy * vz - qz * vy), ty = 2.0f * (qz * vx - qx * vz), tz = 2.0f * (qx * vy - qy * vx);
    out.t.x = p.t.x + vx + qw * tx + (qy * tz - qz * ty);
    out.t.y = p.t.y + vy + qw * ty + (qz * tx - qx * tz);
    out.t.z = p.t.z + vz + qw * tz + (qx * ty - qy * tx);
    out.t.w = 0.0f;
    const float bx = c.q.x, by = c.q.y, bz = c.q.z, bw = c.q.w;
    out.q.x = qw * bx + qx * bw + qy * bz - qz * by;
    out.q.y = qw * by - qx * bz + qy * bw + qz * bx;
    out.q.z = qw * bz + qx * by - qy * bx + qz * bw;
    out.q.w = qw * bw - qx * bx - qy * by - qz * bz;
    out.s.x = p.s.x * c.s.x, out.s.y = p.s.y * c.s.y, out.s.z = p.s.z * c.s.z, out.s.w = p.s.w * c.s.w;
}

void BM_Pose_ScalarReference(benchmark::State& state)
{
    PoseFixture fixture;
    for (auto _ : state)
    {
        fixture.global->m_X[0] = fixture.local->m_X[0];
        for (uint32_t i = 1; i < kNodes; ++i)
            ScalarCompose(fixture.global->m_X[fixture.skeleton->m_Node[i].m_ParentId], fixture.local->m_X[i], fixture.global->m_X[i]);
        benchmark::ClobberMemory();
    }
}
} // namespace

// The build's classes and a world of game objects with an active scene.
const TestModules kAnimBindingsBenchModules = {.gameObjects = true, .activeScene = true};

BENCHMARK(BM_Build_GenericBindingsForHierarchy);
BENCHMARK(BM_Build_UnorderedMapOfPaths);
BENCHMARK(BM_Write_FloatBindingsUnchanged);
BENCHMARK(BM_Write_PlainFloatCompares);
BENCHMARK(BM_Pose_SkeletonPoseLocalToGlobal);
BENCHMARK(BM_Pose_ScalarReference);

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    RegisterAllClasses();
    SetUpTestModules(kAnimBindingsBenchModules);
    Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_Build_GenericBindingsForHierarchy", "BM_Build_UnorderedMapOfPaths");
        reporter.PrintRatio("BM_Write_FloatBindingsUnchanged", "BM_Write_PlainFloatCompares");
        reporter.PrintRatio("BM_Pose_SkeletonPoseLocalToGlobal", "BM_Pose_ScalarReference");
    });
    return Kestu::Bench::FinishBenchmarks();
}
