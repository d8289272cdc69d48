// An animator waits for its pending job before its bindings and avatar data go: a job still
// reading them when "OnDidModifyMotion" or "OnDidModifyAvatar" arrives in the middle of a frame
// finishes first (AnimatorJobFence; ThreadSanitizer runs it).
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <thread>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/Animation/Tests/AnimatorWorldTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Transform/Transform.h"

// Named: the unity build joins this file with the other job tests.
namespace jobfencetest
{
// The game-object world starts a fresh message table: the animator registers its handlers again.
void RegisterAnimatorMessages(MessageHandler&)
{
    ::Animator::InitializeClass();
}

const TestModules kFenceModules = {
    .modules = {"Animation", "Director", "Input", "Transform"},
    .gameObjects = true,
    .messageHandlers = &RegisterAnimatorMessages,
    .activeScene = true,
};

// What the background job reads of the animator, and when.
struct BindingsReader
{
    const ::Animator* animator;
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    uint64_t transformBindings = 0;

    static void Run(void* userData)
    {
        BindingsReader& reader = *static_cast<BindingsReader*>(userData);
        reader.started.store(true);
        // Long enough for the main thread to reach the message while the job still runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (const AnimatorGenericBindings* bindings = reader.animator->GetGenericBindings())
            reader.transformBindings = bindings->transformBindingCount;
        reader.finished.store(true);
    }
};

class AnimatorJobFence : public testing::Test
{
protected:
    void SetUp() override
    {
        SetUpTestModules(kFenceModules);
        m_Time.SetUp();
        m_HadQueue = IsJobQueueCreated();
        if (!m_HadQueue)
            CreateJobQueue("Job", "Job.Worker", 2);

        m_Controller = ProduceObject<AnimatorController>();
        m_Clip = ProduceObject<AnimationClip>();
        m_Clip->AddPositionCurve(StraightCurve(Vector3f(0, 0, 0), Vector3f(2, 0, 0)), "Body");
        m_Clip->BuildMuscleClip();
        ASSERT_TRUE(CompileRunController("fence.json", "Fence", *m_Controller, *m_Clip));

        static const char* const kAnimated[] = {"Transform", "Animator", nullptr};
        static const char* const kPlain[] = {"Transform", nullptr};
        m_Hero = CreateGameObjectWithComponents("Hero", kAnimated);
        GameObject* body = CreateGameObjectWithComponents("Body", kPlain);
        body->QueryComponent<Transform>()->SetParent(m_Hero->QueryComponent<Transform>());
        m_Body = body->QueryComponent<Transform>();
        m_Hero->QueryComponent<::Animator>()->SetRuntimeAnimatorController(m_Controller);
        GetDirectorManager().ApplyPendingGraphChanges();
    }

    void TearDown() override
    {
        DestroyObjectHighLevel(m_Hero);
        GetDirectorManager().ApplyPendingGraphChanges();
        DestroySingleObject(m_Controller);
        DestroySingleObject(m_Clip);
        if (!m_HadQueue)
            DestroyJobQueue();
        m_Time.TearDown();
    }

    ::Animator& Animator() { return *m_Hero->QueryComponent<::Animator>(); }

    TestTimeManager m_Time;
    bool m_HadQueue = false;
    AnimatorController* m_Controller = nullptr;
    AnimationClip* m_Clip = nullptr;
    GameObject* m_Hero = nullptr;
    Transform* m_Body = nullptr;
};
} // namespace jobfencetest

using jobfencetest::AnimatorJobFence;
using jobfencetest::BindingsReader;

TEST_F(AnimatorJobFence, MessagesDuringAFrameWaitForThePendingJob)
{
    const MessageIdentifier* messages[] = {&kOnDidModifyMotion, &kOnDidModifyAvatar};
    for (const MessageIdentifier* message : messages)
    {
        m_Time.Advance(0.1);
        DirectorSampleTime();
        DirectorUpdateAnimationBegin();
        ASSERT_TRUE(Animator().IsInitialized()) << message->name;

        BindingsReader reader;
        reader.animator = &Animator();
        ScheduleJob(Animator().GetJobFence(), &BindingsReader::Run, &reader);
        while (!reader.started.load())
            std::this_thread::yield();
        Animator().SendMessageAny(*message, nullptr);
        EXPECT_TRUE(reader.finished.load()) << message->name << ": the bindings went while the job read them";
        EXPECT_FALSE(Animator().GetJobFence().IsValid()) << "the handle is cleared once waited for";
        EXPECT_EQ(1u, reader.transformBindings) << "the job saw the bindings before they went";
        EXPECT_FALSE(Animator().IsInitialized());

        // The frame goes on: the animator builds itself again and animates.
        DirectorUpdateAnimationEnd();
        m_Time.Advance(0.1);
        DirectorAnimationFrame();
        EXPECT_TRUE(Animator().IsInitialized());
        EXPECT_GT(m_Body->GetLocalPosition().x, 0.0f);
    }
}

// Destroying the animator waits as well.
TEST_F(AnimatorJobFence, DestroyWaitsForThePendingJob)
{
    BindingsReader reader;
    reader.animator = &Animator();
    ScheduleJob(Animator().GetJobFence(), &BindingsReader::Run, &reader);
    while (!reader.started.load())
        std::this_thread::yield();
    DestroyObjectHighLevel(m_Hero);
    m_Hero = CreateGameObjectWithComponents("Empty", nullptr);
    EXPECT_TRUE(reader.finished.load());
    EXPECT_EQ(1u, reader.transformBindings);
}
