// The component that gives a game object a body in its scene's 2D physics world. It owns one kb2
// body (while its game object is active), mirrors its serialized settings into it, supplies the
// body's mass rules (auto mass, the total mass, fixed rotation), owns the two wheel joints of the
// freeze-position constraints, and carries the pose record the step writes back and
// interpolates. Scripts move bodies through MovePosition and the velocities. Main thread only.
//
// Its shapes come from colliders on its game object and below, which attach their fixtures to
// this body; without any the body has mass 1 (or m_Mass) and inertia 1.
#pragma once
#include <cstdint>
#include "Modules/Physics2D/Box2D/b2Body.h"
#include "Modules/Physics2D/Public/BodyPoseRecord.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Runtime/BaseClasses/Component.h"
// The stored form starts with the component's game object reference, which needs the full class.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/LinkedList.h"

class Collider2D;
class PhysicsScene2D;
struct RootMotionData;

namespace kb2
{
class b2Joint;
}

// Private base: the rigid body is its body's mass settings, and those hold m_UseAutoMass and
// m_Mass.
class Rigidbody2D : public Kestu::Component, private kb2::MassSettings
{
    REGISTER_CLASS(Rigidbody2D, Kestu::Component);
    DECLARE_OBJECT_SERIALIZE()

public:
    enum BodyType : int32_t
    {
        kDynamic = 0,
        kKinematic = 1,
        kStatic = 2, // and every value but 0 and 1
    };
    enum Interpolation : int32_t
    {
        kInterpolateNone = 0,
        kInterpolate = 1,
        kExtrapolate = 2,
    };
    enum SleepMode : int32_t
    {
        kNeverSleep = 0,
        kStartAwake = 1,
        kStartAsleep = 2,
    };
    enum CollisionDetection : int32_t
    {
        kDiscrete = 0,
        kContinuous = 1,
    };
    enum Constraints : int32_t
    {
        kFreezePositionX = 1,
        kFreezePositionY = 2,
        kFreezeRotation = 4,
    };
    static constexpr uint32_t kBodyTypeMetaFlags = 0x800000;
    static constexpr uint32_t kConstraintsMetaFlags = 0xC00000;
    static constexpr float kMinMass = 0.0001f;
    static constexpr float kMaxLimit = 1000000.0f;

    Rigidbody2D(MemLabelId label, ObjectCreationMode mode);
    ~Rigidbody2D() override;

    // Creates the body when the game object is active; mode 0 or an activation re-applies
    // every setting; an added component takes over the bodies below it.
    void PostLoad(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;
    // The body goes (its joints, its depth list, its Transform interest); the rigid bodies
    // below look for their parent body again.
    void Deactivate(int32_t operation) override;
    // A body still alive at destruction goes without touching the game object.
    void CleanupBeforeDestroy() override;

    // Version 4; reading version 3 and older converts m_IsKinematic, version 1 m_FixedAngle.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The message handlers: "OnLayersChanged" and "OnAnimatorMoveBuiltin".
    static void InitializeClass();
    static void CleanupClass() {}

    // Nothing when a body exists or no physics scene takes one.
    void CreateBody();
    // Stores the type; a change (or force) converts the body in place.
    void SetBodyType(int32_t type, bool force);
    // With resync, turning it on takes the Transform's pose.
    void SetSimulated(bool on, bool resync);
    // Refused with a warning under auto mass.
    void SetMass(float mass);
    void SetUseAutoMass(bool on);
    void SetGravityScale(float scale);
    void SetSleepMode(int32_t mode);
    void SetMaterial(PPtr<PhysicsMaterial2D> material);

    // Script-facing operations; the static-body refusals are warnings with this component as
    // context. Angles in degrees.
    Vector2f GetPosition();
    void MovePosition(const Vector2f& target);
    void MoveRotation(float degrees);
    void SetVelocity(const Vector2f& velocity);
    Vector2f GetVelocity();
    void SetAngularVelocity(float degreesPerSecond);
    float GetAngularVelocity();
    // Dynamic bodies: mode 0 adds a force, mode 1 an impulse.
    void AddForce(const Vector2f& force, int32_t mode);
    bool IsSleeping() const;
    // The handler of "OnAnimatorMoveBuiltin".
    void ApplyRootMotion(RootMotionData& data);

    // The fixed-rotation flag and the freeze-position joints, anchored at the centre of mass;
    // with destroyOnly the joints just go.
    void UpdateConstraints(bool destroyOnly);
    // The enabled colliders on the body that no effector uses refilter (and, on a static body,
    // wake what touches them); then the body is woken.
    void ResyncColliders();
    // The colliders with fixtures on the body, each once; their count.
    size_t GetAttachedColliders(dynamic_array<Collider2D*>& out) const;
    // The rigid body of the game object or its nearest ancestor whose game object is active,
    // skipping excluded.
    static Rigidbody2D* FindRigidbody(GameObject& gameObject, const Rigidbody2D* excluded);
    // Moves the body to the depth list of its Transform's depth.
    void UpdateDepth();
    // For a body whose pose is no longer finite: origin, angle 0, no velocity.
    void ResetBodyPose();
    void BeginMovePosition(const Vector2f& target);
    void BeginMoveRotation(float radians);
    void EndMovePosition();
    void EndMoveRotation();
    // Wakes the body; a static body is instead kept asleep with no velocity or force.
    void WakeBody();
    // The velocity without a Transform sync first (the pose jobs read it).
    Vector2f ReadVelocity() const;
    // Previous and presented pose := current pose; no previous pose.
    void RestartPoseRecord();
    // The world is going away: forget the body without destroying it.
    void ForgetBody();

    kb2::b2Body* GetBody() const { return m_Body; }
    PhysicsScene2D* GetPhysicsScene() const { return m_Scene; }
    BodyPoseRecord& GetPoseRecord() { return m_Pose; }
    ListNode<Rigidbody2D>& GetDepthNode() { return m_DepthNode; }
    Rigidbody2D* GetParentBody() const { return m_ParentBody; }
    void SetParentBody(Rigidbody2D* parent) { m_ParentBody = parent; }
    kb2::b2Joint* GetFreezeJoint(int32_t axis) const { return m_FreezeJoints[axis]; }
    bool GetUseAutoMass() const { return useAutoMass; }
    float GetMass() const { return mass; }
    bool IsStaticType() const { return m_BodyType == kStatic; }

    int32_t m_BodyType;
    bool m_Simulated;
    bool m_UseFullKinematicContacts;
    float m_LinearDrag;
    float m_AngularDrag;
    float m_GravityScale;
    PPtr<PhysicsMaterial2D> m_Material;
    int32_t m_Interpolate;
    int32_t m_SleepingMode;
    int32_t m_CollisionDetection;
    int32_t m_Constraints;

private:
    // The body's mass reset moved its centre: the joints follow.
    void OnMassReset(kb2::b2Body& body) override;
    // Logs the refusal of a script operation on a static body.
    bool RefuseOnStatic(const char* operation) const;
    void DestroyBody(bool touchTransform);
    // Every collider of the game object and below that is enabled and active rebuilds, onto this
    // body when it is the nearest.
    void RecreateCollidersBelow();
    // The first Rigidbody2D of each child branch below the Transform looks for its parent body.
    void RefreshChildBodies(const Rigidbody2D* skip);
    kb2::b2BodyType MappedBodyType() const;

    kb2::b2Body* m_Body = nullptr;
    kb2::b2Joint* m_FreezeJoints[2] = {nullptr, nullptr}; // freeze X, freeze Y
    BodyPoseRecord m_Pose;
    ListNode<Rigidbody2D> m_DepthNode;
    Rigidbody2D* m_ParentBody = nullptr;
    PhysicsScene2D* m_Scene = nullptr;
    bool m_UpdatingConstraints = false;
};

template<class TransferFunction>
void Rigidbody2D::Transfer(TransferFunction& transfer)
{
    Kestu::Component::Transfer(transfer);
    transfer.SetVersion(4);
    transfer.Transfer(m_BodyType, "m_BodyType", kBodyTypeMetaFlags);
    TRANSFER(m_Simulated);
    TRANSFER(m_UseFullKinematicContacts);
    transfer.Transfer(useAutoMass, "m_UseAutoMass");
    transfer.Align();
    transfer.Transfer(mass, "m_Mass");
    TRANSFER(m_LinearDrag);
    TRANSFER(m_AngularDrag);
    TRANSFER(m_GravityScale);
    TRANSFER(m_Material);
    TRANSFER(m_Interpolate);
    TRANSFER(m_SleepingMode);
    TRANSFER(m_CollisionDetection);
    transfer.Transfer(m_Constraints, "m_Constraints", kConstraintsMetaFlags);
    if constexpr (TransferFunction::IsReading())
    {
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            bool fixedAngle = false;
            transfer.Transfer(fixedAngle, "m_FixedAngle");
            if (transfer.DidReadLastProperty())
                m_Constraints = fixedAngle ? (m_Constraints | kFreezeRotation) : (m_Constraints & ~kFreezeRotation);
        }
        if (transfer.IsVersionSmallerOrEqual(3))
        {
            bool isKinematic = false;
            transfer.Transfer(isKinematic, "m_IsKinematic");
            if (transfer.DidReadLastProperty())
                m_BodyType = isKinematic ? kKinematic : kDynamic;
        }
    }
}
