// The animation constraints, in one run:
// - 1,000 position, rotation and aim records evaluated as the manager schedules them (job count
//   from the worker count, up to 16 jobs) on a job queue of 1, 2 and 8 workers, against the same
//   records evaluated as one job on the calling thread (the ratio is the inverse speed-up);
// - the ordering of 1,000 constraints on a world of game objects (collection, counters,
//   descendants, dependencies, sort and grouping) against the same steps written with
//   std::unordered_map and std::unordered_set keyed by pointer.
// The executable's main prints the ratios (engine time / anchor time, above 1: slower).
#include <benchmark/benchmark.h>
#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/CAllocator.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/Animation/Constraints/ConstraintManager.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/RotationOrder.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformMaths.h"

// A position constraint for the ordering world; listed in the constraint manager while active.
class BenchPositionConstraint : public ConstraintBehaviour
{
    REGISTER_CLASS(BenchPositionConstraint, ConstraintBehaviour);

public:
    BenchPositionConstraint(MemLabelId label, ObjectCreationMode mode) : ConstraintBehaviour(label, mode), m_Node(this) {}
    float GetWeight() const override { return 1.0f; }
    bool IsEvaluationEnabled() const override { return true; }
    bool GetOffsetsAndAxesEnabled() const override { return true; }
    const dynamic_array<ConstraintSource>& GetSources() const override { return sources; }
    int32_t GetEvaluationMode() const override { return 0; }
    void AddToManager() override { GetConstraintManagerPtr()->AddBehaviour(m_Node, 0); }
    void RemoveFromManager() override { BaseBehaviourManager::RemoveBehaviour(m_Node); }

    dynamic_array<ConstraintSource> sources;

private:
    BehaviourListNode m_Node;
};
TypeRecord BenchPositionConstraint::s_TypeRecord;
void BenchPositionConstraint::RegisterClass(const char* module)
{
    RegisterClassType<BenchPositionConstraint>("PositionConstraint", "", module, 990801, TypeRegistrationOptions{});
}

namespace
{
const uint32_t kConstraintCount = 1000;

// --- Evaluation ---

struct EvaluationWorld
{
    TransformHierarchy* sources = nullptr;
    TransformHierarchy* owners = nullptr;
    ConstraintJobData data;
};

EvaluationWorld& Evaluation()
{
    static EvaluationWorld world;
    return world;
}

TransformHierarchy* MakeFlatStorage(uint32_t count)
{
    TransformHierarchy* h = CreateTransformHierarchy(count, MemLabelIdentifier::Transform);
    h->firstFree = -1;
    h->parentIndices[0] = -1;
    h->deepChildCounts[0] = count;
    for (uint32_t i = 1; i < count; ++i)
    {
        h->parentIndices[i] = 0;
        h->deepChildCounts[i] = 1;
    }
    return h;
}

void PrepareEvaluation()
{
    EvaluationWorld& world = Evaluation();
    world.sources = MakeFlatStorage(kConstraintCount + 1);
    world.owners = MakeFlatStorage(kConstraintCount + 1);
    for (uint32_t i = 1; i <= kConstraintCount; ++i)
    {
        const float f = static_cast<float>(i);
        const Quaternionf q = EulerToQuaternion(Vector3f(f * 0.01f, f * 0.02f, 0.0f), kOrderZXY);
        world.sources->localTRS[i] = TransformTRS{math::Set(f, -f, 3.0f, 0.0f), ToFloat4(q), math::Set(1.0f, 2.0f, 1.0f, 0.0f)};
        world.owners->localTRS[i] = TransformTRS{math::Set(0.0f, f, 0.0f, 0.0f), ToFloat4(q), math::Set(1.0f, 1.0f, 1.0f, 0.0f)};
    }
    const int32_t kinds[] = {kConstraintPosition, kConstraintRotation, kConstraintAim};
    for (uint32_t i = 0; i < kConstraintCount; ++i)
    {
        ConstraintJobRecord r;
        r.kind = kinds[i % 3];
        r.weight = 1.0f;
        r.translationAxes = r.rotationAxes = r.scaleAxes = kConstraintAxesAll;
        r.aimVector = Vector4f(0, 0, 1, 0);
        r.upVector = Vector4f(0, 1, 0, 0);
        r.constrained = TransformAccess{world.owners, i + 1};
        for (uint32_t s = 0; s < 2; ++s)
        {
            r.sources.push_back(TransformAccess{world.sources, (i + s * 13) % kConstraintCount + 1});
            r.weights.push_back(1.0f);
            r.translationOffsets.push_back(Vector3f());
            r.rotationOffsets.push_back(Vector3f());
        }
        world.data.records.push_back(r);
    }
    world.data.ResetOutputs();
}

void BM_Evaluate_SingleJob(benchmark::State& state)
{
    ConstraintJobData& data = Evaluation().data;
    BuildJobRanges(data.ranges, kConstraintCount, 1);
    for (auto _ : state)
    {
        EvaluateConstraintsJob(&data, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kConstraintCount);
}
BENCHMARK(BM_Evaluate_SingleJob)->UseRealTime();

// Args: the worker count of the job queue the records are scheduled on.
void BM_Evaluate_Jobs(benchmark::State& state)
{
    const int32_t workers = static_cast<int32_t>(state.range(0));
    if (IsJobQueueCreated() && GetJobQueueWorkerCount() != static_cast<uint32_t>(workers))
        DestroyJobQueue();
    if (!IsJobQueueCreated())
        CreateJobQueue("Job", "Worker", workers);
    ConstraintJobData& data = Evaluation().data;
    JobGroupHandle fence;
    for (auto _ : state)
    {
        const int32_t jobs = ConfigureJobRanges(data.ranges, kConstraintCount, 1);
        ScheduleJobForEach(fence, &EvaluateConstraintsJob, &data, static_cast<uint32_t>(jobs));
        SyncJobGroupHandle(fence);
    }
    state.SetItemsProcessed(state.iterations() * kConstraintCount);
}
BENCHMARK(BM_Evaluate_Jobs)->Arg(1)->Arg(2)->Arg(8)->UseRealTime();

// --- Ordering ---

// 100 roots with 9 children each, every game object carrying one constraint, and 1,000 plain
// source objects: most constraints follow a plain source, every fifth the root of the previous
// group, so dependencies reach a few constraints each, as in a scene.
std::vector<GameObject*>& OrderingWorld()
{
    static std::vector<GameObject*> objects;
    return objects;
}

const TestModules kConstraintBenchModules = {
    .modules = {"Transform"},
    .classes = {
        DeclareClass<ConstraintBehaviour>("ConstraintBehaviour"),
        DeclareClass<BenchPositionConstraint>("PositionConstraint"),
    },
    .gameObjects = true,
};

GameObject* MakeBenchObject(Transform* parent)
{
    GameObject* gameObject = ProduceObject<GameObject>();
    gameObject->Reset();
    AddComponent(*gameObject, TypeOf<Transform>());
    if (parent != nullptr)
        gameObject->QueryTransform()->SetParent(parent);
    gameObject->Activate();
    return gameObject;
}

void PrepareOrdering()
{
    SetUpTestModules(kConstraintBenchModules);
    std::vector<GameObject*>& objects = OrderingWorld();
    std::vector<GameObject*> plain;
    Transform* root = nullptr;
    for (uint32_t i = 0; i < kConstraintCount; ++i)
    {
        objects.push_back(MakeBenchObject(i % 10 == 0 ? nullptr : root));
        if (i % 10 == 0)
            root = objects.back()->QueryTransform();
        plain.push_back(MakeBenchObject(nullptr));
    }
    for (uint32_t i = 0; i < kConstraintCount; ++i)
    {
        BenchPositionConstraint& constraint = *static_cast<BenchPositionConstraint*>(AddComponentNoChecks(*objects[i], TypeOf<BenchPositionConstraint>()));
        GameObject* source = i % 5 == 0 && i >= 10 ? objects[(i / 10 - 1) * 10] : plain[(i * 37 + 11) % kConstraintCount];
        constraint.sources.push_back(ConstraintSource{PPtr<Transform>(source->QueryTransform()), 1.0f});
    }
    GetConstraintManagerPtr()->IntegrateLists();
}

void BM_Order_Engine(benchmark::State& state)
{
    dynamic_array<ConstraintEntry> entries;
    for (auto _ : state)
    {
        CollectAndOrderConstraints(*GetConstraintManagerPtr(), entries);
        dynamic_array<ConstraintGroup> groups(MemLabelIdentifier::TempAlloc);
        GroupConstraints(entries, groups);
        benchmark::DoNotOptimize(groups.size());
    }
}
BENCHMARK(BM_Order_Engine)->UseRealTime();

// The anchor: the same steps over std containers (on malloc).
typedef Kestu::Bench::CUnorderedSet<ConstraintBehaviour*> StdSet;

void StdCollectOn(const GameObject& gameObject, StdSet& set, Kestu::Bench::CVector<ConstraintBehaviour*>* added)
{
    if (!gameObject.IsActive())
        return;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Kestu::Component& component = gameObject.GetComponentAtIndex(i);
        if (!component.GetType()->IsDerivedFrom(TypeOf<ConstraintBehaviour>()))
            continue;
        ConstraintBehaviour* constraint = static_cast<ConstraintBehaviour*>(&component);
        if (!constraint->IsEvaluationEnabled() || constraint->GetSources().empty())
            continue;
        if (set.insert(constraint).second && added != nullptr)
            added->push_back(constraint);
    }
}

void StdCollectBelow(const Transform& transform, StdSet& set)
{
    StdCollectOn(transform.GetGameObject(), set, nullptr);
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        StdCollectBelow(transform.GetChild(i), set);
}

void BM_Order_StdUnorderedMap(benchmark::State& state)
{
    Kestu::Bench::CVector<ConstraintEntry> entries;
    for (auto _ : state)
    {
        entries.clear();
        GetConstraintManagerPtr()->ForEachBehaviour([&entries](Behaviour* behaviour) {
            if (behaviour->GetType()->IsDerivedFrom(TypeOf<ConstraintBehaviour>()))
                entries.push_back(ConstraintEntry{0, static_cast<ConstraintBehaviour*>(behaviour)});
        });
        Kestu::Bench::CUnorderedMap<GameObject*, int32_t> counters;
        for (size_t i = entries.size(); i-- > 0;)
            entries[i].order = ++counters[entries[i].behaviour->GetGameObjectPtr()];
        Kestu::Bench::CVector<int32_t> snapshot(entries.size());
        for (size_t i = 0; i < entries.size(); ++i)
        {
            StdSet set;
            GameObject* own = entries[i].behaviour->GetGameObjectPtr();
            StdCollectBelow(*own->QueryTransform(), set);
            for (ConstraintBehaviour* c : set)
                entries[i].order += c->GetGameObjectPtr() != own ? 1 : 0;
            snapshot[i] = entries[i].order;
        }
        Kestu::Bench::CUnorderedMap<ConstraintBehaviour*, size_t> indices;
        for (size_t i = 0; i < entries.size(); ++i)
            indices.emplace(entries[i].behaviour, i);
        for (size_t i = 0; i < entries.size(); ++i)
        {
            StdSet set;
            Kestu::Bench::CVector<ConstraintBehaviour*> pending;
            const ConstraintBehaviour* current = entries[i].behaviour;
            for (;;)
            {
                for (const ConstraintSource& source : current->GetSources())
                    for (const Transform* t = source.sourceTransform; t != nullptr; t = t->GetParent())
                        StdCollectOn(t->GetGameObject(), set, &pending);
                if (pending.empty())
                    break;
                current = pending.back();
                pending.pop_back();
            }
            for (ConstraintBehaviour* c : set)
            {
                auto found = indices.find(c);
                if (found != indices.end())
                    entries[found->second].order += snapshot[i];
            }
        }
        std::stable_sort(entries.begin(), entries.end(), [](const ConstraintEntry& a, const ConstraintEntry& b) { return a.order > b.order; });
        Kestu::Bench::CVector<std::pair<int32_t, Kestu::Bench::CVector<ConstraintBehaviour*>>> groups;
        for (const ConstraintEntry& entry : entries)
        {
            auto group = std::find_if(groups.begin(), groups.end(), [&entry](const auto& g) { return g.first == entry.order; });
            if (group == groups.end())
            {
                groups.emplace_back(entry.order, Kestu::Bench::CVector<ConstraintBehaviour*>());
                group = groups.end() - 1;
            }
            group->second.push_back(entry.behaviour);
        }
        benchmark::DoNotOptimize(groups.size());
    }
}
BENCHMARK(BM_Order_StdUnorderedMap)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    PrepareEvaluation();
    PrepareOrdering();
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintLabelledRatio("1,000 records, 1 worker / one job (below 1: faster)", "BM_Evaluate_Jobs/1/real_time", "BM_Evaluate_SingleJob/real_time");
        reporter.PrintLabelledRatio("1,000 records, 2 workers / one job", "BM_Evaluate_Jobs/2/real_time", "BM_Evaluate_SingleJob/real_time");
        reporter.PrintLabelledRatio("1,000 records, 8 workers / one job", "BM_Evaluate_Jobs/8/real_time", "BM_Evaluate_SingleJob/real_time");
        reporter.PrintLabelledRatio("ordering 1,000 constraints / std::unordered_map", "BM_Order_Engine/real_time", "BM_Order_StdUnorderedMap/real_time");
    });
    if (IsJobQueueCreated())
        DestroyJobQueue();
    return Kestu::Bench::FinishBenchmarks();
}
