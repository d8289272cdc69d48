#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/Tests/GameObjectTestSupport.h"
#include "Runtime/BaseClasses/Tests/LayoutTransferDoubles.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/TestModules.h"

namespace BehaviourTest
{
std::vector<std::string> s_Calls;

// Takes part in all three update managers under its sort key and journals its calls.
class TestBehaviour : public Behaviour
{
    REGISTER_CLASS(TestBehaviour, Behaviour);

public:
    TestBehaviour(MemLabelId label, ObjectCreationMode mode)
        : Behaviour(label, mode), m_UpdateNode(this), m_FixedNode(this), m_LateNode(this) {}

    void Update() override { Call(""); }
    void FixedUpdate() override { Call("fixed "); }
    void LateUpdate() override { Call("late "); }
    void AddToManager() override
    {
        ++adds;
        GetBehaviourManager().AddBehaviour(m_UpdateNode, key);
        GetFixedBehaviourManager().AddBehaviour(m_FixedNode, key);
        GetLateBehaviourManager().AddBehaviour(m_LateNode, key);
    }
    void RemoveFromManager() override
    {
        ++removes;
        BaseBehaviourManager::RemoveBehaviour(m_UpdateNode);
        BaseBehaviourManager::RemoveBehaviour(m_FixedNode);
        BaseBehaviourManager::RemoveBehaviour(m_LateNode);
    }

    std::string name;
    int32_t key = 0;
    int adds = 0;
    int removes = 0;
    // Runs during this behaviour's update call.
    std::function<void()> onUpdate;

private:
    void Call(const char* phase)
    {
        s_Calls.push_back(phase + name);
        if (onUpdate && phase[0] == '\0')
            onUpdate();
    }

    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedNode;
    BehaviourListNode m_LateNode;
};
IMPLEMENT_REGISTER_CLASS(TestBehaviour, 990301);

const TestModules kBehaviourTestModules = {.modules = {"BaseClasses"}, .classes = {DeclareClass<TestBehaviour>("TestBehaviour")}};

class BehaviourManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetUpTestModules(kBehaviourTestModules);
        GameObjectTest::InitializeGameObjectTestTypes();
        InitializeBehaviourManagers();
        s_Calls.clear();
    }
    void TearDown() override
    {
        for (TestBehaviour* behaviour : m_Made)
            DestroySingleObject(behaviour);
        // Frees the list heads; every behaviour has left them.
        CleanupBehaviourManagers();
    }

    // Enabled and registered as if its game object were active.
    TestBehaviour* Make(const char* name, int32_t key)
    {
        TestBehaviour* behaviour = ProduceObject<TestBehaviour>();
        behaviour->name = name;
        behaviour->key = key;
        behaviour->UpdateEnabledState(true);
        m_Made.push_back(behaviour);
        return behaviour;
    }
    // SetEnabled for a behaviour without a game object, which then counts as active.
    static void Enable(TestBehaviour* behaviour, bool enabled)
    {
        behaviour->SetEnabled(enabled);
        behaviour->UpdateEnabledState(true);
    }
    static std::vector<std::string> Pass()
    {
        s_Calls.clear();
        GetBehaviourManager().Update();
        return s_Calls;
    }

    std::vector<TestBehaviour*> m_Made;
};

typedef std::vector<std::string> Names;
}

using namespace BehaviourTest;

#define BEHAVIOUR_TEST(name) GTEST_TEST_(BehaviourManager, name, BehaviourManagerTest, ::testing::internal::GetTypeId<BehaviourManagerTest>())

BEHAVIOUR_TEST(Order)
{
    EXPECT_TRUE(Pass().empty()); // no behaviours: no calls
    TestBehaviour* a = Make("A", 0);
    Make("early", -100);
    TestBehaviour* b = Make("B", 0);
    TestBehaviour* c = Make("C", 0);
    EXPECT_EQ(Names({"early", "A", "B", "C"}), Pass());

    // Disabling and re-enabling itself during its call: to the end of the key's pending list.
    c->onUpdate = [c] { Enable(c, false); Enable(c, true); };
    EXPECT_EQ(Names({"early", "A", "B", "C"}), Pass());
    c->onUpdate = nullptr;
    EXPECT_EQ(Names({"early", "A", "B", "C"}), Pass());
    b->onUpdate = [b] { Enable(b, false); Enable(b, true); };
    EXPECT_EQ(Names({"early", "A", "B", "C"}), Pass());
    b->onUpdate = nullptr;
    EXPECT_EQ(Names({"early", "A", "C", "B"}), Pass());

    // Enabled during a pass: first called in the next; a new key made during the pass too.
    TestBehaviour* late = nullptr;
    a->onUpdate = [&] { late = Make("new", 0); Make("new key", 50); };
    EXPECT_EQ(Names({"early", "A", "C", "B"}), Pass());
    a->onUpdate = nullptr;
    ASSERT_NE(nullptr, late);
    EXPECT_EQ(Names({"early", "A", "C", "B", "new", "new key"}), Pass());

    // Disabled before its turn: skipped in this pass and later ones.
    a->onUpdate = [c] { Enable(c, false); };
    EXPECT_EQ(Names({"early", "A", "B", "new", "new key"}), Pass());
    // Removed after its turn: gone from the next pass.
    a->onUpdate = nullptr;
    late->onUpdate = [a] { a->Deactivate(0); };
    EXPECT_EQ(Names({"early", "A", "B", "new", "new key"}), Pass());
    EXPECT_EQ(Names({"early", "B", "new", "new key"}), Pass());
}

BEHAVIOUR_TEST(EachManagerCallsItsPhase)
{
    Make("A", 0);
    Make("B", -1);
    s_Calls.clear();
    GetFixedBehaviourManager().Update();
    GetLateBehaviourManager().Update();
    GetUpdateManager().Update(); // made with the others, holds nothing
    EXPECT_EQ(Names({"fixed B", "fixed A", "late B", "late A"}), s_Calls);
}

BEHAVIOUR_TEST(RegistrationFollowsEnabledAndActive)
{
    GameObjectTest::TestScope scope;
    GameObject* owner = scope.Track(GameObjectTest::MakeGameObject("owner"));
    owner->Deactivate(kNormalDeactivate);
    ASSERT_FALSE(owner->IsActive());

    TestBehaviour* behaviour = static_cast<TestBehaviour*>(AddComponent(*owner, TypeOf<TestBehaviour>()));
    ASSERT_NE(nullptr, behaviour);
    behaviour->name = "B";
    behaviour->SetEnabled(false);
    behaviour->SetEnabled(true); // inactive game object: stored, not added
    EXPECT_TRUE(behaviour->GetEnabled());
    EXPECT_FALSE(behaviour->IsAddedToManager());
    EXPECT_EQ(0, behaviour->adds);

    owner->Activate(); // activation adds it
    EXPECT_TRUE(behaviour->IsAddedToManager());
    EXPECT_EQ(1, behaviour->adds);
    EXPECT_EQ(Names({"B"}), Pass());

    behaviour->SetEnabled(true); // unchanged: nothing
    EXPECT_EQ(1, behaviour->adds);
    EXPECT_EQ(0, behaviour->removes);
    behaviour->SetEnabled(false);
    EXPECT_EQ(1, behaviour->removes);
    behaviour->SetEnabled(true);
    EXPECT_EQ(2, behaviour->adds);

    owner->Deactivate(kNormalDeactivate);
    EXPECT_FALSE(behaviour->IsAddedToManager());
    EXPECT_EQ(2, behaviour->removes);
    EXPECT_TRUE(Pass().empty());
    owner->Activate();
    EXPECT_EQ(3, behaviour->adds);

    // The destroy path unlinks it before it is freed.
    DestroyObjectHighLevel(behaviour);
    EXPECT_TRUE(Pass().empty());
}

// Destroying the managers calls no behaviour and leaves each registered as it was; their links
// let go of the freed lists, so leaving a manager later touches nothing freed.
BEHAVIOUR_TEST(DestroyingTheManagersLeavesTheBehavioursAlone)
{
    TestBehaviour* a = Make("A", 0);
    TestBehaviour* b = Make("B", 7);
    a->onUpdate = [&] { Enable(b, false); Enable(b, true); }; // B waits in its pending list
    EXPECT_EQ(Names({"A"}), Pass());
    a->onUpdate = nullptr;

    s_Calls.clear();
    CleanupBehaviourManagers();
    EXPECT_TRUE(s_Calls.empty());
    EXPECT_EQ(0, a->removes);
    EXPECT_EQ(1, b->removes);
    EXPECT_TRUE(a->IsAddedToManager());
    EXPECT_TRUE(b->IsAddedToManager());

    InitializeBehaviourManagers();
    Enable(a, false);
    Enable(b, false);
    EXPECT_EQ(1, a->removes);
    EXPECT_EQ(2, b->removes);
    EXPECT_TRUE(Pass().empty());
    Enable(a, true);
    EXPECT_EQ(Names({"A"}), Pass());
}

BEHAVIOUR_TEST(TransferWritesEnabledAfterTheComponent)
{
    TestBehaviour* behaviour = Make("A", 0);
    behaviour->SetEnabled(false);
    TransferTest::LayoutWriter writer;
    behaviour->Transfer(writer);
    ASSERT_EQ(2u, writer.fields.size());
    EXPECT_EQ("m_GameObject", writer.fields[0].name);
    EXPECT_EQ("m_Enabled", writer.fields[1].name);
    EXPECT_EQ(257u, writer.fields[1].metaFlags);
    EXPECT_EQ(0u, writer.bytes.size() % 4);
}
