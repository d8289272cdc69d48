// Rigidbody2D: moves through the pose record, velocities, static-body refusals, body types,
// mass, constraints, sleep, the stored forms, root motion and the body's life cycle.
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "Modules/Physics2D/Box2D/b2WheelJoint.h"
#include "Modules/Physics2D/Public/Physics2DMaths.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Animation/RootMotionData.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Tests/StartupManagersTestSupport.h"

using startuptest::BuildTypeTree;
using startuptest::ReadLayout;
using startuptest::ReadWithTypeTree;
using startuptest::WriteLayout;

namespace rigidbody2dtest
{
using physics2d::kDegToRad;
using physics2dtest::AddBox;

// The suite's name is the class's: the tests name the class itself as ::Rigidbody2D.
class Rigidbody2D : public physics2dtest::Physics2D
{
protected:
    void SetUp() override
    {
        Physics2D::SetUp();
        Settings().m_AutoSimulation = false;
    }
    // A body on an inactive game object: it has no kb2 body.
    ::Rigidbody2D& Detached(const char* name)
    {
        GameObject& gameObject = MakeObject(name, Vector3f(0.0f, 0.0f, 0.0f));
        gameObject.SetSelfActive(false);
        return *static_cast<::Rigidbody2D*>(AddComponentByName(gameObject, "Rigidbody2D"));
    }
    static Vector2f Velocity(::Rigidbody2D& body) { return Vector2f(body.GetBody()->GetLinearVelocity().x, body.GetBody()->GetLinearVelocity().y); }
};

TEST_F(Rigidbody2D, KinematicMovePositionArrivesInOneStepAndRestoresItsState)
{
    ::Rigidbody2D& body = MakeBody("Mover", Vector3f(1.0f, 1.0f, 0.0f), ::Rigidbody2D::kKinematic);
    body.m_LinearDrag = 0.3f;
    body.PostLoad(kPostLoadModeDefault);
    body.SetVelocity(Vector2f(0.5f, 0.0f));
    body.MovePosition(Vector2f(3.0f, 4.0f));
    EXPECT_EQ(0.0f, body.GetBody()->m_linearDamping);
    EXPECT_EQ(Vector2f(0.5f, 0.0f), body.GetVelocity()) << "the saved velocity while the move is pending";
    ASSERT_TRUE(Manager().SimulateFromScript(Manager().DefaultPhysicsSceneHandle(), Time().GetFixedDeltaTime()));
    EXPECT_NEAR(3.0f, BodyPosition(body).x, 1e-5f);
    EXPECT_NEAR(4.0f, BodyPosition(body).y, 1e-5f);
    EXPECT_NEAR(3.0f, TransformOf(body).GetPosition().x, 1e-5f);
    EXPECT_EQ(Vector2f(0.5f, 0.0f), Velocity(body));
    EXPECT_EQ(0.3f, body.GetBody()->m_linearDamping);
    EXPECT_FALSE(body.GetPoseRecord().movePositionPending);
}

TEST_F(Rigidbody2D, TheSecondMoveWinsAndTheFirstSavedVelocityReturns)
{
    ::Rigidbody2D& body = MakeBody("Mover", Vector3f(0.0f, 0.0f, 0.0f), ::Rigidbody2D::kKinematic);
    body.SetVelocity(Vector2f(-1.0f, 2.0f));
    body.MovePosition(Vector2f(5.0f, 5.0f));
    body.MovePosition(Vector2f(-2.0f, 1.0f));
    ASSERT_TRUE(Step(Time().GetFixedDeltaTime()));
    EXPECT_NEAR(-2.0f, BodyPosition(body).x, 1e-5f);
    EXPECT_NEAR(1.0f, BodyPosition(body).y, 1e-5f);
    EXPECT_EQ(Vector2f(-1.0f, 2.0f), Velocity(body));
}

// A velocity set while a move is pending replaces the saved one and acts when the move ends.
TEST_F(Rigidbody2D, VelocitiesSetDuringAMoveTakeEffectAfterTheStep)
{
    ::Rigidbody2D& body = MakeBody("Mover", Vector3f(0.0f, 0.0f, 0.0f), ::Rigidbody2D::kKinematic);
    body.MovePosition(Vector2f(1.0f, 0.0f));
    body.MoveRotation(45.0f);
    body.SetVelocity(Vector2f(0.0f, 3.0f));
    body.SetAngularVelocity(90.0f);
    EXPECT_NEAR(50.0f, Velocity(body).x, 1e-3f) << "the move's velocity holds during the step";
    ASSERT_TRUE(Step(Time().GetFixedDeltaTime()));
    EXPECT_NEAR(1.0f, BodyPosition(body).x, 1e-5f);
    EXPECT_NEAR(45.0f * kDegToRad, body.GetBody()->GetAngle(), 1e-5f);
    EXPECT_EQ(Vector2f(0.0f, 3.0f), body.GetVelocity());
    EXPECT_NEAR(90.0f, body.GetAngularVelocity(), 1e-4f);
}

TEST_F(Rigidbody2D, StaticBodiesRefuseMotionWithOneWarningEach)
{
    ::Rigidbody2D& body = MakeBody("Wall", Vector3f(2.0f, 0.0f, 0.0f), ::Rigidbody2D::kStatic);
    body.MovePosition(Vector2f(9.0f, 9.0f));
    body.SetVelocity(Vector2f(1.0f, 0.0f));
    body.SetAngularVelocity(10.0f);
    body.MoveRotation(10.0f);
    EXPECT_EQ((std::vector<std::string>{"Cannot use 'MovePosition' on a static body.", "Cannot use 'velocity' on a static body.",
                  "Cannot use 'angularVelocity' on a static body.", "Cannot use 'MoveRotation' on a static body."}),
        m_Log.MessagesOf({LogTypeWarning}));
    for (int32_t id : m_Log.InstanceIDs())
        EXPECT_EQ(body.GetInstanceID(), id);
    EXPECT_FALSE(body.GetPoseRecord().movePositionPending);
    EXPECT_EQ(b2Vec2(2.0f, 0.0f), body.GetBody()->GetPosition());
    EXPECT_EQ(Vector2f(), body.GetVelocity());
    EXPECT_EQ(0.0f, body.GetAngularVelocity());

    // Without a kb2 body nothing happens and nothing is said.
    m_Log.Clear();
    ::Rigidbody2D& detached = Detached("Detached");
    ASSERT_EQ(nullptr, detached.GetBody());
    detached.MovePosition(Vector2f(1.0f, 1.0f));
    detached.SetVelocity(Vector2f(1.0f, 1.0f));
    detached.SetAngularVelocity(5.0f);
    EXPECT_TRUE(m_Log.Messages().empty());
    EXPECT_FALSE(detached.GetPoseRecord().movePositionPending);
}

// Deviation: a fixed step of 0 cannot carry a move; it is refused with nothing changed.
TEST_F(Rigidbody2D, MovePositionIsRefusedWithoutAFixedStep)
{
    ::Rigidbody2D& body = MakeBody("Mover", Vector3f(0.0f, 0.0f, 0.0f), ::Rigidbody2D::kKinematic);
    Time().SetFixedDeltaTime(0.0f);
    body.MovePosition(Vector2f(4.0f, 0.0f));
    Time().SetFixedDeltaTime(0.02f);
    EXPECT_FALSE(body.GetPoseRecord().movePositionPending);
    EXPECT_EQ(Vector2f(), Velocity(body));
    EXPECT_EQ(1, m_Log.Count("Cannot use 'MovePosition' while the fixed time step is 0"));
}

TEST_F(Rigidbody2D, BecomingStaticStopsTheBodyAndDropsJointsAndParent)
{
    ::Rigidbody2D& parent = MakeBody("Parent", Vector3f(0.0f, 0.0f, 0.0f));
    ::Rigidbody2D& body = MakeBody("Body", Vector3f(1.0f, 0.0f, 0.0f), ::Rigidbody2D::kDynamic, &TransformOf(parent));
    body.m_Constraints = ::Rigidbody2D::kFreezePositionX | ::Rigidbody2D::kFreezePositionY;
    body.UpdateConstraints(false);
    body.SetVelocity(Vector2f(3.0f, 1.0f));
    body.SetAngularVelocity(30.0f);
    ASSERT_NE(nullptr, body.GetFreezeJoint(0));
    ASSERT_NE(nullptr, body.GetFreezeJoint(1));
    EXPECT_EQ(&parent, body.GetParentBody());

    body.SetBodyType(::Rigidbody2D::kStatic, false);
    EXPECT_EQ(kb2::b2_staticBody, body.GetBody()->GetType());
    EXPECT_EQ(b2Vec2(0.0f, 0.0f), body.GetBody()->GetLinearVelocity());
    EXPECT_EQ(0.0f, body.GetBody()->GetAngularVelocity());
    EXPECT_EQ(nullptr, body.GetFreezeJoint(0));
    EXPECT_EQ(nullptr, body.GetFreezeJoint(1));
    EXPECT_EQ(nullptr, body.GetBody()->GetJointList());
    EXPECT_EQ(nullptr, body.GetParentBody());
}

TEST_F(Rigidbody2D, MassFollowsTheBodysSettings)
{
    ::Rigidbody2D& body = MakeBody("Heavy", Vector3f(0.0f, 0.0f, 0.0f));
    AddBox(body, 1.0f, 0.5f, 3.0f);
    body.SetUseAutoMass(true);
    EXPECT_FLOAT_EQ(6.0f, body.GetMass());
    EXPECT_FLOAT_EQ(6.0f, body.GetBody()->GetMass());
    body.SetMass(2.0f);
    EXPECT_EQ(1, m_Log.Count("Mass cannot be set on the rigid-body when it is using auto-mass."));
    EXPECT_EQ(body.GetInstanceID(), m_Log.InstanceIDs().back());
    EXPECT_FLOAT_EQ(6.0f, body.GetMass());

    body.SetUseAutoMass(false);
    body.SetMass(5.0f);
    EXPECT_FLOAT_EQ(5.0f, body.GetBody()->GetMass());
    body.SetMass(-1.0f);
    EXPECT_FLOAT_EQ(0.0001f, body.GetMass());
}

// The freeze joints sit at the centre of mass and follow it when the shapes change.
TEST_F(Rigidbody2D, FreezeJointsAreAnchoredAtTheCentreOfMass)
{
    ::Rigidbody2D& body = MakeBody("Frozen", Vector3f(2.0f, 3.0f, 0.0f));
    body.m_Constraints = ::Rigidbody2D::kFreezePositionX;
    body.UpdateConstraints(false);
    ASSERT_NE(nullptr, body.GetFreezeJoint(0));
    EXPECT_EQ(nullptr, body.GetFreezeJoint(1));
    EXPECT_EQ(b2Vec2(2.0f, 3.0f), static_cast<kb2::b2WheelJoint*>(body.GetFreezeJoint(0))->GetAnchorB());

    b2PolygonShape offset;
    offset.SetAsBox(0.5f, 0.5f, b2Vec2(1.0f, 0.0f), 0.0f);
    kb2::b2FixtureDef def;
    def.shape = &offset;
    def.density = 1.0f;
    body.GetBody()->CreateFixture(def);
    const b2Vec2 anchor = static_cast<kb2::b2WheelJoint*>(body.GetFreezeJoint(0))->GetAnchorB();
    EXPECT_NEAR(3.0f, anchor.x, 1e-5f);
    EXPECT_NEAR(3.0f, anchor.y, 1e-5f);

    body.SetVelocity(Vector2f(4.0f, 0.0f));
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(Step());
    EXPECT_NEAR(2.0f, BodyPosition(body).x, 1e-3f) << "x stays while the body falls";
    EXPECT_LT(BodyPosition(body).y, 2.0f);

    body.m_Constraints = ::Rigidbody2D::kFreezeRotation;
    body.UpdateConstraints(false);
    EXPECT_TRUE(body.GetBody()->IsFixedRotation());
    EXPECT_EQ(nullptr, body.GetFreezeJoint(0));
}

TEST_F(Rigidbody2D, StartAsleepSleepsAtOnceAndNeverSleepWakes)
{
    ::Rigidbody2D& body = MakeBody("Sleeper", Vector3f(0.0f, 0.0f, 0.0f));
    body.SetSleepMode(::Rigidbody2D::kStartAsleep);
    EXPECT_TRUE(body.IsSleeping());
    EXPECT_TRUE(body.GetBody()->IsStartAsleep());
    body.SetSleepMode(::Rigidbody2D::kNeverSleep);
    EXPECT_FALSE(body.IsSleeping());
    EXPECT_FALSE(body.GetBody()->IsSleepingAllowed());
}

// The stored form: hand-laid bytes, then the checks and the body they make.
std::vector<uint8_t> StoredBody(int32_t gameObject, int32_t bodyType)
{
    startuptest::Bytes stored;
    stored.Int(gameObject).Int64(0);                         // m_GameObject
    stored.Int(bodyType);                                    // m_BodyType
    stored.Byte(1).Byte(1).Byte(0).Align();                  // simulated, full kinematic contacts, auto mass
    stored.Float(2.5f).Float(0.25f).Float(0.5f).Float(-2.0f); // mass, drags, gravity scale
    stored.Int(0).Int64(0);                                  // m_Material
    stored.Int(2).Int(0).Int(1).Int(4);                      // interpolate, sleeping, collision, constraints
    return stored.data;
}

TEST_F(Rigidbody2D, StoredBytesMakeTheirBody)
{
    struct Case
    {
        int32_t stored;
        int32_t checked;
        kb2::b2BodyType made;
    };
    for (const Case& c : {Case{1, 1, kb2::b2_kinematicBody}, Case{3, 3, kb2::b2_staticBody}, Case{4, 0, kb2::b2_dynamicBody}})
    {
        SCOPED_TRACE(c.stored);
        ::Rigidbody2D& body = Detached("Stored");
        const std::vector<uint8_t> bytes = StoredBody(body.GetGameObject().GetInstanceID(), c.stored);
        ASSERT_TRUE(ReadLayout(bytes, body));
        EXPECT_EQ(bytes, WriteLayout(body));
        body.CheckConsistency();
        EXPECT_EQ(c.checked, body.m_BodyType);
        body.GetGameObject().SetSelfActive(true);
        ASSERT_NE(nullptr, body.GetBody());
        EXPECT_EQ(c.made, body.GetBody()->GetType());
        EXPECT_TRUE(body.m_UseFullKinematicContacts);
        EXPECT_EQ(2.5f, body.GetMass());
        EXPECT_EQ(-2.0f, body.GetBody()->m_gravityScale);
        EXPECT_EQ(0.25f, body.GetBody()->m_linearDamping);
        EXPECT_TRUE(body.GetBody()->IsBullet());
        EXPECT_TRUE(body.GetBody()->IsFixedRotation());
        EXPECT_EQ(::Rigidbody2D::kExtrapolate, body.m_Interpolate);
    }
}

TEST_F(Rigidbody2D, CheckConsistencyClampsTheStoredValues)
{
    ::Rigidbody2D& body = Detached("Checked");
    body.SetMass(NAN);
    body.m_LinearDrag = -1.0f;
    body.m_AngularDrag = 2e6f;
    body.m_GravityScale = -5e6f;
    body.m_Interpolate = 3;
    body.m_SleepingMode = -1;
    body.m_CollisionDetection = 2;
    body.CheckConsistency();
    EXPECT_EQ(0.0001f, body.GetMass());
    EXPECT_EQ(0.0f, body.m_LinearDrag);
    EXPECT_EQ(1e6f, body.m_AngularDrag);
    EXPECT_EQ(-1e6f, body.m_GravityScale);
    EXPECT_EQ(::Rigidbody2D::kInterpolateNone, body.m_Interpolate);
    EXPECT_EQ(::Rigidbody2D::kStartAwake, body.m_SleepingMode);
    EXPECT_EQ(::Rigidbody2D::kDiscrete, body.m_CollisionDetection);
}

// Older stored forms, described by their own transfers.
struct OlderRigidbody2D
{
    int32_t version = 3;
    int32_t gameObject = 0;
    bool isKinematic = false;
    bool fixedAngle = false;
    int32_t constraints = 0;

    static const char* GetTypeString() { return "Rigidbody2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        PPtr<GameObject> owner(gameObject);
        transfer.Transfer(owner, "m_GameObject");
        transfer.Transfer(isKinematic, "m_IsKinematic");
        if (version <= 1)
            transfer.Transfer(fixedAngle, "m_FixedAngle");
        transfer.Align();
        transfer.Transfer(constraints, "m_Constraints");
    }
};

TEST_F(Rigidbody2D, OlderVersionsConvertTheirFields)
{
    struct Case
    {
        int32_t version;
        bool isKinematic;
        bool fixedAngle;
        int32_t constraints;
        int32_t bodyType;
        int32_t expectedConstraints;
    };
    const Case cases[] = {
        {3, true, false, 1, ::Rigidbody2D::kKinematic, 1},
        {3, false, false, 0, ::Rigidbody2D::kDynamic, 0},
        {1, false, true, 2, ::Rigidbody2D::kDynamic, 2 | ::Rigidbody2D::kFreezeRotation},
        {1, true, false, 4, ::Rigidbody2D::kKinematic, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        ::Rigidbody2D& body = Detached("Older");
        body.m_BodyType = ::Rigidbody2D::kStatic;
        OlderRigidbody2D older{c.version, body.GetGameObject().GetInstanceID(), c.isKinematic, c.fixedAngle, c.constraints};
        TypeTree tree(MemLabelIdentifier::TempAlloc);
        BuildTypeTree(older, tree);
        ReadWithTypeTree(tree, WriteLayout(older), body);
        EXPECT_EQ(c.bodyType, body.m_BodyType);
        EXPECT_EQ(c.expectedConstraints, body.m_Constraints);
    }
}

void SendRootMotion(::Rigidbody2D& body, RootMotionData& data)
{
    MessageData message;
    message.type = &NonObjectTypes::RootMotionData;
    message.pointerValue = &data;
    body.GetGameObject().SendMessageAny(kOnAnimatorMoveBuiltin, &message);
}

TEST_F(Rigidbody2D, RootMotionMovesAKinematicBodyByTheDelta)
{
    ::Rigidbody2D& body = MakeBody("Animated", Vector3f(1.0f, 1.0f, 0.0f), ::Rigidbody2D::kKinematic);
    RootMotionData data;
    data.deltaPosition = Vector3f(0.5f, -0.25f, 7.0f);
    data.targetRotation = physics2d::TurnAboutZ(Quaternionf(), 30.0f * kDegToRad);
    SendRootMotion(body, data);
    EXPECT_TRUE(data.didApply);
    EXPECT_EQ(b2Vec2(1.5f, 0.75f), body.GetBody()->GetPosition());
    EXPECT_NEAR(30.0f * kDegToRad, body.GetBody()->GetAngle(), 1e-6f);
    SendRootMotion(body, data);
    EXPECT_EQ(b2Vec2(1.5f, 0.75f), body.GetBody()->GetPosition()) << "applied once";
}

// The motion's velocity replaces the body's, but the gravity weight keeps that share of the
// vertical velocity and of gravity.
TEST_F(Rigidbody2D, RootMotionBlendsADynamicBodyByTheGravityWeight)
{
    ::Rigidbody2D& body = MakeBody("Animated", Vector3f(0.0f, 0.0f, 0.0f));
    body.SetVelocity(Vector2f(0.0f, -4.0f));
    RootMotionData data;
    data.deltaPosition = Vector3f(0.1f, 0.2f, 0.0f);
    data.targetRotation = physics2d::TurnAboutZ(Quaternionf(), 90.0f * kDegToRad);
    data.gravityWeight = 0.25f;
    const float invDeltaTime = Time().GetInvDeltaTime();
    SendRootMotion(body, data);
    EXPECT_TRUE(data.didApply);
    EXPECT_NEAR(0.1f * invDeltaTime, Velocity(body).x, 1e-4f);
    EXPECT_NEAR(0.25f * -4.0f + 0.75f * 0.2f * invDeltaTime, Velocity(body).y, 1e-4f);
    EXPECT_NEAR(0.75f * 9.81f, body.GetBody()->m_force.y, 1e-4f) << "three quarters of gravity cancelled";
    EXPECT_TRUE(body.GetPoseRecord().moveRotationPending);

    ::Rigidbody2D& wall = MakeBody("Wall", Vector3f(5.0f, 0.0f, 0.0f), ::Rigidbody2D::kStatic);
    RootMotionData ignored;
    ignored.deltaPosition = Vector3f(1.0f, 0.0f, 0.0f);
    SendRootMotion(wall, ignored);
    EXPECT_FALSE(ignored.didApply);
}

TEST_F(Rigidbody2D, ALayerChangeWakesTheBody)
{
    ::Rigidbody2D& body = MakeBody("Layered", Vector3f(0.0f, 0.0f, 0.0f));
    body.GetBody()->SetAwake(false);
    body.GetGameObject().SetLayer(4);
    EXPECT_FALSE(body.IsSleeping());
}

// Deactivation destroys the body; activation makes it again at the Transform's pose.
TEST_F(Rigidbody2D, TheBodyLivesWhileTheGameObjectIsActive)
{
    ::Rigidbody2D& body = MakeBody("Toggled", Vector3f(1.0f, 2.0f, 0.0f));
    const int32_t bodies = DefaultScene().GetWorld()->GetBodyCount();
    body.GetGameObject().SetSelfActive(false);
    EXPECT_EQ(nullptr, body.GetBody());
    EXPECT_EQ(bodies - 1, DefaultScene().GetWorld()->GetBodyCount());
    EXPECT_FALSE(body.GetDepthNode().IsInList());
    TransformOf(body).SetPosition(Vector3f(-3.0f, 4.0f, 0.0f));
    body.GetGameObject().SetSelfActive(true);
    ASSERT_NE(nullptr, body.GetBody());
    EXPECT_EQ(b2Vec2(-3.0f, 4.0f), body.GetBody()->GetPosition());
    EXPECT_TRUE(body.GetDepthNode().IsInList());
}

// Parent links follow added and removed bodies and new parents of the Transforms.
TEST_F(Rigidbody2D, ParentBodiesFollowTheHierarchy)
{
    GameObject& top = MakeObject("Top", Vector3f(0.0f, 0.0f, 0.0f));
    ::Rigidbody2D& child = MakeBody("Child", Vector3f(0.0f, 0.0f, 0.0f), ::Rigidbody2D::kDynamic, top.QueryTransform());
    EXPECT_EQ(nullptr, child.GetParentBody());
    ::Rigidbody2D& added = *static_cast<::Rigidbody2D*>(AddComponentByName(top, "Rigidbody2D"));
    EXPECT_EQ(&added, child.GetParentBody()) << "an added body becomes the parent of the bodies below";
    DestroyObjectHighLevel(&added);
    EXPECT_EQ(nullptr, child.GetParentBody()) << "and stops being it when it goes";

    ::Rigidbody2D& holder = MakeBody("Holder", Vector3f(0.0f, 0.0f, 0.0f));
    TransformOf(child).SetParent(&TransformOf(holder));
    EXPECT_EQ(&holder, child.GetParentBody());
    EXPECT_TRUE(DefaultScene().m_DepthOrderChanged);
    List<::Rigidbody2D>& depthOne = DefaultScene().m_DepthLists[1];
    EXPECT_EQ(&child, depthOne.First()->GetData());
}
} // namespace rigidbody2dtest
