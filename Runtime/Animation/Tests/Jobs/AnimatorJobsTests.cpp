// Animators evaluated in jobs without the managed runtime: the write-back groups keep each
// transform hierarchy in one job, and a frame on eight workers writes exactly what it writes on
// none (AnimatorJobs), also for 512 animators of ten transform curves each (AnimatorVisibleJobs).
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Tests/AnimatorWorldTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CRC32.h"

namespace
{
const TestModules kAnimatorJobsModules = {
    .modules = {"Animation", "Director", "Input", "Transform"},
    .gameObjects = true,
    .activeScene = true,
};

constexpr int kFrames = 6;

// m_Hierarchies groups, each a root with m_AnimatorsPerHierarchy animated children that each move
// a "Body" and a "Tail" of their own (with ten curves also an "Arm" and a "Head"); every animator
// starts its looping state at a place that depends on its index.
class AnimatorJobs : public testing::Test
{
protected:
    int m_Hierarchies = 128;
    int m_AnimatorsPerHierarchy = 2;
    bool m_TenCurves = false;

    void SetUp() override
    {
        SetUpTestModules(kAnimatorJobsModules);
        m_Time.SetUp();
        m_HadQueue = IsJobQueueCreated();
    }
    void TearDown() override
    {
        ClearWorld();
        if (IsJobQueueCreated() != m_HadQueue)
        {
            if (m_HadQueue)
                CreateJobQueue("Job", "Job.Worker", -1);
            else
                DestroyJobQueue();
        }
        m_Time.TearDown();
    }

    void BuildWorld()
    {
        m_Controller = ProduceObject<AnimatorController>();
        AnimationClip* clip = ProduceObject<AnimationClip>();
        clip->AddPositionCurve(StraightCurve(Vector3f(0, 0, 0), Vector3f(2, 1, 0)), "Body");
        clip->AddPositionCurve(StraightCurve(Vector3f(0, 0, 0), Vector3f(0, 3, 1)), "Body/Tail");
        clip->AddScaleCurve(StraightCurve(Vector3f(1, 1, 1), Vector3f(2, 2, 2)), "Body/Tail");
        if (m_TenCurves)
        {
            clip->AddEulerCurve(StraightCurve(Vector3f(0, 0, 0), Vector3f(0, 90, 30)), "Body");
            clip->AddScaleCurve(StraightCurve(Vector3f(1, 1, 1), Vector3f(1, 3, 1)), "Body");
            clip->AddEulerCurve(StraightCurve(Vector3f(10, 0, 0), Vector3f(-40, 0, 20)), "Body/Tail");
            clip->AddPositionCurve(StraightCurve(Vector3f(1, 0, 0), Vector3f(1, 0, -2)), "Arm");
            clip->AddEulerCurve(StraightCurve(Vector3f(0, 0, 0), Vector3f(45, 45, 0)), "Arm");
            clip->AddScaleCurve(StraightCurve(Vector3f(1, 1, 1), Vector3f(0.5f, 0.5f, 0.5f)), "Arm");
            clip->AddPositionCurve(StraightCurve(Vector3f(0, 2, 0), Vector3f(0, 2.5f, 0)), "Head");
        }
        clip->BuildMuscleClip();
        m_Clip = clip;
        ASSERT_TRUE(CompileRunController("jobs.json", "Jobs", *m_Controller, *clip));

        static const char* const kAnimated[] = {"Transform", "Animator", nullptr};
        static const char* const kPlain[] = {"Transform", nullptr};
        for (int h = 0; h < m_Hierarchies; ++h)
        {
            GameObject* root = CreateGameObjectWithComponents(("Group" + std::to_string(h)).c_str(), kPlain);
            m_Roots.push_back(root);
            for (int a = 0; a < m_AnimatorsPerHierarchy; ++a)
            {
                GameObject* hero = CreateGameObjectWithComponents("Hero", kAnimated);
                hero->QueryComponent<Transform>()->SetParent(root->QueryComponent<Transform>());
                GameObject* body = CreateGameObjectWithComponents("Body", kPlain);
                body->QueryComponent<Transform>()->SetParent(hero->QueryComponent<Transform>());
                GameObject* tail = CreateGameObjectWithComponents("Tail", kPlain);
                tail->QueryComponent<Transform>()->SetParent(body->QueryComponent<Transform>());
                m_Written.push_back(body->QueryComponent<Transform>());
                m_Written.push_back(tail->QueryComponent<Transform>());
                for (const char* name : {"Arm", "Head"})
                {
                    if (!m_TenCurves)
                        break;
                    GameObject* limb = CreateGameObjectWithComponents(name, kPlain);
                    limb->QueryComponent<Transform>()->SetParent(hero->QueryComponent<Transform>());
                    m_Written.push_back(limb->QueryComponent<Transform>());
                }
                ::Animator& animator = *hero->QueryComponent<::Animator>();
                animator.SetRuntimeAnimatorController(m_Controller);
                m_Animators.push_back(&animator);
            }
        }
        GetDirectorManager().ApplyPendingGraphChanges();
        // Each animator starts at its own place in the clip.
        for (size_t i = 0; i < m_Animators.size(); ++i)
            m_Animators[i]->Play(int32_t(CRC32OfText("Base Layer.Run")), 0, float(i % 17) / 17.0f);
    }

    void ClearWorld()
    {
        for (GameObject* root : m_Roots)
            DestroyObjectHighLevel(root);
        m_Roots.clear();
        m_Animators.clear();
        m_Written.clear();
        GetDirectorManager().ApplyPendingGraphChanges();
        if (m_Controller != nullptr)
            DestroySingleObject(m_Controller);
        if (m_Clip != nullptr)
            DestroySingleObject(m_Clip);
        m_Controller = nullptr;
        m_Clip = nullptr;
    }

    // Frames of the director's animation lists, then every written position, rotation and scale.
    std::vector<float> Run()
    {
        m_Time.Restart();
        BuildWorld();
        for (int frame = 0; frame < kFrames; ++frame)
        {
            m_Time.Advance(1.0 / 30.0);
            DirectorAnimationFrame();
        }
        std::vector<float> values;
        for (const Transform* transform : m_Written)
        {
            const Vector3f position = transform->GetLocalPosition();
            const Quaternionf rotation = transform->GetLocalRotation();
            const Vector3f scale = transform->GetLocalScale();
            values.insert(values.end(), {position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, rotation.w, scale.x, scale.y, scale.z});
        }
        ClearWorld();
        return values;
    }

    TestTimeManager m_Time;
    bool m_HadQueue = false;
    AnimatorController* m_Controller = nullptr;
    AnimationClip* m_Clip = nullptr;
    std::vector<GameObject*> m_Roots;
    std::vector<::Animator*> m_Animators;
    std::vector<const Transform*> m_Written;
};
} // namespace

namespace
{
// 512 animators in 128 hierarchies, each with ten transform curves on four children.
class AnimatorVisibleJobs : public AnimatorJobs
{
protected:
    AnimatorVisibleJobs()
    {
        m_AnimatorsPerHierarchy = 4;
        m_TenCurves = true;
    }
};

// Runs the world alone on the main thread and on eight workers; both write the same bits.
void ExpectEightWorkersWriteWhatTheMainThreadWritesAlone(const std::function<std::vector<float>()>& run, size_t animators, size_t transformsPerAnimator)
{
    if (IsJobQueueCreated())
        DestroyJobQueue();
    const std::vector<float> alone = run();
    CreateJobQueue("Job", "Job.Worker", 8);
    ASSERT_EQ(8u, GetJobQueueWorkerCount());
    const std::vector<float> workers = run();
    constexpr size_t kValuesPerTransform = 10;
    const size_t perAnimator = transformsPerAnimator * kValuesPerTransform;
    ASSERT_EQ(animators * perAnimator, alone.size());
    ASSERT_EQ(alone.size(), workers.size());
    EXPECT_EQ(0, std::memcmp(alone.data(), workers.data(), alone.size() * sizeof(float)));
    for (size_t i = 0; i < alone.size(); ++i)
        if (std::memcmp(&alone[i], &workers[i], sizeof(float)) != 0)
        {
            ADD_FAILURE() << "first difference at " << i << ": " << alone[i] << " alone, " << workers[i] << " on workers";
            break;
        }
    // The clip really moved the bodies (the first transform of every animator).
    float moved = 0.0f;
    for (size_t i = 0; i < alone.size(); i += perAnimator)
        moved += alone[i];
    EXPECT_GT(moved, 1.0f);
}
} // namespace

TEST_F(AnimatorJobs, EightWorkersWriteWhatTheMainThreadWritesAlone)
{
    ExpectEightWorkersWriteWhatTheMainThreadWritesAlone([this] { return Run(); }, size_t(m_Hierarchies * m_AnimatorsPerHierarchy), 2);
}

TEST_F(AnimatorVisibleJobs, FiveHundredTwelveAnimatorsOfTenTransformCurvesOnEightWorkers)
{
    ASSERT_EQ(512, m_Hierarchies * m_AnimatorsPerHierarchy);
    ExpectEightWorkersWriteWhatTheMainThreadWritesAlone([this] { return Run(); }, size_t(m_Hierarchies * m_AnimatorsPerHierarchy), 4);
}

// A table of hierarchies: every hierarchy lands in exactly one group, its records in their order.
TEST_F(AnimatorJobs, WriteBackGroupsHoldOneHierarchyEach)
{
    struct Case
    {
        std::vector<int> hierarchies;
        size_t groups;
    };
    const Case cases[] = {
        {{}, 0},
        {{0}, 1},
        {{1, 1, 1}, 1},
        {{2, 0, 2, 1, 0, 2}, 3},
        {{0, 1, 2, 3}, 4},
    };
    int storage[4] = {};
    for (const Case& c : cases)
    {
        std::vector<const TransformHierarchy*> pointers;
        for (int h : c.hierarchies)
            pointers.push_back(reinterpret_cast<const TransformHierarchy*>(&storage[h]));
        dynamic_array<uint32_t> order(MemLabelIdentifier::TempAlloc);
        dynamic_array<AnimatorWriteBackGroup> groups(MemLabelIdentifier::TempAlloc);
        GroupJobsByHierarchy(pointers.data(), uint32_t(pointers.size()), order, groups);
        ASSERT_EQ(c.groups, groups.size());
        ASSERT_EQ(pointers.size(), order.size());
        std::vector<const TransformHierarchy*> seen;
        uint32_t covered = 0;
        for (const AnimatorWriteBackGroup& group : groups)
        {
            ASSERT_EQ(covered, group.first);
            covered += group.count;
            const TransformHierarchy* hierarchy = pointers[order[group.first]];
            EXPECT_EQ(seen.end(), std::find(seen.begin(), seen.end(), hierarchy)) << "one group per hierarchy";
            seen.push_back(hierarchy);
            for (uint32_t i = group.first; i < group.first + group.count; ++i)
            {
                EXPECT_EQ(hierarchy, pointers[order[i]]);
                if (i > group.first)
                    EXPECT_LT(order[i - 1], order[i]) << "records of a hierarchy keep their order";
            }
        }
        EXPECT_EQ(pointers.size(), covered);
    }
}
