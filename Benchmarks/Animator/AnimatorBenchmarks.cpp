// The animator component against named anchors in the same run:
//   - Animator::Rebind of an animator on a game object whose controller plays one clip of 200
//     float curves (a 200-binding set): bindings cleared and built again over the hierarchy,
//     against building a std::unordered_map of 200 entries;
//   - Animator::CollectControllerPlayables with 4 bound outputs (its own and 3 of another graph,
//     each with its controller playable), against collecting 4 pointers from a std::vector with
//     the same duplicate check.
//   - one frame of 1,000 music-style animators (one layer of 4 states, no clips): their state
//     machines and both animator hooks over all their outputs, against the bare state-machine
//     update of the same controller playables (the ratio is the cost of the animator's frame);
//   - one frame of 1,000 animators playing 20 float curves each on 2 and on 8 job workers,
//     against the same frame on 1 worker (the scaling of the animators' jobs).
// After the run one line per case prints the engine's time as a ratio of its anchor's.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/CAllocator.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Director/AnimationPlayableOutput.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/TestModules.h"
#include "Tools/ContentBuild/ControllerCompiler.h"

namespace
{
constexpr int kBindings = 200;
constexpr int kOutputs = 4;

struct AnimatorFixture
{
    AnimatorFixture()
    {
        clip = ProduceObject<AnimationClip>();
        for (int k = 0; k < kBindings; ++k)
        {
            AnimationCurve curve;
            curve.AddKey(Keyframe(0.0f, float(k)));
            curve.AddKey(Keyframe(1.0f, 1.0f));
            clip->AddFloatCurve(curve, "", TypeOf<GameObject>(), ("m_Value" + std::to_string(k)).c_str());
        }
        clip->BuildMuscleClip();
        controller = ProduceObject<AnimatorController>();
        ControllerCompileOutput output;
        if (!CompileControllerText("bench.json", R"({"name": "Bench", "clips": ["Clip"], "parameters": [{"name": "Go", "type": "trigger"}],
            "layers": [{"name": "Base", "stateMachine": {"states": [{"name": "S", "motion": "Clip"}]}}]})", *controller, output))
            std::abort();
        dynamic_array<PPtr<AnimationClip>> clips(MemLabelIdentifier::DynamicArray);
        clips.push_back(PPtr<AnimationClip>(clip));
        controller->SetAnimationClips(clips);
        controller->PostLoad(0);

        static const char* const kComponents[] = {"Transform", "Animator", nullptr};
        go = CreateGameObjectWithComponents("Bench", kComponents);
        animator = go->QueryComponent<Animator>();
        animator->SetRuntimeAnimatorController(controller);
        if (!animator->IsInitialized())
            std::abort();

        other = PlayableGraph::Create("Others");
        for (int i = 1; i < kOutputs; ++i)
        {
            AnimatorControllerPlayable* playable = other->CreatePlayable<AnimatorControllerPlayable>();
            playable->SetAnimatorController(controller);
            AnimationPlayableOutput* extra = other->CreateOutput<AnimationPlayableOutput>("Extra");
            extra->SetSourcePlayable(playable);
            extra->SetTarget(animator);
        }
        if (animator->GetBoundPlayables().size() != size_t(kOutputs) || animator->GetControllerPlayables().size() != size_t(kOutputs))
            std::abort();
    }

    AnimationClip* clip = nullptr;
    AnimatorController* controller = nullptr;
    GameObject* go = nullptr;
    Animator* animator = nullptr;
    PlayableGraph* other = nullptr;
};

constexpr int kMusicAnimators = 1000;
constexpr float kMusicStep = 1.0f / 60.0f;

struct MusicAnimatorsFixture
{
    MusicAnimatorsFixture() : outputs(MemLabelIdentifier::DynamicArray)
    {
        controller = ProduceObject<AnimatorController>();
        ControllerCompileOutput output;
        if (!CompileControllerText("music4.json", R"({"name": "Music4", "parameters": [{"name": "Next", "type": "trigger"}],
            "layers": [{"name": "Base", "stateMachine": {"defaultState": "Intro", "states": [
                {"name": "Intro", "transitions": [{"to": "Loop", "duration": 0, "conditions": [{"parameter": "Next", "mode": "if"}]}]},
                {"name": "Loop"}, {"name": "Bridge"}, {"name": "Stop"}]}}]})", *controller, output))
            std::abort();
        controller->PostLoad(0);
        static const char* const kComponents[] = {"Transform", "Animator", nullptr};
        for (int i = 0; i < kMusicAnimators; ++i)
        {
            Animator* animator = CreateGameObjectWithComponents("Music", kComponents)->QueryComponent<Animator>();
            animator->SetRuntimeAnimatorController(controller);
            AnimatorControllerPlayable* playable = animator->GetControllerPlayable();
            PlayableOutput* own = animator->GetGraphOutputHandle().Resolve();
            if (!animator->IsInitialized() || playable == nullptr || own == nullptr)
                std::abort();
            playables.push_back(playable);
            outputs.push_back(own);
        }
        GetDirectorManager().ApplyPendingGraphChanges();
    }

    AnimatorController* controller = nullptr;
    std::vector<AnimatorControllerPlayable*> playables;
    dynamic_array<PlayableOutput*> outputs;
};

MusicAnimatorsFixture& MusicFixture()
{
    static MusicAnimatorsFixture* s_Fixture = new MusicAnimatorsFixture();
    return *s_Fixture;
}

void BM_MusicAnimatorsFrame_Kestu(benchmark::State& state)
{
    MusicAnimatorsFixture& fixture = MusicFixture();
    for (auto _ : state)
    {
        for (AnimatorControllerPlayable* playable : fixture.playables)
            playable->UpdateStateMachines(kMusicStep);
        Animator::UpdateOutputs(fixture.outputs, true, true, false);
    }
}
BENCHMARK(BM_MusicAnimatorsFrame_Kestu);

void BM_MusicAnimatorsFrame_StateMachines(benchmark::State& state)
{
    MusicAnimatorsFixture& fixture = MusicFixture();
    for (auto _ : state)
        for (AnimatorControllerPlayable* playable : fixture.playables)
            playable->UpdateStateMachines(kMusicStep);
}
BENCHMARK(BM_MusicAnimatorsFrame_StateMachines);

constexpr int kCurveAnimators = 1000;
constexpr int kCurvesPerAnimator = 20;

// 1,000 animators whose one state plays a clip of 20 float curves.
struct CurveAnimatorsFixture
{
    CurveAnimatorsFixture() : outputs(MemLabelIdentifier::DynamicArray)
    {
        clip = ProduceObject<AnimationClip>();
        for (int k = 0; k < kCurvesPerAnimator; ++k)
        {
            AnimationCurve curve;
            curve.AddKey(Keyframe(0.0f, float(k)));
            curve.AddKey(Keyframe(1.0f, float(k) + 1.0f));
            clip->AddFloatCurve(curve, "", TypeOf<GameObject>(), ("m_Value" + std::to_string(k)).c_str());
        }
        clip->BuildMuscleClip();
        controller = ProduceObject<AnimatorController>();
        ControllerCompileOutput output;
        if (!CompileControllerText("curves.json", R"({"name": "Curves", "clips": ["Clip"],
            "layers": [{"name": "Base", "stateMachine": {"states": [{"name": "S", "motion": "Clip", "loop": true}]}}]})", *controller, output))
            std::abort();
        dynamic_array<PPtr<AnimationClip>> clips(MemLabelIdentifier::DynamicArray);
        clips.push_back(PPtr<AnimationClip>(clip));
        controller->SetAnimationClips(clips);
        controller->PostLoad(0);
        static const char* const kComponents[] = {"Transform", "Animator", nullptr};
        for (int i = 0; i < kCurveAnimators; ++i)
        {
            Animator* animator = CreateGameObjectWithComponents("Curves", kComponents)->QueryComponent<Animator>();
            animator->SetRuntimeAnimatorController(controller);
            AnimatorControllerPlayable* playable = animator->GetControllerPlayable();
            PlayableOutput* own = animator->GetGraphOutputHandle().Resolve();
            if (!animator->IsInitialized() || playable == nullptr || own == nullptr)
                std::abort();
            playables.push_back(playable);
            outputs.push_back(own);
        }
        GetDirectorManager().ApplyPendingGraphChanges();
    }

    AnimationClip* clip = nullptr;
    AnimatorController* controller = nullptr;
    std::vector<AnimatorControllerPlayable*> playables;
    dynamic_array<PlayableOutput*> outputs;
};

CurveAnimatorsFixture& CurveFixture()
{
    static CurveAnimatorsFixture* s_Fixture = new CurveAnimatorsFixture();
    return *s_Fixture;
}

// The main queue with the benchmark's worker count.
void UseJobWorkers(int32_t workers)
{
    if (IsJobQueueCreated() && GetJobQueueWorkerCount() == uint32_t(workers))
        return;
    if (IsJobQueueCreated())
        DestroyJobQueue();
    CreateJobQueue("Job", "Job.Worker", workers);
}

// One frame of the 1,000 curve animators on 1, 2 or 8 workers: the state machines, then both
// hooks, whose passes run as jobs.
void BM_CurveAnimatorsFrame(benchmark::State& state)
{
    CurveAnimatorsFixture& fixture = CurveFixture();
    UseJobWorkers(int32_t(state.range(0)));
    for (auto _ : state)
    {
        for (AnimatorControllerPlayable* playable : fixture.playables)
            playable->UpdateStateMachines(kMusicStep);
        Animator::UpdateOutputs(fixture.outputs, true, true, false);
    }
}
BENCHMARK(BM_CurveAnimatorsFrame)->Arg(1)->Arg(2)->Arg(8)->UseRealTime();

AnimatorFixture& Fixture()
{
    static AnimatorFixture* s_Fixture = new AnimatorFixture();
    return *s_Fixture;
}

void BM_AnimatorRebind_Kestu(benchmark::State& state)
{
    Animator& animator = *Fixture().animator;
    for (auto _ : state)
        animator.Rebind(false);
    benchmark::DoNotOptimize(animator.GetBindingsVersion());
}
BENCHMARK(BM_AnimatorRebind_Kestu);

void BM_AnimatorRebind_UnorderedMap(benchmark::State& state)
{
    for (auto _ : state)
    {
        Kestu::Bench::CUnorderedMap<uint32_t, int32_t> map;
        for (int k = 0; k < kBindings; ++k)
            map.emplace(uint32_t(k) * 2654435761u, k);
        benchmark::DoNotOptimize(map.size());
    }
}
BENCHMARK(BM_AnimatorRebind_UnorderedMap);

void BM_CollectControllerPlayables_Kestu(benchmark::State& state)
{
    Animator& animator = *Fixture().animator;
    for (auto _ : state)
        animator.CollectControllerPlayables();
    benchmark::DoNotOptimize(animator.GetControllerPlayables().size());
}
BENCHMARK(BM_CollectControllerPlayables_Kestu);

void BM_CollectControllerPlayables_Vector(benchmark::State& state)
{
    std::vector<void*> sources;
    for (int i = 0; i < kOutputs; ++i)
        sources.push_back(&sources + i);
    std::vector<void*> found;
    found.reserve(kOutputs);
    for (auto _ : state)
    {
        found.clear();
        for (void* source : sources)
            if (std::find(found.begin(), found.end(), source) == found.end())
                found.push_back(source);
        benchmark::DoNotOptimize(found.data());
    }
}
BENCHMARK(BM_CollectControllerPlayables_Vector);
} // namespace

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    RegisterAllClasses();
    SetUpTestModules({.gameObjects = true, .activeScene = true, .registerModules = true});
    Fixture();
    MusicFixture();
    CurveFixture();
    Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_CurveAnimatorsFrame/2/real_time", "BM_CurveAnimatorsFrame/1/real_time");
        reporter.PrintRatio("BM_CurveAnimatorsFrame/8/real_time", "BM_CurveAnimatorsFrame/1/real_time");
        reporter.PrintRatio("BM_MusicAnimatorsFrame_Kestu", "BM_MusicAnimatorsFrame_StateMachines");
        reporter.PrintRatio("BM_AnimatorRebind_Kestu", "BM_AnimatorRebind_UnorderedMap");
        reporter.PrintRatio("BM_CollectControllerPlayables_Kestu", "BM_CollectControllerPlayables_Vector");
    });
    return Kestu::Bench::FinishBenchmarks();
}
