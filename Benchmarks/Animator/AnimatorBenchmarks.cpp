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
//     against the same frame on 1 worker (the scaling of the animators' jobs);
//   - one frame of 1,000 visible animators, each playing 10 transform curves on four children and
//     5 float curves on two sprite tints, on 1, 2 and 8 job workers, against a single-threaded
//     loop that evaluates the same curves with AnimationCurve::Evaluate and calls the transform
//     and tint setters itself.
//   - the skin-matrix job's work for 64 bones with bind poses (the skinning pose of a 64-node
//     chain in temporary job memory, then the matrices), against a scalar 4x4 matrix-multiply
//     loop doing the same products (parent times local per node, then inverse root times node
//     times bind pose per bone);
//   - AvatarPlayback::RecordFrame into a ring (an avatar memory and a controller memory of 10
//     state machines copied as blobs), against memcpy of the same bytes.
// After the run one line per case prints the engine's time as a ratio of its anchor's.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/CAllocator.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/AnimatorSkinMatrix.h"
#include "Runtime/Animation/AvatarPlayback.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Animator/AnimationPlayableOutput.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Sorvel/Avatar.h"
#include "Runtime/Animation/Sorvel/Tests/ControllerMemoryFixture.h"
#include "Runtime/Animation/Tests/AnimatorWorldTestSupport.h"
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/AngleUnits.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/RotationOrder.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Transform/Transform.h"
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
        SetControllerClip(*controller, *clip);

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

// Animators that play a controller: their controller playables and own outputs, and the frame
// they take.
struct AnimatorCrowd
{
    AnimatorCrowd() : outputs(MemLabelIdentifier::DynamicArray) {}

    void Add(Animator& animator, AnimatorController* controller)
    {
        animator.SetRuntimeAnimatorController(controller);
        AnimatorControllerPlayable* playable = animator.GetControllerPlayable();
        PlayableOutput* own = animator.GetGraphOutputHandle().Resolve();
        if (!animator.IsInitialized() || playable == nullptr || own == nullptr)
            std::abort();
        playables.push_back(playable);
        outputs.push_back(own);
    }

    // The state machines, then both animator hooks over all the outputs.
    void Frame()
    {
        for (AnimatorControllerPlayable* playable : playables)
            playable->UpdateStateMachines(kMusicStep);
        Animator::UpdateOutputs(outputs, true, true, false);
    }

    std::vector<AnimatorControllerPlayable*> playables;
    dynamic_array<PlayableOutput*> outputs;
};

struct MusicAnimatorsFixture
{
    MusicAnimatorsFixture()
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
            crowd.Add(*CreateGameObjectWithComponents("Music", kComponents)->QueryComponent<Animator>(), controller);
        }
        GetDirectorManager().ApplyPendingGraphChanges();
    }

    AnimatorController* controller = nullptr;
    AnimatorCrowd crowd;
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
        fixture.crowd.Frame();
}
BENCHMARK(BM_MusicAnimatorsFrame_Kestu);

void BM_MusicAnimatorsFrame_StateMachines(benchmark::State& state)
{
    MusicAnimatorsFixture& fixture = MusicFixture();
    for (auto _ : state)
        for (AnimatorControllerPlayable* playable : fixture.crowd.playables)
            playable->UpdateStateMachines(kMusicStep);
}
BENCHMARK(BM_MusicAnimatorsFrame_StateMachines);

constexpr int kCurveAnimators = 1000;
constexpr int kCurvesPerAnimator = 20;

// 1,000 animators whose one state plays a clip of 20 float curves.
struct CurveAnimatorsFixture
{
    CurveAnimatorsFixture()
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
        if (!CompileRunController("curves.json", "Curves", *controller, *clip))
            std::abort();
        static const char* const kComponents[] = {"Transform", "Animator", nullptr};
        for (int i = 0; i < kCurveAnimators; ++i)
        {
            crowd.Add(*CreateGameObjectWithComponents("Curves", kComponents)->QueryComponent<Animator>(), controller);
        }
        GetDirectorManager().ApplyPendingGraphChanges();
    }

    AnimationClip* clip = nullptr;
    AnimatorController* controller = nullptr;
    AnimatorCrowd crowd;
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
        fixture.crowd.Frame();
}
BENCHMARK(BM_CurveAnimatorsFrame)->Arg(1)->Arg(2)->Arg(8)->UseRealTime();

constexpr int kVisibleAnimators = 1000;

// 1,000 animators, each with "Body" (a sprite renderer), "Body/Tail", "Arm" (a sprite renderer)
// and "Head", whose looping state plays 10 transform curves (position, Euler rotation and scale of
// the first three, the head's position) and 5 float curves (the body's tint, the arm's alpha).
struct VisibleAnimatorsFixture
{
    struct Actor
    {
        Transform* parts[4];
        SpriteRenderer* tints[2];
    };
    // Channel 0 position, 1 Euler rotation (degrees), 2 scale.
    struct TransformCurve
    {
        int part;
        int channel;
        AnimationCurveTpl<Vector3f> curve;
    };
    struct FloatCurve
    {
        int tint;
        int component;
        AnimationCurve curve;
    };

    VisibleAnimatorsFixture()
    {
        static const char* const kPaths[] = {"Body", "Body/Tail", "Arm", "Head"};
        for (int part = 0; part < 3; ++part)
        {
            const float k = float(part + 1);
            transformCurves.push_back({part, 0, StraightCurve(Vector3f(0, 0, 0), Vector3f(k, 1, 0))});
            transformCurves.push_back({part, 1, StraightCurve(Vector3f(0, 0, 0), Vector3f(0, 30 * k, 10))});
            transformCurves.push_back({part, 2, StraightCurve(Vector3f(1, 1, 1), Vector3f(1, 1 + k, 1))});
        }
        transformCurves.push_back({3, 0, StraightCurve(Vector3f(0, 2, 0), Vector3f(0, 2.5f, 0))});
        for (int c = 0; c < 4; ++c)
            floatCurves.push_back({0, c, StraightCurve(1.0f, 0.25f * float(c))});
        floatCurves.push_back({1, 3, StraightCurve(1.0f, 0.5f)});
        static const char* const kComponents[] = {"m_Color.r", "m_Color.g", "m_Color.b", "m_Color.a"};

        clip = ProduceObject<AnimationClip>();
        for (const TransformCurve& c : transformCurves)
        {
            if (c.channel == 0)
                clip->AddPositionCurve(c.curve, kPaths[c.part]);
            else if (c.channel == 1)
                clip->AddEulerCurve(c.curve, kPaths[c.part]);
            else
                clip->AddScaleCurve(c.curve, kPaths[c.part]);
        }
        for (const FloatCurve& c : floatCurves)
            clip->AddFloatCurve(c.curve, kPaths[c.tint * 2], TypeOf<SpriteRenderer>(), kComponents[c.component]);
        clip->BuildMuscleClip();
        controller = ProduceObject<AnimatorController>();
        if (!CompileRunController("visible.json", "Visible", *controller, *clip))
            std::abort();

        static const char* const kAnimated[] = {"Transform", "Animator", nullptr};
        static const char* const kSprite[] = {"Transform", "SpriteRenderer", nullptr};
        static const char* const kPlain[] = {"Transform", nullptr};
        for (int i = 0; i < kVisibleAnimators; ++i)
        {
            GameObject* actor = CreateGameObjectWithComponents("Actor", kAnimated);
            Transform* root = actor->QueryComponent<Transform>();
            GameObject* body = CreateGameObjectWithComponents("Body", kSprite);
            GameObject* tail = CreateGameObjectWithComponents("Tail", kPlain);
            GameObject* arm = CreateGameObjectWithComponents("Arm", kSprite);
            GameObject* head = CreateGameObjectWithComponents("Head", kPlain);
            Actor parts{{body->QueryComponent<Transform>(), tail->QueryComponent<Transform>(), arm->QueryComponent<Transform>(), head->QueryComponent<Transform>()},
                {body->QueryComponent<SpriteRenderer>(), arm->QueryComponent<SpriteRenderer>()}};
            parts.parts[0]->SetParent(root);
            parts.parts[1]->SetParent(parts.parts[0]);
            parts.parts[2]->SetParent(root);
            parts.parts[3]->SetParent(root);
            actors.push_back(parts);
            crowd.Add(*actor->QueryComponent<Animator>(), controller);
        }
        GetDirectorManager().ApplyPendingGraphChanges();
    }

    // The anchor's frame: every curve evaluated at t and written through the setters.
    void DirectFrame(float t)
    {
        for (Actor& actor : actors)
        {
            for (TransformCurve& c : transformCurves)
            {
                const Vector3f value = c.curve.Evaluate(t);
                Transform& part = *actor.parts[c.part];
                if (c.channel == 0)
                    part.SetLocalPosition(value);
                else if (c.channel == 1)
                    part.SetLocalRotation(EulerToQuaternion(value * kDegToRad, kRotationOrderDefault));
                else
                    part.SetLocalScale(value);
            }
            for (FloatCurve& c : floatCurves)
            {
                SpriteRenderer& tint = *actor.tints[c.tint];
                ColorRGBAf color = tint.GetColor();
                (&color.r)[c.component] = c.curve.Evaluate(t);
                tint.SetColor(color);
            }
        }
    }

    AnimationClip* clip = nullptr;
    AnimatorController* controller = nullptr;
    std::vector<TransformCurve> transformCurves;
    std::vector<FloatCurve> floatCurves;
    std::vector<Actor> actors;
    AnimatorCrowd crowd;
};

VisibleAnimatorsFixture& VisibleFixture()
{
    static VisibleAnimatorsFixture* s_Fixture = new VisibleAnimatorsFixture();
    return *s_Fixture;
}

// One frame of the visible animators on 1, 2 or 8 workers, as the curve animators' frame.
void BM_VisibleAnimatorsFrame(benchmark::State& state)
{
    VisibleAnimatorsFixture& fixture = VisibleFixture();
    UseJobWorkers(int32_t(state.range(0)));
    for (auto _ : state)
        fixture.crowd.Frame();
    state.counters["ns_per_animator"] = benchmark::Counter(double(kVisibleAnimators), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VisibleAnimatorsFrame)->Arg(1)->Arg(2)->Arg(8)->UseRealTime();

void BM_VisibleAnimatorsFrame_DirectEvaluate(benchmark::State& state)
{
    VisibleAnimatorsFixture& fixture = VisibleFixture();
    float t = 0.0f;
    for (auto _ : state)
    {
        t += kMusicStep;
        if (t >= 1.0f)
            t -= 1.0f;
        fixture.DirectFrame(t);
    }
    state.counters["ns_per_animator"] = benchmark::Counter(double(kVisibleAnimators), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VisibleAnimatorsFrame_DirectEvaluate)->UseRealTime();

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
constexpr int kSkinBones = 64;

// Bind poses held by the benchmark.
class BenchMeshData : public ISkinnedMeshData
{
public:
    const Matrix4x4f* GetBindPoses() const override { return bindPoses.data(); }
    uint32_t GetBindPoseCount() const override { return uint32_t(bindPoses.size()); }
    void ReleaseReference() const override {}
    std::vector<Matrix4x4f> bindPoses;
};

// A chain of 64 nodes, each a little turned and moved from its parent, with its skeleton pose.
struct SkinFixture
{
    SkinFixture() : heap(MemLabelIdentifier::Animation)
    {
        std::vector<int32_t> parents(kSkinBones);
        std::vector<uint32_t> ids(kSkinBones);
        for (int i = 0; i < kSkinBones; ++i)
        {
            parents[size_t(i)] = i - 1;
            ids[size_t(i)] = uint32_t(i + 1);
        }
        skeleton = sorvel::CreateSkeleton(kSkinBones, parents.data(), ids.data(), heap);
        constant = sorvel::CreateAvatarConstant(skeleton, nullptr, nullptr, nullptr, nullptr, -1, sorvel::IdentityXform(), heap);
        output = sorvel::CreateAvatarOutput(*constant, false, heap);
        if (output == nullptr || output->m_SkeletonPose.IsNull())
            std::abort();
        const float s = std::sin(0.05f), c = std::cos(0.05f);
        for (int i = 0; i < kSkinBones; ++i)
        {
            output->m_SkeletonPose->m_X[i] = sorvel::xform{sorvel::MakeFloat3(0.0f, 0.1f, 0.02f), sorvel::MakeFloat4(0.0f, s, 0.0f, c),
                sorvel::MakeFloat3(1, 1, 1, 1)};
            bones[i] = uint16_t(kSkinBones - 1 - i);
            Matrix4x4f bind;
            bind.SetIdentity();
            bind.Get(1, 3) = -0.1f * float(i);
            mesh.bindPoses.push_back(bind);
            // The anchor's local matrices: the same rotation about y and translation.
            float* m = localMatrices[i];
            const float xx = 1.0f - 2.0f * s * s, xz = 2.0f * s * c;
            const float values[16] = {xx, 0, -xz, 0, 0, 1, 0, 0, xz, 0, xx, 0, 0.0f, 0.1f, 0.02f, 1};
            std::copy(values, values + 16, m);
        }
        request = SkinMatrixRequest{nullptr, bones, 3, kSkinBones, &mesh, 0, nullptr, 0, 0, out};
    }

    sorvel::memory::HeapAllocator heap;
    sorvel::Skeleton* skeleton = nullptr;
    sorvel::AvatarConstant* constant = nullptr;
    sorvel::AvatarOutput* output = nullptr;
    BenchMeshData mesh;
    uint16_t bones[kSkinBones];
    alignas(16) float out[16 * kSkinBones];
    float localMatrices[kSkinBones][16];
    float globalMatrices[kSkinBones][16];
    SkinMatrixRequest request;
};

SkinFixture& Skin();


// c = a b, column-major 4x4.
void MultiplyScalar(const float* a, const float* b, float* c)
{
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a[row + 4 * k] * b[k + 4 * column];
            c[row + 4 * column] = sum;
        }
}

// The anchor's products.
void ScalarSkinMatrices(SkinFixture& fixture)
{
    std::copy(fixture.localMatrices[0], fixture.localMatrices[0] + 16, fixture.globalMatrices[0]);
    for (int i = 1; i < kSkinBones; ++i)
        MultiplyScalar(fixture.globalMatrices[i - 1], fixture.localMatrices[i], fixture.globalMatrices[i]);
    // The inverse of the root bone's rigid matrix: transposed rotation, turned back translation.
    const float* root = fixture.globalMatrices[fixture.request.rootBone];
    float inverse[16];
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            inverse[r + 4 * c] = root[c + 4 * r];
        inverse[3 + 4 * r] = 0.0f;
    }
    for (int r = 0; r < 3; ++r)
        inverse[r + 12] = -(inverse[r] * root[12] + inverse[r + 4] * root[13] + inverse[r + 8] * root[14]);
    inverse[15] = 1.0f;
    for (int i = 0; i < kSkinBones; ++i)
    {
        float a[16];
        MultiplyScalar(inverse, fixture.globalMatrices[fixture.bones[i]], a);
        MultiplyScalar(a, fixture.mesh.bindPoses[size_t(i)].GetPtr(), fixture.out + 16 * i);
    }
}

void EngineSkinMatrices(SkinFixture& fixture)
{
    sorvel::memory::HeapAllocator scratch(MemLabelIdentifier::TempJobAlloc);
    AnimatorSkinningPose pose{};
    sorvel::AffineX* matrices = nullptr;
    if (!ComputeAvatarSkinningPose(fixture.constant, fixture.output, fixture.request.rootBone, scratch, pose, matrices))
        std::abort();
    WriteSkinMatrices(fixture.request, &pose);
    scratch.Deallocate(matrices);
}

// Both sides give the same matrices, or the comparison means nothing.
SkinFixture& Skin()
{
    static SkinFixture* s_Fixture = [] {
        SkinFixture* fixture = new SkinFixture();
        EngineSkinMatrices(*fixture);
        std::vector<float> engine(fixture->out, fixture->out + 16 * kSkinBones);
        ScalarSkinMatrices(*fixture);
        for (size_t i = 0; i < engine.size(); ++i)
            if (std::fabs(engine[i] - fixture->out[i]) > 1e-3f)
                std::abort();
        return fixture;
    }();
    return *s_Fixture;
}

void BM_SkinMatrixJob64_Kestu(benchmark::State& state)
{
    SkinFixture& fixture = Skin();
    for (auto _ : state)
    {
        EngineSkinMatrices(fixture);
        benchmark::DoNotOptimize(fixture.out[17]);
    }
}
BENCHMARK(BM_SkinMatrixJob64_Kestu);

void BM_SkinMatrixJob64_ScalarMultiply(benchmark::State& state)
{
    SkinFixture& fixture = Skin();
    for (auto _ : state)
    {
        ScalarSkinMatrices(fixture);
        benchmark::DoNotOptimize(fixture.out[17]);
    }
}
BENCHMARK(BM_SkinMatrixJob64_ScalarMultiply);

// An avatar memory and a controller memory of 10 state machines, and a ring of 64 frames.
struct RecorderFixture
{
    RecorderFixture() : chained(4096, MemLabelIdentifier::Animation), playback(MemLabelIdentifier::Animation)
    {
        avatar.m_AvatarX = sorvel::IdentityXform();
        controller = recordtest::BuildControllerMemory(10, 4, nullptr, chained);
        sorvel::memory::HeapAllocator heap(MemLabelIdentifier::Animation);
        size_t avatarSize = 0, controllerSize = 0;
        void* a = sorvel::CopyBlob(avatar, heap, avatarSize);
        void* c = sorvel::CopyBlob(*controller, heap, controllerSize);
        heap.Deallocate(a);
        heap.Deallocate(c);
        // The anchor copies the bytes the blobs hold, from one buffer into another.
        source.resize(avatarSize + controllerSize, 0x5a);
        destination.resize(source.size());
        playback.SetCapacity(64);
    }

    sorvel::memory::ChainedAllocator chained;
    sorvel::AvatarMemory avatar{};
    sorvel::ControllerMemory* controller = nullptr;
    AvatarPlayback playback;
    std::vector<uint8_t> source;
    std::vector<uint8_t> destination;
};

RecorderFixture& Recorder()
{
    static RecorderFixture* s_Fixture = new RecorderFixture();
    return *s_Fixture;
}

void BM_AvatarPlaybackRecordFrame_Kestu(benchmark::State& state)
{
    RecorderFixture& fixture = Recorder();
    for (auto _ : state)
    {
        fixture.playback.RecordFrame(fixture.avatar, fixture.controller, 1.0f / 60.0f);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AvatarPlaybackRecordFrame_Kestu);

void BM_AvatarPlaybackRecordFrame_Memcpy(benchmark::State& state)
{
    RecorderFixture& fixture = Recorder();
    for (auto _ : state)
    {
        std::memcpy(fixture.destination.data(), fixture.source.data(), fixture.source.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AvatarPlaybackRecordFrame_Memcpy);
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
    VisibleFixture();
    Skin();
    Recorder();
    Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_CurveAnimatorsFrame/2/real_time", "BM_CurveAnimatorsFrame/1/real_time");
        reporter.PrintRatio("BM_CurveAnimatorsFrame/8/real_time", "BM_CurveAnimatorsFrame/1/real_time");
        for (const char* workers : {"1", "2", "8"})
            reporter.PrintRatio(std::string("BM_VisibleAnimatorsFrame/") + workers + "/real_time", "BM_VisibleAnimatorsFrame_DirectEvaluate/real_time");
        reporter.PrintRatio("BM_MusicAnimatorsFrame_Kestu", "BM_MusicAnimatorsFrame_StateMachines");
        reporter.PrintRatio("BM_AnimatorRebind_Kestu", "BM_AnimatorRebind_UnorderedMap");
        reporter.PrintRatio("BM_CollectControllerPlayables_Kestu", "BM_CollectControllerPlayables_Vector");
        reporter.PrintRatio("BM_SkinMatrixJob64_Kestu", "BM_SkinMatrixJob64_ScalarMultiply");
        reporter.PrintRatio("BM_AvatarPlaybackRecordFrame_Kestu", "BM_AvatarPlaybackRecordFrame_Memcpy");
    });
    return Kestu::Bench::FinishBenchmarks();
}
