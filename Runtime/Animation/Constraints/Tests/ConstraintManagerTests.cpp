#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <string>
#include <vector>
#include "Runtime/Animation/Constraints/ConstraintManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformMaths.h"

// No constraint class is registered outside the tests: these doubles stand in for the position
// and look-at components, registered under those class names.
class TestConstraint : public ConstraintBehaviour
{
    REGISTER_CLASS(TestConstraint, ConstraintBehaviour);

public:
    TestConstraint(MemLabelId label, ObjectCreationMode mode) : ConstraintBehaviour(label, mode), m_Node(this) {}

    float GetWeight() const override { return weight; }
    bool IsEvaluationEnabled() const override { return evaluationEnabled; }
    bool GetOffsetsAndAxesEnabled() const override { return offsetsAndAxesEnabled; }
    const dynamic_array<ConstraintSource>& GetSources() const override { return sources; }
    int32_t GetEvaluationMode() const override { return mode; }
    void AddToManager() override { GetConstraintManagerPtr()->AddBehaviour(m_Node, 0); }
    void RemoveFromManager() override
    {
        if (!keepListed)
            BaseBehaviourManager::RemoveBehaviour(m_Node);
    }

    float weight = 1.0f;
    bool evaluationEnabled = true;
    bool offsetsAndAxesEnabled = true;
    int32_t mode = 0;
    bool keepListed = false; // stays in the lists when its game object is deactivated
    dynamic_array<ConstraintSource> sources;

private:
    BehaviourListNode m_Node;
};
IMPLEMENT_REGISTER_CLASS(TestConstraint, 990701, .isAbstract = true);

class TestPositionConstraint : public TestConstraint
{
    REGISTER_CLASS(TestPositionConstraint, TestConstraint);

public:
    TestPositionConstraint(MemLabelId label, ObjectCreationMode mode) : TestConstraint(label, mode) {}
};
TypeRecord TestPositionConstraint::s_TypeRecord;
void TestPositionConstraint::RegisterClass(const char* module)
{
    RegisterClassType<TestPositionConstraint>("PositionConstraint", "", module, 990702, TypeRegistrationOptions{});
}

class TestLookAtConstraint : public TestConstraint
{
    REGISTER_CLASS(TestLookAtConstraint, TestConstraint);

public:
    TestLookAtConstraint(MemLabelId label, ObjectCreationMode mode) : TestConstraint(label, mode) {}
};
TypeRecord TestLookAtConstraint::s_TypeRecord;
void TestLookAtConstraint::RegisterClass(const char* module)
{
    RegisterClassType<TestLookAtConstraint>("LookAtConstraint", "", module, 990703, TypeRegistrationOptions{});
}

namespace constrainttest
{
const TestModules kConstraintTestModules = {
    .modules = {"Transform"},
    .classes = {
        DeclareClass<ConstraintBehaviour>("ConstraintBehaviour"),
        DeclareClass<TestConstraint>("TestConstraint"),
        DeclareClass<TestPositionConstraint>("PositionConstraint"),
        DeclareClass<TestLookAtConstraint>("LookAtConstraint"),
    },
    .gameObjects = true,
};

// Named as the suite; the engine's manager is ::ConstraintManager in here.
class ConstraintManager : public testing::Test
{
protected:
    void SetUp() override
    {
        SetUpTestModules(kConstraintTestModules);
        if (!IsJobQueueCreated())
            InitializeJobSystem();
        ASSERT_NE(nullptr, GetConstraintManagerPtr());
    }
    void TearDown() override
    {
        for (int32_t id : m_Made)
            if (Object* object = InstanceIDMapFind(id))
                DestroyObjectHighLevel(object);
    }

    Transform& Make(const char* name, Transform* parent = nullptr, Vector3f position = Vector3f())
    {
        GameObject* gameObject = ProduceObject<GameObject>();
        gameObject->Reset();
        gameObject->SetName(name);
        AddComponent(*gameObject, TypeOf<Transform>());
        gameObject->Activate();
        m_Made.push_back(gameObject->GetInstanceID());
        Transform& transform = *gameObject->QueryTransform();
        if (parent != nullptr)
        {
            EXPECT_TRUE(transform.SetParent(parent));
        }
        transform.SetLocalPosition(position);
        return transform;
    }

    template<class T = TestPositionConstraint>
    T& Constrain(Transform& target, std::vector<Transform*> sources, float weight = 1.0f)
    {
        // Without the one-per-game-object rule: several constraints may share a game object.
        Kestu::Component* added = AddComponentNoChecks(target.GetGameObject(), TypeOf<T>());
        EXPECT_NE(nullptr, added);
        T& constraint = *static_cast<T*>(added);
        for (Transform* source : sources)
            constraint.sources.push_back(ConstraintSource{PPtr<Transform>(source), 1.0f});
        constraint.weight = weight;
        return constraint;
    }

    std::vector<ConstraintBehaviour*> Ordered()
    {
        dynamic_array<ConstraintEntry> entries;
        GetConstraintManagerPtr()->IntegrateLists();
        CollectAndOrderConstraints(*GetConstraintManagerPtr(), entries);
        std::vector<ConstraintBehaviour*> out;
        for (const ConstraintEntry& entry : entries)
            out.push_back(entry.behaviour);
        return out;
    }

    std::vector<int32_t> m_Made;
};

TEST_F(ConstraintManager, EmptyUpdateSchedulesNothingAndOwnsItsLoopSystem)
{
    const int32_t system = FindPlayerLoopSystem("PreLateUpdate", "ConstraintManagerUpdate");
    ASSERT_GE(system, 0);
    ::ConstraintManager* manager = GetConstraintManagerPtr();
    ASSERT_NE(nullptr, manager);
    const PlayerLoopCallback installed = g_PlayerLoopCallbacks[system];
    ASSERT_NE(nullptr, installed);

    installed();
    EXPECT_EQ(0u, manager->GetLastScheduledGroupCount());

    // A manager's destruction empties the system.
    {
        ::ConstraintManager second;
        EXPECT_EQ(installed, g_PlayerLoopCallbacks[system]);
    }
    EXPECT_EQ(nullptr, g_PlayerLoopCallbacks[system]);
    g_PlayerLoopCallbacks[system] = installed;
}

TEST_F(ConstraintManager, OrderOnOneGameObject)
{
    Transform& source = Make("S", nullptr, Vector3f(4, 0, 0));
    Transform& x = Make("X");
    Transform& child = Make("C", &x, Vector3f(0, 1, 0));
    TestPositionConstraint& first = Constrain(x, {&source});
    TestPositionConstraint& second = Constrain(x, {&child});
    EXPECT_EQ((std::vector<ConstraintBehaviour*>{&first, &second}), Ordered());
    // The second reads its source after the first moved X.
    GetConstraintManagerPtr()->Update();
    EXPECT_EQ(2u, GetConstraintManagerPtr()->GetLastScheduledGroupCount());
    EXPECT_EQ(Vector3f(4, 1, 0), x.GetLocalPosition());
}

TEST_F(ConstraintManager, OrderFollowsSourcesAndHierarchy)
{
    // A on X with source Y outside X's hierarchy carrying B: B first.
    {
        Transform& x = Make("X");
        Transform& y = Make("Y");
        Transform& z = Make("Z");
        TestPositionConstraint& a = Constrain(x, {&y});
        TestPositionConstraint& b = Constrain(y, {&z});
        EXPECT_EQ((std::vector<ConstraintBehaviour*>{&b, &a}), Ordered());
        DestroyObjectHighLevel(&a);
        DestroyObjectHighLevel(&b);
    }
    // A on X with source Y a child of X carrying B: A first.
    {
        Transform& x = Make("X2");
        Transform& y = Make("Y2", &x);
        Transform& z = Make("Z2");
        TestPositionConstraint& b = Constrain(y, {&z});
        TestPositionConstraint& a = Constrain(x, {&y});
        EXPECT_EQ((std::vector<ConstraintBehaviour*>{&a, &b}), Ordered());
        DestroyObjectHighLevel(&a);
        DestroyObjectHighLevel(&b);
    }
}

TEST_F(ConstraintManager, OrderOfMutualSourcesTerminates)
{
    Transform& p = Make("P");
    Transform& q = Make("Q");
    Constrain(p, {&q});
    Constrain(q, {&p});
    dynamic_array<ConstraintEntry> entries;
    GetConstraintManagerPtr()->IntegrateLists();
    CollectAndOrderConstraints(*GetConstraintManagerPtr(), entries);
    ASSERT_EQ(2u, entries.size());
    // Each starts at 1 and gains both snapshots (1 + 1).
    EXPECT_EQ(3, entries[0].order);
    EXPECT_EQ(3, entries[1].order);
    GetConstraintManagerPtr()->Update();
    EXPECT_EQ(1u, GetConstraintManagerPtr()->GetLastScheduledGroupCount());
}

TEST_F(ConstraintManager, OrderSkipsInactiveButKeepsThemListed)
{
    Transform& x = Make("X");
    Transform& child = Make("C", &x);
    Transform& source = Make("S");
    TestPositionConstraint& onChild = Constrain(child, {&source});
    TestPositionConstraint& onX = Constrain(x, {&source});
    onChild.keepListed = true;
    auto orders = [&onX]() {
        dynamic_array<ConstraintEntry> entries;
        GetConstraintManagerPtr()->IntegrateLists();
        CollectAndOrderConstraints(*GetConstraintManagerPtr(), entries);
        std::vector<int32_t> out(2, 0);
        for (const ConstraintEntry& entry : entries)
            out[entry.behaviour == &onX ? 0 : 1] = entry.order;
        return out;
    };
    EXPECT_EQ((std::vector<int32_t>{2, 1}), orders());
    child.GetGameObject().Deactivate(0);
    EXPECT_EQ((std::vector<int32_t>{1, 1}), orders());
}

TEST_F(ConstraintManager, OrderLaterGroupSeesEarlierResult)
{
    Transform& source = Make("S", nullptr, Vector3f(4, 0, 0));
    Transform& middle = Make("M");
    Transform& last = Make("L");
    Constrain(middle, {&source});
    Constrain(last, {&middle});
    GetConstraintManagerPtr()->Update();
    EXPECT_EQ(2u, GetConstraintManagerPtr()->GetLastScheduledGroupCount());
    EXPECT_EQ(4.0f, last.GetPosition().x);
}

TEST_F(ConstraintManager, ApplyDestroyedSourceWritesRest)
{
    Transform& source = Make("S", nullptr, Vector3f(4, 0, 0));
    Transform& x = Make("X", nullptr, Vector3f(9, 9, 9));
    TestPositionConstraint& c = Constrain(x, {&source});
    c.fields.restValue = Vector3f(1, 2, 3);
    DestroyObjectHighLevel(&source.GetGameObject());
    GetConstraintManagerPtr()->Update();
    EXPECT_EQ(Vector3f(1, 2, 3), x.GetLocalPosition());
}

TEST_F(ConstraintManager, ApplyUnchangedResultQueuesNothing)
{
    Transform& source = Make("S", nullptr, Vector3f(4, 0, 0));
    Transform& x = Make("X", nullptr, Vector3f(4, 0, 0));
    Constrain(x, {&source});
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    int32_t system = dispatch.RegisterSystem("ConstraintWatch", 1u << TransformChangeDispatch::kInterestedInGlobalTranslation);
    ASSERT_GE(system, 0);
    const TransformAccess access = x.GetTransformAccess();
    dispatch.CopyCachedSystemMasks(*access.hierarchy);
    dispatch.SetSystemInterested(*access.hierarchy, access.index, system, true);
    dynamic_array<TransformAccess> changed;
    dispatch.GetAndClearChangedTransforms(system, changed);

    GetConstraintManagerPtr()->Update();
    EXPECT_EQ(0u, dispatch.GetAndClearChangedTransforms(system, changed));

    source.SetLocalPosition(Vector3f(5, 0, 0));
    GetConstraintManagerPtr()->Update();
    EXPECT_EQ(1u, dispatch.GetAndClearChangedTransforms(system, changed));
    EXPECT_EQ(5.0f, x.GetLocalPosition().x);
    dispatch.UnregisterSystem(system);
}

TEST_F(ConstraintManager, ApplyRecordWeights)
{
    Transform& source = Make("S");
    Transform& x = Make("X");
    struct Case
    {
        bool lookAt;
        int32_t mode;
        float weight;
        float expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c : {Case{false, 2, 0.3f, 1.0f}, Case{false, 0, 1.5f, 1.0f}, Case{true, 0, 1.5f, 1.5f}, Case{false, 0, nan, 0.0f}, Case{true, 0, nan, nan}})
    {
        TestConstraint& constraint = c.lookAt ? static_cast<TestConstraint&>(Constrain<TestLookAtConstraint>(x, {&source}, c.weight))
                                              : static_cast<TestConstraint&>(Constrain<TestPositionConstraint>(x, {&source}, c.weight));
        constraint.mode = c.mode;
        dynamic_array<ConstraintJobRecord> records;
        ASSERT_EQ(1, BuildConstraintJobRecords(constraint, records));
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(records[0].weight));
        else
            EXPECT_EQ(c.expected, records[0].weight) << c.mode << " " << c.weight;
        EXPECT_EQ(c.lookAt ? kConstraintAim : kConstraintPosition, records[0].kind);
        DestroyObjectHighLevel(&constraint);
    }
}

TEST_F(ConstraintManager, ApplyLaterRecordOfAGroupWins)
{
    Transform& x = Make("X");
    ConstraintJobData data;
    for (int i = 0; i < 2; ++i)
    {
        data.records.push_back(ConstraintJobRecord());
        data.records.back().constrained = x.GetTransformAccess();
    }
    data.ResetOutputs();
    data.localOutputs[0].translation = Vector4f(1, 1, 1, 0);
    data.localOutputs[0].scale = Vector4f(2, 2, 2, 0);
    data.changeFlags[0] = kConstraintChangeTranslation | kConstraintChangeScale;
    data.localOutputs[1].translation = Vector4f(5, 6, 7, 0);
    data.changeFlags[1] = kConstraintChangeTranslation;
    ApplyConstraintOutputs(data);
    EXPECT_EQ(Vector3f(5, 6, 7), x.GetLocalPosition());
    EXPECT_EQ(Vector3f(2, 2, 2), x.GetLocalScale());
}
} // namespace constrainttest
