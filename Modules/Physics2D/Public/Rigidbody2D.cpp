#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include <cmath>
#include <algorithm>
#include "Modules/Physics2D/Box2D/b2World.h"
#include "Modules/Physics2D/Public/Collider2D.h"
#include "Modules/Physics2D/Public/Physics2DMaths.h"
#include "Modules/Physics2D/Public/PhysicsManager2D.h"
#include "Runtime/Animation/RootMotionData.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_REGISTER_CLASS(Rigidbody2D, 50, .initialize = &Rigidbody2D::InitializeClass, .cleanup = &Rigidbody2D::CleanupClass);
IMPLEMENT_OBJECT_SERIALIZE(Rigidbody2D)

using physics2d::Clamp;
using physics2d::kDegToRad;
using physics2d::kRadToDeg;
using physics2d::ZAngle;

namespace
{
// Below this a velocity counts as none when a body starts asleep.
constexpr float kRestingSpeed = 1.1920929e-7f;
constexpr float kGravityScaleTolerance = 1e-6f;

void OnLayersChanged(Object* receiver, int32_t, MessageData*)
{
    static_cast<Rigidbody2D*>(receiver)->WakeBody();
}

void OnAnimatorMoveBuiltin(Object* receiver, int32_t, MessageData* data)
{
    if (data != nullptr && data->pointerValue != nullptr)
        static_cast<Rigidbody2D*>(receiver)->ApplyRootMotion(*static_cast<RootMotionData*>(data->pointerValue));
}

void AutoSync()
{
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->AutoSyncTransforms();
}

} // namespace

Rigidbody2D::Rigidbody2D(MemLabelId label, ObjectCreationMode mode)
    : Kestu::Component(label, mode), m_BodyType(kDynamic), m_Simulated(true), m_UseFullKinematicContacts(false), m_LinearDrag(0.0f),
      m_AngularDrag(0.05f), m_GravityScale(1.0f), m_Interpolate(kInterpolateNone), m_SleepingMode(kStartAwake),
      m_CollisionDetection(kDiscrete), m_Constraints(0), m_DepthNode(this)
{
    m_Pose.owner = this;
}

Rigidbody2D::~Rigidbody2D() = default;

void Rigidbody2D::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterMessageCallback(TypeOf<Rigidbody2D>(), kOnLayersChanged, &OnLayersChanged, nullptr);
    handler.RegisterMessageCallback(TypeOf<Rigidbody2D>(), kOnAnimatorMoveBuiltin, &OnAnimatorMoveBuiltin, &NonObjectTypes::RootMotionData);
}

void Rigidbody2D::Reset()
{
    Kestu::Component::Reset();
    m_BodyType = kDynamic;
    m_Simulated = true;
    m_UseFullKinematicContacts = false;
    useAutoMass = false;
    mass = 1.0f;
    m_LinearDrag = 0.0f;
    m_AngularDrag = 0.05f;
    m_GravityScale = 1.0f;
    m_Material = PPtr<PhysicsMaterial2D>();
    m_Interpolate = kInterpolateNone;
    m_SleepingMode = kStartAwake;
    m_CollisionDetection = kDiscrete;
    m_Constraints = 0;
}

void Rigidbody2D::CheckConsistency()
{
    Kestu::Component::CheckConsistency();
    // 3 is kept: every value but Dynamic and Kinematic makes a static body.
    if (m_BodyType >= 4)
        m_BodyType = kDynamic;
    mass = Clamp(mass, kMinMass, kMaxLimit);
    m_LinearDrag = Clamp(m_LinearDrag, 0.0f, kMaxLimit);
    m_AngularDrag = Clamp(m_AngularDrag, 0.0f, kMaxLimit);
    m_GravityScale = Clamp(m_GravityScale, -kMaxLimit, kMaxLimit);
    // Negative values, which no setting has, are out of range as well.
    if (uint32_t(m_Interpolate) >= 3)
        m_Interpolate = kInterpolateNone;
    if (uint32_t(m_SleepingMode) >= 3)
        m_SleepingMode = kStartAwake;
    if (uint32_t(m_CollisionDetection) >= 2)
        m_CollisionDetection = kDiscrete;
}

kb2::b2BodyType Rigidbody2D::MappedBodyType() const
{
    return m_BodyType == kDynamic ? kb2::b2_dynamicBody : (m_BodyType == kKinematic ? kb2::b2_kinematicBody : kb2::b2_staticBody);
}

void Rigidbody2D::CreateBody()
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    GameObject* gameObject = GetGameObjectPtr();
    if (m_Body != nullptr || manager == nullptr || gameObject == nullptr)
        return;
    PhysicsScene2D* scene = manager->GetPhysicsScene(*gameObject);
    if (scene == nullptr || scene->GetWorld() == nullptr)
        return;

    kb2::b2BodyDef def;
    def.type = MappedBodyType();
    def.linearDamping = m_LinearDrag;
    def.angularDamping = m_AngularDrag;
    def.gravityScale = m_GravityScale;
    def.bullet = m_CollisionDetection == kContinuous;
    def.fixedRotation = (m_Constraints & kFreezeRotation) != 0;
    def.enabled = m_Simulated;
    def.userData = this;
    if (m_BodyType == kStatic)
    {
        def.allowSleep = true;
        def.awake = false;
    }
    else
    {
        def.allowSleep = m_SleepingMode != kNeverSleep;
        def.awake = m_SleepingMode != kStartAsleep;
    }
    Transform* transform = GetTransformOfObject(this);
    if (gameObject->IsActive() && transform != nullptr)
    {
        m_Pose.current.position = transform->GetPosition();
        m_Pose.current.rotation = transform->GetRotation();
        def.position = b2Vec2(m_Pose.current.position.x, m_Pose.current.position.y);
        def.angle = ZAngle(m_Pose.current.rotation);
    }
    m_Body = scene->GetWorld()->CreateBody(def);
    if (m_Body == nullptr)
        return;
    m_Scene = scene;
    m_Body->SetMassSettings(this);
    m_Body->ResetMassData();
    RestartPoseRecord();
    manager->AddToDepthList(*scene, *this);
    manager->AddRigidbodyInterest(*this);
    manager->RefreshParentBody(*this, nullptr);
}

void Rigidbody2D::PostLoad(int32_t mode)
{
    Kestu::Component::PostLoad(mode);
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActive() && m_Body == nullptr)
        CreateBody();

    if ((mode & 7) == 0 && m_Body != nullptr)
    {
        m_Body->SetEnabled(m_Simulated);
        SetBodyType(m_BodyType, true);
        if (useAutoMass)
            m_Body->ResetMassData();
        else
            SetMass(mass);
        m_LinearDrag = Clamp(m_LinearDrag, 0.0f, kMaxLimit);
        if (!m_Pose.movePositionPending)
            m_Body->m_linearDamping = m_LinearDrag;
        m_AngularDrag = Clamp(m_AngularDrag, 0.0f, kMaxLimit);
        if (!m_Pose.moveRotationPending)
            m_Body->m_angularDamping = m_AngularDrag;
        SetGravityScale(m_GravityScale);
        RestartPoseRecord();
        m_Body->SetBullet(m_CollisionDetection == kContinuous);
        SetSleepMode(m_SleepingMode);
        if (m_SleepingMode == kNeverSleep)
            WakeBody();
        else if ((mode & kPostLoadModeActivated) != 0)
        {
            if (m_SleepingMode == kStartAsleep)
                m_Body->SetAwake(false);
            else
                WakeBody();
        }
    }

    // The colliders and bodies below an added rigid body now have it as their body.
    if ((mode & kPostLoadModeCreated) != 0)
    {
        RecreateCollidersBelow();
        RefreshChildBodies(nullptr);
    }

    if (mode == 0 || (mode & 0x14) != 0)
    {
        SetMaterial(m_Material);
        ResyncColliders();
        if (PhysicsManager2D* manager = GetPhysicsManager2D())
            manager->RefreshParentBody(*this, nullptr);
    }
}

void Rigidbody2D::RecreateCollidersBelow()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    dynamic_array<Kestu::Component*> colliders(MemLabelIdentifier::TempAlloc);
    GetComponentsInChildrenRecursive(*gameObject, false, TypeOf<Collider2D>(), colliders);
    for (Kestu::Component* component : colliders)
    {
        Collider2D* collider = static_cast<Collider2D*>(component);
        if (collider->GetEnabled() && collider->GetGameObject().IsActive())
            collider->Recreate(nullptr);
    }
}

void Rigidbody2D::RefreshChildBodies(const Rigidbody2D* skip)
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    Transform* transform = GetTransformOfObject(this);
    if (manager == nullptr || transform == nullptr)
        return;
    // Depth first down each branch, stopping at the first body found.
    dynamic_array<Transform*> pending(MemLabelIdentifier::TempAlloc);
    for (int i = transform->GetChildrenCount(); i-- > 0;)
        pending.push_back(&transform->GetChild(i));
    while (!pending.empty())
    {
        Transform* child = pending.back();
        pending.pop_back();
        GameObject* gameObject = child->GetGameObjectPtr();
        Rigidbody2D* body = gameObject != nullptr ? gameObject->QueryComponent<Rigidbody2D>() : nullptr;
        if (body != nullptr)
        {
            manager->RefreshParentBody(*body, skip);
            continue;
        }
        for (int i = child->GetChildrenCount(); i-- > 0;)
            pending.push_back(&child->GetChild(i));
    }
}

void Rigidbody2D::Deactivate(int32_t operation)
{
    Kestu::Component::Deactivate(operation);
    if (m_Body == nullptr)
        return;
    // A whole game object takes its children along.
    if (operation != 2)
        RefreshChildBodies(this);
    // The colliders move to the next body up (or the ground) when the game object stays.
    dynamic_array<Collider2D*> colliders(MemLabelIdentifier::TempAlloc);
    GetAttachedColliders(colliders);
    GameObject* gameObject = GetGameObjectPtr();
    const bool staying = gameObject != nullptr && gameObject->IsActive();
    for (Collider2D* collider : colliders)
    {
        if (staying)
            collider->Recreate(this);
        else
            collider->DestroyFixtures(Collider2D::kColliderDeactivated, operation != 2);
    }
    DestroyBody(true);
}

void Rigidbody2D::CleanupBeforeDestroy()
{
    // Only a body that never saw Deactivate (its game object was freed without it) is left.
    if (m_Body != nullptr)
        DestroyBody(false);
    Kestu::Component::CleanupBeforeDestroy();
}

void Rigidbody2D::DestroyBody(bool touchTransform)
{
    UpdateConstraints(true);
    // Colliders still on the body lose their fixtures with it.
    dynamic_array<Collider2D*> colliders(MemLabelIdentifier::TempAlloc);
    GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
        collider->DestroyFixtures(Collider2D::kColliderDeactivated, false);
    PhysicsScene2D* scene = m_Scene;
    if (scene != nullptr && scene->GetWorld() != nullptr)
        scene->GetWorld()->DestroyBody(m_Body);
    m_Body = nullptr;
    PhysicsManager2D* manager = GetPhysicsManager2D();
    if (manager != nullptr && scene != nullptr)
        manager->RemoveFromDepthList(*scene, *this);
    else
        m_DepthNode.Unlink();
    if (manager != nullptr && touchTransform)
        manager->RemoveRigidbodyInterest(*this);
    m_Scene = nullptr;
}

void Rigidbody2D::ForgetBody()
{
    m_Body = nullptr;
    m_FreezeJoints[0] = nullptr;
    m_FreezeJoints[1] = nullptr;
    m_DepthNode.Unlink();
    m_Pose.listIndex = -1;
    m_Scene = nullptr;
}

void Rigidbody2D::RestartPoseRecord()
{
    m_Pose.hasPreviousPose = false;
    m_Pose.previous = m_Pose.current;
    m_Pose.presented = m_Pose.current;
}

void Rigidbody2D::WakeBody()
{
    if (m_Body == nullptr)
        return;
    if (m_Body->GetType() != kb2::b2_staticBody)
    {
        m_Body->SetAwake(true);
        return;
    }
    m_Body->m_linearVelocity.SetZero();
    m_Body->m_angularVelocity = 0.0f;
    m_Body->m_force.SetZero();
    m_Body->m_torque = 0.0f;
}

void Rigidbody2D::SetBodyType(int32_t type, bool force)
{
    const bool changed = type != m_BodyType;
    m_BodyType = type;
    if ((!changed && !force) || m_Body == nullptr)
        return;
    // The fixtures' densities follow the type.
    dynamic_array<Collider2D*> colliders(MemLabelIdentifier::TempAlloc);
    GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
        collider->Recreate(nullptr);
    m_Body->SetType(MappedBodyType());
    RestartPoseRecord();
    EndMovePosition();
    EndMoveRotation();
    UpdateConstraints(false);
    ResyncColliders();
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->RefreshParentBody(*this, nullptr);
}

void Rigidbody2D::SetSimulated(bool on, bool resync)
{
    m_Simulated = on;
    if (m_Body == nullptr)
        return;
    Transform* transform = GetTransformOfObject(this);
    if (on && resync && transform != nullptr)
    {
        RestartPoseRecord();
        EndMovePosition();
        EndMoveRotation();
        const Vector3f position = transform->GetPosition();
        m_Body->SetTransform(b2Vec2(position.x, position.y), ZAngle(transform->GetRotation()));
    }
    m_Body->SetEnabled(on);
}

void Rigidbody2D::SetMass(float value)
{
    if (useAutoMass)
    {
        DebugStringToFile("Mass cannot be set on the rigid-body when it is using auto-mass.", kLogModeScriptingWarning, __FILE__, __LINE__,
            GetInstanceID());
        return;
    }
    mass = Clamp(value, kMinMass, kMaxLimit);
    if (m_Body != nullptr)
        m_Body->ResetMassData();
}

void Rigidbody2D::SetUseAutoMass(bool on)
{
    useAutoMass = on;
    if (m_Body != nullptr)
        m_Body->ResetMassData();
}

void Rigidbody2D::SetGravityScale(float scale)
{
    m_GravityScale = Clamp(scale, -kMaxLimit, kMaxLimit);
    if (m_Body == nullptr || !(std::fabs(m_Body->m_gravityScale - m_GravityScale) > kGravityScaleTolerance))
        return;
    m_Body->m_gravityScale = m_GravityScale;
    if (m_GravityScale != 0.0f)
        m_Body->SetAwake(true);
}

void Rigidbody2D::SetSleepMode(int32_t mode)
{
    m_SleepingMode = mode;
    if (m_Body == nullptr)
        return;
    m_Body->SetSleepingAllowed(mode != kNeverSleep);
    m_Body->SetStartAsleep(mode == kStartAsleep);
    const b2Vec2& v = m_Body->GetLinearVelocity();
    if (mode == kStartAsleep && b2Dot(v, v) < kRestingSpeed && std::fabs(m_Body->GetAngularVelocity()) < kRestingSpeed)
        m_Body->SetAwake(false);
}

void Rigidbody2D::SetMaterial(PPtr<PhysicsMaterial2D> material)
{
    m_Material = material;
    dynamic_array<Collider2D*> colliders(MemLabelIdentifier::TempAlloc);
    GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
        collider->ApplyMaterial();
}

void Rigidbody2D::ResyncColliders()
{
    if (m_Body == nullptr)
        return;
    dynamic_array<Collider2D*> colliders(MemLabelIdentifier::TempAlloc);
    GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
    {
        if (!collider->GetEnabled() || collider->m_UsedByEffector)
            continue;
        collider->Refilter();
        if (m_BodyType == kStatic)
            collider->WakeTouchingBodies();
    }
    WakeBody();
}

size_t Rigidbody2D::GetAttachedColliders(dynamic_array<Collider2D*>& out) const
{
    if (m_Body == nullptr)
        return 0;
    const size_t first = out.size();
    for (kb2::b2Fixture* fixture = m_Body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
    {
        if (Collider2D* collider = static_cast<Collider2D*>(fixture->GetUserData()))
            out.push_back(collider);
    }
    std::sort(out.begin() + first, out.end());
    out.erase(std::unique(out.begin() + first, out.end()), out.end());
    return out.size() - first;
}

Rigidbody2D* Rigidbody2D::FindRigidbody(GameObject& gameObject, const Rigidbody2D* excluded)
{
    for (Transform* transform = gameObject.QueryTransform(); transform != nullptr; transform = transform->GetParent())
    {
        GameObject* above = transform->GetGameObjectPtr();
        Rigidbody2D* body = above != nullptr ? above->QueryComponent<Rigidbody2D>() : nullptr;
        if (body != nullptr && body != excluded && above->IsActive())
            return body;
    }
    return nullptr;
}

void Rigidbody2D::UpdateConstraints(bool destroyOnly)
{
    // Setting the fixed rotation resets the mass, which comes back here.
    if (m_Body == nullptr || m_UpdatingConstraints)
        return;
    m_UpdatingConstraints = true;
    m_Body->SetFixedRotation((m_Constraints & kFreezeRotation) != 0);
    kb2::b2World* world = m_Body->GetWorld();
    for (kb2::b2Joint*& joint : m_FreezeJoints)
    {
        if (joint != nullptr)
            world->DestroyJoint(joint);
        joint = nullptr;
    }
    kb2::b2Body* ground = m_Scene != nullptr ? m_Scene->GetGroundBody() : nullptr;
    if (!destroyOnly && m_BodyType != kStatic && ground != nullptr)
    {
        // Freezing x keeps the body on a vertical line, freezing y on a horizontal one.
        static const b2Vec2 kAxes[2] = {b2Vec2(0.0f, 1.0f), b2Vec2(1.0f, 0.0f)};
        static const int32_t kBits[2] = {kFreezePositionX, kFreezePositionY};
        for (int32_t axis = 0; axis < 2; ++axis)
        {
            if ((m_Constraints & kBits[axis]) == 0)
                continue;
            kb2::b2WheelJointDef def;
            def.Initialize(ground, m_Body, m_Body->GetWorldCenter(), kAxes[axis]);
            m_FreezeJoints[axis] = world->CreateJoint(def);
        }
    }
    m_UpdatingConstraints = false;
}

void Rigidbody2D::OnMassReset(kb2::b2Body&)
{
    UpdateConstraints(false);
}

void Rigidbody2D::UpdateDepth()
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    if (manager == nullptr || m_Scene == nullptr)
        return;
    manager->RemoveFromDepthList(*m_Scene, *this);
    manager->AddToDepthList(*m_Scene, *this);
}

void Rigidbody2D::ResetBodyPose()
{
    if (m_Body == nullptr)
        return;
    m_Body->SetTransform(b2Vec2(0.0f, 0.0f), 0.0f);
    if (m_Body->GetType() == kb2::b2_staticBody)
        return;
    m_Body->m_linearVelocity.SetZero();
    if (!m_Body->IsFixedRotation())
        m_Body->m_angularVelocity = 0.0f;
}

bool Rigidbody2D::RefuseOnStatic(const char* operation) const
{
    if (m_BodyType != kStatic)
        return false;
    DebugStringToFileFormat(kLogModeScriptingWarning, __FILE__, __LINE__, GetInstanceID(), "Cannot use '%s' on a static body.", operation);
    return true;
}

Vector2f Rigidbody2D::GetPosition()
{
    AutoSync();
    if (m_Body != nullptr)
        return Vector2f(m_Body->GetPosition().x, m_Body->GetPosition().y);
    Transform* transform = GetTransformOfObject(this);
    if (transform == nullptr)
        return Vector2f();
    const Vector3f position = transform->GetPosition();
    return Vector2f(position.x, position.y);
}

void Rigidbody2D::MovePosition(const Vector2f& target)
{
    AutoSync();
    if (RefuseOnStatic("MovePosition") || m_Body == nullptr)
        return;
    BeginMovePosition(target);
}

void Rigidbody2D::MoveRotation(float degrees)
{
    AutoSync();
    if (RefuseOnStatic("MoveRotation") || m_Body == nullptr)
        return;
    BeginMoveRotation(degrees * kDegToRad);
}

void Rigidbody2D::BeginMovePosition(const Vector2f& target)
{
    // A step of 0 (or less) cannot carry the body anywhere: the move is refused.
    const float dt = physics2d::FixedDeltaTime();
    if (!(dt > 0.0f))
    {
        DebugStringToFileFormat(kLogModeScriptingWarning, __FILE__, __LINE__, GetInstanceID(),
            "Cannot use 'MovePosition' while the fixed time step is %g.", dt);
        return;
    }
    const b2Vec2 velocity((target.x - m_Body->GetPosition().x) / dt, (target.y - m_Body->GetPosition().y) / dt);
    if (!m_Pose.movePositionPending)
        m_Pose.savedLinearVelocity = Vector2f(m_Body->GetLinearVelocity().x, m_Body->GetLinearVelocity().y);
    m_Body->SetLinearVelocity(velocity);
    m_Body->m_linearDamping = 0.0f;
    m_Pose.movePositionPending = true;
}

void Rigidbody2D::BeginMoveRotation(float radians)
{
    const float dt = physics2d::FixedDeltaTime();
    if (!(dt > 0.0f))
    {
        DebugStringToFileFormat(kLogModeScriptingWarning, __FILE__, __LINE__, GetInstanceID(),
            "Cannot use 'MoveRotation' while the fixed time step is %g.", dt);
        return;
    }
    const float turn = radians - m_Body->GetAngle();
    const float shortest = std::atan2(std::sin(turn), std::cos(turn));
    if (!m_Pose.moveRotationPending)
        m_Pose.savedAngularVelocity = m_Body->GetAngularVelocity();
    if (!m_Body->IsFixedRotation())
        m_Body->SetAngularVelocity(shortest / dt);
    m_Body->m_angularDamping = 0.0f;
    m_Pose.moveRotationPending = true;
}

void Rigidbody2D::EndMovePosition()
{
    if (!m_Pose.movePositionPending)
        return;
    m_Pose.movePositionPending = false;
    if (m_Body == nullptr)
        return;
    m_Body->SetLinearVelocity(b2Vec2(m_Pose.savedLinearVelocity.x, m_Pose.savedLinearVelocity.y));
    m_Body->m_linearDamping = m_LinearDrag;
}

void Rigidbody2D::EndMoveRotation()
{
    if (!m_Pose.moveRotationPending)
        return;
    m_Pose.moveRotationPending = false;
    if (m_Body == nullptr)
        return;
    if (!m_Body->IsFixedRotation())
        m_Body->SetAngularVelocity(m_Pose.savedAngularVelocity);
    m_Body->m_angularDamping = m_AngularDrag;
}

Vector2f Rigidbody2D::ReadVelocity() const
{
    if (m_Body == nullptr || m_BodyType == kStatic)
        return Vector2f();
    if (m_Pose.movePositionPending)
        return m_Pose.savedLinearVelocity;
    return Vector2f(m_Body->GetLinearVelocity().x, m_Body->GetLinearVelocity().y);
}

Vector2f Rigidbody2D::GetVelocity()
{
    AutoSync();
    return ReadVelocity();
}

void Rigidbody2D::SetVelocity(const Vector2f& velocity)
{
    if (RefuseOnStatic("velocity") || m_Body == nullptr)
        return;
    if (m_Pose.movePositionPending)
        m_Pose.savedLinearVelocity = velocity;
    else
        m_Body->SetLinearVelocity(b2Vec2(velocity.x, velocity.y));
}

float Rigidbody2D::GetAngularVelocity()
{
    if (m_Body == nullptr || m_BodyType == kStatic)
        return 0.0f;
    return (m_Pose.moveRotationPending ? m_Pose.savedAngularVelocity : m_Body->GetAngularVelocity()) * kRadToDeg;
}

void Rigidbody2D::SetAngularVelocity(float degreesPerSecond)
{
    if (RefuseOnStatic("angularVelocity") || m_Body == nullptr)
        return;
    const float radians = degreesPerSecond * kDegToRad;
    if (m_Pose.moveRotationPending)
        m_Pose.savedAngularVelocity = radians;
    else if (!m_Body->IsFixedRotation())
        m_Body->SetAngularVelocity(radians);
}

void Rigidbody2D::AddForce(const Vector2f& force, int32_t mode)
{
    if (m_Body == nullptr || m_Body->GetType() != kb2::b2_dynamicBody)
        return;
    if (mode == 0)
    {
        m_Body->ApplyForceToCenter(b2Vec2(force.x, force.y), true);
        return;
    }
    m_Body->SetAwake(true);
    m_Body->SetLinearVelocity(m_Body->GetLinearVelocity() + m_Body->m_invMass * b2Vec2(force.x, force.y));
}

bool Rigidbody2D::IsSleeping() const
{
    return m_Body != nullptr && !m_Body->IsAwake();
}

void Rigidbody2D::ApplyRootMotion(RootMotionData& data)
{
    if (m_Body == nullptr || m_BodyType == kStatic || data.didApply)
        return;
    if (m_BodyType == kKinematic)
    {
        const b2Vec2 origin = m_Body->GetPosition() + b2Vec2(data.deltaPosition.x, data.deltaPosition.y);
        m_Body->SetTransform(origin, ZAngle(data.targetRotation));
    }
    else
    {
        Transform* transform = GetTransformOfObject(this);
        const Quaternionf rotation = transform != nullptr ? transform->GetRotation() : Quaternionf();
        const TimeManager* time = GetTimeManagerPtr();
        const Vector3f motion = data.deltaPosition * (time != nullptr ? time->GetInvDeltaTime() : 0.0f);
        const float keep = data.gravityWeight;
        if (m_GravityScale > 0.0f)
        {
            // Cancels the share of gravity the motion does not keep.
            const Vector2f& gravity = GetPhysics2DSettings().m_Gravity;
            AddForce(gravity * (-(1.0f - keep) * m_GravityScale * mass), 0);
        }
        if (m_Body->GetType() != kb2::b2_staticBody)
        {
            const Quaternionf inverse = Conjugate(rotation);
            const Vector3f localMotion = RotateVectorByQuat(inverse, motion);
            const Vector2f velocity = GetVelocity();
            const Vector3f localVelocity = RotateVectorByQuat(inverse, Vector3f(velocity.x, velocity.y, 0.0f));
            const Vector3f blended(localMotion.x, keep * localVelocity.y + (1.0f - keep) * localMotion.y, localMotion.z);
            const Vector3f result = RotateVectorByQuat(rotation, blended);
            m_Body->SetLinearVelocity(b2Vec2(result.x, result.y));
        }
        MoveRotation(ZAngle(data.targetRotation) * kRadToDeg);
    }
    WakeBody();
    data.didApply = true;
}
