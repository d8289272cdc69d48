// A script behaviour on a game object through its whole life cycle, driven by the player loop
// with the player core's script systems in their slots.
#include <gtest/gtest.h>
#include <algorithm>
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/Misc/Tests/Scripting/ScriptLoopTestSupport.h"
#include "Runtime/Misc/Tests/StartupManagersTestSupport.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Transform/Transform.h"

namespace
{
using scriptloop::Calls;
class BehaviourLifecycle : public scriptloop::ScriptLoopTest
{
};
}

TEST_F(BehaviourLifecycle, UpdateRunsAndLogs)
{
    MonoBehaviour* behaviour = Add("Lifecycle");
    ASSERT_NE(nullptr, behaviour);
    EXPECT_EQ(Calls({"Awake", "OnEnable"}), TakeCalls()) << "at once, when added";
    EXPECT_EQ(Calls({"Start", "FixedUpdate", "Update", "LateUpdate"}), Frame(0.0)) << "Start at the start-up frame's delayed calls";
    EXPECT_EQ(Calls({"FixedUpdate", "Update", "LateUpdate"}), Frame(0.0));
    EXPECT_EQ(Calls({"FixedUpdate", "FixedUpdate", "Update", "LateUpdate"}), Frame(0.05));

    // Disabling leaves the managers; enabling again runs OnEnable only.
    behaviour->SetEnabled(false);
    EXPECT_EQ(Calls({"OnDisable"}), TakeCalls());
    EXPECT_EQ(Calls(), Frame(0.02));
    behaviour->SetEnabled(true);
    EXPECT_EQ(Calls({"OnEnable"}), TakeCalls());

    DestroyObjectHighLevel(behaviour);
    EXPECT_EQ(Calls({"OnDisable", "OnDestroy"}), TakeCalls());
    EXPECT_EQ(Calls(), Frame(0.02));
}

TEST_F(BehaviourLifecycle, StartRunsOnceBeforeTheFirstUpdateOrIsCancelled)
{
    // A per-frame call before the delayed calls ran: Start first, and only once.
    Add("Lifecycle");
    TakeCalls();
    GetBehaviourManager().Update();
    EXPECT_EQ(Calls({"Start", "Update"}), TakeCalls());
    EXPECT_EQ(Calls({"FixedUpdate", "Update", "LateUpdate"}), Frame(0.0));

    // Start without Update runs at the next delayed-call pass; disabling first cancels it.
    MonoBehaviour* startOnly = Add("StartOnly");
    ASSERT_NE(nullptr, startOnly);
    const int32_t id = startOnly->GetInstanceID();
    EXPECT_EQ(1u, m_Delayed->GetCallCount()) << "the start call of " << id;
    startOnly->SetEnabled(false);
    EXPECT_EQ(0u, m_Delayed->GetCallCount());
    Frame(0.02);
    EXPECT_FALSE(startOnly->DidStart());
    startOnly->SetEnabled(true);
    const Calls calls = Frame(0.02);
    EXPECT_EQ(1, std::count(calls.begin(), calls.end(), "Start"));
}

TEST_F(BehaviourLifecycle, Failures)
{
    {
        SCOPED_TRACE("an exception in Awake disables the behaviour");
        startuptest::LogCapture log;
        MonoBehaviour* throwing = Add("ThrowingAwake");
        ASSERT_NE(nullptr, throwing);
        std::vector<LogCollector::Entry> exceptions;
        for (const LogCollector::Entry& entry : log.Entries())
            if (entry.type == LogTypeException)
                exceptions.push_back(entry);
        ASSERT_EQ(1u, exceptions.size());
        EXPECT_EQ(throwing->GetInstanceID(), exceptions[0].instanceID);
        EXPECT_NE(std::string::npos, exceptions[0].message.find("awake failed"));
        EXPECT_FALSE(throwing->GetEnabled());
        EXPECT_EQ(Calls(), Frame(0.0)) << "no OnEnable, no Update";
        DestroyObjectHighLevel(throwing);
    }
    {
        SCOPED_TRACE("destroyed again inside its own OnDestroy");
        MonoBehaviour* behaviour = Add("Lifecycle");
        ASSERT_NE(nullptr, behaviour);
        const int32_t id = behaviour->GetInstanceID();
        scriptloop::DestroyWhenRecorded("OnDestroy", behaviour);
        startuptest::LogCapture log;
        DestroyObjectHighLevel(behaviour);
        EXPECT_EQ(Calls({"Awake", "OnEnable", "OnDisable", "OnDestroy"}), TakeCalls());
        EXPECT_EQ(std::vector<std::string>({"DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour"}),
            log.Errors());
        EXPECT_EQ(nullptr, InstanceIDMapFind(id));
        scriptloop::DestroyWhenRecorded(nullptr, nullptr);
    }
    {
        SCOPED_TRACE("Awake destroys the game object while the behaviour joins its managers");
        scriptloop::DestroyWhenRecorded("Awake", go);
        const int32_t goID = go->GetInstanceID();
        EXPECT_EQ(nullptr, Add("Lifecycle"));
        go = nullptr;
        scriptloop::DestroyWhenRecorded(nullptr, nullptr);
        EXPECT_EQ(nullptr, InstanceIDMapFind(goID));
        EXPECT_EQ(Calls({"Awake", "OnDisable", "OnDestroy"}), TakeCalls()) << "no OnEnable after the object died";
        EXPECT_EQ(Calls(), Frame(0.0));
        static const char* const kTransform[] = {"Transform", nullptr};
        go = CreateGameObjectWithComponents("Go", kTransform);
    }
    {
        SCOPED_TRACE("OnGUI without the immediate-mode GUI module");
        testing::internal::CaptureStdout();
        MonoBehaviour* gui = Add("WithGUI");
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_NE(nullptr, gui);
        EXPECT_NE(std::string::npos, printed.find("OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped.\n"));
        EXPECT_EQ(Calls({"Update"}), Frame(0.02)) << "the behaviour still runs";
    }
}

// Unloading a scene of two scripted roots with the deletion thread running: both behaviours get
// OnDisable and OnDestroy before the unload returns, and the roots share one deletion batch.
TEST_F(BehaviourLifecycle, AnUnloadedScenesBehavioursEndBeforeTheirSharedBatch)
{
    StartBatchDeleteObjects();
    static const char* const kTransform[] = {"Transform", nullptr};
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    Scene* kept = scenes.CreateEmptyScene();
    Scene* scene = scenes.CreateEmptyScene();
    GameObject* fixtureObject = go;
    std::vector<int32_t> ids;
    for (const char* name : {"First", "Second"})
    {
        go = CreateGameObjectWithComponents(name, kTransform);
        MonoBehaviour* behaviour = Add("Lifecycle");
        ASSERT_NE(nullptr, behaviour);
        Transform& transform = *go->QueryTransform();
        Scene::RemoveRootTransform(transform);
        scene->AddRootTransform(transform);
        ids.insert(ids.end(), {go->GetInstanceID(), transform.GetInstanceID(), behaviour->GetInstanceID()});
    }
    go = fixtureObject;
    TakeCalls();
    const size_t batchesBefore = GetBatchDeleteObjectsBatchCount();

    EXPECT_TRUE(scenes.UnloadScene(scene, 1));
    EXPECT_EQ(Calls({"OnDisable", "OnDestroy", "OnDisable", "OnDestroy"}), TakeCalls());
    for (int32_t id : ids)
        EXPECT_EQ(nullptr, InstanceIDMapFind(id));
    EXPECT_EQ(batchesBefore + 1, GetBatchDeleteObjectsBatchCount());
    StopBatchDeleteObjects();
    EXPECT_TRUE(scenes.RemoveScene(kept));
    // Nothing of the unloaded scene is left to run.
    EXPECT_EQ(Calls(), Frame(0.02));
}

// With the deletion thread running, a destroyed tree's behaviours run OnDisable and OnDestroy on
// this thread before the call returns; the deletion thread then frees them, and the loop goes on.
TEST_F(BehaviourLifecycle, ADestroyedTreeIsFreedByTheDeletionThread)
{
    StartBatchDeleteObjects();
    static const char* const kTransform[] = {"Transform", nullptr};
    GameObject* root = go;
    GameObject* child = CreateGameObjectWithComponents("Child", kTransform);
    child->QueryTransform()->SetParent(root->QueryTransform());
    MonoBehaviour* onRoot = Add("Lifecycle");
    go = child;
    MonoBehaviour* onChild = Add("Lifecycle");
    go = root;
    ASSERT_NE(nullptr, onRoot);
    ASSERT_NE(nullptr, onChild);
    TakeCalls();
    const int32_t ids[] = {root->GetInstanceID(), child->GetInstanceID(), onRoot->GetInstanceID(), onChild->GetInstanceID()};
    const size_t batchesBefore = GetBatchDeleteObjectsBatchCount();

    DestroyObjectHighLevel(root);
    go = nullptr;
    EXPECT_EQ(Calls({"OnDisable", "OnDisable", "OnDestroy", "OnDestroy"}), TakeCalls());
    for (int32_t id : ids)
        EXPECT_EQ(nullptr, InstanceIDMapFind(id));
    EXPECT_EQ(batchesBefore + 1, GetBatchDeleteObjectsBatchCount());
    StopBatchDeleteObjects();
    EXPECT_EQ(Calls(), Frame(0.02));
    go = CreateGameObjectWithComponents("Go", kTransform);
}
