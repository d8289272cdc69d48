#include "Modules/Physics2D/Public/Collider2D.h"
#include <algorithm>
#include <cmath>
#include <new>
#include "Modules/Physics2D/Box2D/b2Contact.h"
#include "Modules/Physics2D/Box2D/b2Tuning.h"
#include "Modules/Physics2D/Box2D/b2World.h"
#include "Modules/Physics2D/Public/Physics2DMaths.h"
#include "Modules/Physics2D/Public/PhysicsContacts2D.h"
#include "Modules/Physics2D/Public/PhysicsManager2D.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_REGISTER_CLASS(Collider2D, 53, .initialize = &Collider2D::InitializeClass, .cleanup = &Collider2D::CleanupClass);
IMPLEMENT_OBJECT_SERIALIZE(Collider2D)

using physics2d::ZAngle;

namespace
{
constexpr float kMatrixTolerance = 1e-5f;
constexpr float kScaleTolerance2 = 1e-10f;

Quaternionf AboutZ(float angle)
{
    return Quaternionf(0.0f, 0.0f, std::sin(0.5f * angle), std::cos(0.5f * angle));
}

// No effector class exists in this engine: the family never matches, and the link stays empty.
bool IsEffector(const Object* component)
{
    const TypeRecord* effector = GetTypeRegistry().FindTypeByName("Effector2D");
    return component != nullptr && effector != nullptr && component->IsDerivedFrom(effector);
}

void OnColliderLayersChanged(Object* receiver, int32_t, MessageData*)
{
    static_cast<Collider2D*>(receiver)->Refilter();
}

void OnDidAddComponent(Object* receiver, int32_t, MessageData* data)
{
    if (data != nullptr && IsEffector(static_cast<Object*>(data->pointerValue)))
        static_cast<Collider2D*>(receiver)->SetEffector(static_cast<Kestu::Component*>(data->pointerValue));
}

void OnDidRemoveComponent(Object* receiver, int32_t, MessageData* data)
{
    Collider2D& collider = *static_cast<Collider2D*>(receiver);
    if (collider.GetEffector() != nullptr && data != nullptr && IsEffector(static_cast<Object*>(data->pointerValue)))
        collider.SetEffector(nullptr);
}

void OnSetPolygon2D(Object* receiver, int32_t, MessageData* data)
{
    if (data != nullptr && data->pointerValue != nullptr)
        static_cast<Collider2D*>(receiver)->OnSetPolygon2D(*static_cast<const Polygon2D*>(data->pointerValue));
}

template<class Shape>
void FreeShape(b2BlockAllocator& allocator, b2Shape* shape)
{
    static_cast<Shape*>(shape)->~Shape();
    allocator.Free(shape, sizeof(Shape));
}
} // namespace

b2PolygonShape* AllocatePolygonShape(PhysicsScene2D& scene, const b2PolygonShape* copy)
{
    kb2::b2World* world = scene.GetWorld();
    if (world == nullptr)
        return nullptr;
    void* memory = world->GetBlockAllocator().Allocate(sizeof(b2PolygonShape));
    b2PolygonShape* shape = copy != nullptr ? new (memory) b2PolygonShape(*copy) : new (memory) b2PolygonShape();
    shape->m_radius = kb2::GetTuning().contactOffset;
    return shape;
}

void FreeColliderShapes(PhysicsScene2D& scene, ColliderShapes2D& shapes)
{
    kb2::b2World* world = scene.GetWorld();
    for (b2Shape* shape : shapes)
    {
        if (world == nullptr || shape == nullptr)
            continue;
        b2BlockAllocator& allocator = world->GetBlockAllocator();
        if (shape->m_type == b2Shape::e_circle)
            FreeShape<b2CircleShape>(allocator, shape);
        else
            FreeShape<b2PolygonShape>(allocator, shape);
    }
    shapes.clear();
}

Collider2D::Collider2D(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Density(1.0f), m_IsTrigger(false), m_UsedByEffector(false), m_UsedByComposite(false), m_Offset(0.0f, 0.0f),
      m_Fixtures(MemLabelIdentifier::Physics2D), m_RecordedMatrix(Matrix4x4f::identity), m_RecordedScale(1.0f, 1.0f, 1.0f)
{
}

Collider2D::~Collider2D() = default;

void Collider2D::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterMessageCallback(TypeOf<Collider2D>(), kOnLayersChanged, &OnColliderLayersChanged, nullptr);
    handler.RegisterMessageCallback(TypeOf<Collider2D>(), kOnDidAddComponent, &OnDidAddComponent, kOnDidAddComponent.parameterType);
    handler.RegisterMessageCallback(TypeOf<Collider2D>(), kOnDidRemoveComponent, &OnDidRemoveComponent, kOnDidRemoveComponent.parameterType);
    handler.RegisterMessageCallback(TypeOf<Collider2D>(), kOnSetPolygon2D, &::OnSetPolygon2D, &NonObjectTypes::Polygon2D);
}

void Collider2D::Reset()
{
    Behaviour::Reset();
    m_Density = 1.0f;
    m_Material = PPtr<PhysicsMaterial2D>();
    m_IsTrigger = false;
    m_UsedByEffector = false;
    m_UsedByComposite = false;
    m_Offset = Vector2f(0.0f, 0.0f);
}

void Collider2D::CheckConsistency()
{
    Behaviour::CheckConsistency();
    m_Density = physics2d::Clamp(m_Density, 0.0f, kMaxDensity);
    if (GetCompositeKind() == kNoComposite)
        m_UsedByComposite = false;
    if (!std::isfinite(m_Offset.x) || !std::isfinite(m_Offset.y))
        m_Offset = Vector2f(0.0f, 0.0f);
}

PhysicsScene2D* Collider2D::GetPhysicsScene() const
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    return manager != nullptr && m_SceneHandle != kInvalidPhysicsSceneHandle2D ? manager->GetPhysicsScene(m_SceneHandle) : nullptr;
}

void Collider2D::AddToManager()
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    GameObject* gameObject = GetGameObjectPtr();
    if (manager == nullptr || gameObject == nullptr)
        return;
    m_SceneHandle = manager->GetPhysicsSceneHandle(*gameObject);
    manager->AddColliderInterest(*gameObject);
}

void Collider2D::RemoveFromManager()
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    GameObject* gameObject = GetGameObjectPtr();
    if (manager != nullptr && gameObject != nullptr)
        manager->RemoveColliderInterest(*gameObject);
}

void Collider2D::PostLoad(int32_t mode)
{
    Behaviour::PostLoad(mode);
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    // No composite collider class exists: a collider is never handled by one.
    m_Composite = nullptr;
    if ((mode & (kPostLoadModeCreated | kPostLoadModeActivated | kPostLoadModeLoadedFromFile)) != 0)
    {
        DestroyFixtures(kRebuildInPlace, true);
        CreateFixtures(nullptr);
    }
    else if (mode == kPostLoadModeDefault || (mode & 16) != 0)
    {
        if (GetEnabled())
            Recreate(nullptr);
        else
            DestroyFixtures(kColliderDisabled, true);
    }
}

void Collider2D::SetEnabled(bool enabled)
{
    if (enabled == GetEnabled())
        return;
    if (!enabled)
    {
        DestroyFixtures(kColliderDisabled, true);
        Behaviour::SetEnabled(false);
        return;
    }
    Behaviour::SetEnabled(true);
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActive())
        CreateFixtures(nullptr);
}

void Collider2D::Deactivate(int32_t operation)
{
    DestroyFixtures(kColliderDeactivated, operation != 2);
    Behaviour::Deactivate(operation);
    if (operation != 0)
        m_SceneHandle = kInvalidPhysicsSceneHandle2D;
}

void Collider2D::CleanupBeforeDestroy()
{
    // Also for a collider without fixtures: pairs it left pending must not outlive it.
    DestroyFixtures(kColliderDeactivated, false);
    Behaviour::CleanupBeforeDestroy();
}

Rigidbody2D* Collider2D::OwnerOf(const kb2::b2Body* body)
{
    return body != nullptr ? static_cast<Rigidbody2D*>(body->GetUserData()) : nullptr;
}

kb2::b2Body* Collider2D::GetAttachBody(const Rigidbody2D* excluded, Matrix4x4f& m) const
{
    PhysicsScene2D* scene = GetPhysicsScene();
    Transform* transform = GetTransformOfObject(const_cast<Collider2D*>(this));
    if (scene == nullptr || scene->GetWorld() == nullptr || transform == nullptr)
        return nullptr;
    const Matrix4x4f world = transform->GetLocalToWorldMatrix();
    for (Transform* above = transform; above != nullptr; above = above->GetParent())
    {
        GameObject* gameObject = above->GetGameObjectPtr();
        Rigidbody2D* body = gameObject != nullptr ? gameObject->QueryComponent<Rigidbody2D>() : nullptr;
        if (body == nullptr || body == excluded || !gameObject->IsActive() || body->GetBody() == nullptr)
            continue;
        if (above == transform)
        {
            // The body carries the position and the turn about Z; scale and shear stay here.
            Matrix4x4f linear = world;
            linear.Get(0, 3) = linear.Get(1, 3) = linear.Get(2, 3) = 0.0f;
            Matrix4x4f unturn;
            unturn.SetTR(Vector3f(0.0f, 0.0f, 0.0f), AboutZ(-ZAngle(transform->GetRotation())));
            MultiplyMatrices4x4f(unturn, linear, m);
        }
        else
        {
            Matrix4x4f toBody;
            toBody.SetTRInverse(above->GetPosition(), AboutZ(ZAngle(above->GetRotation())));
            MultiplyMatrices4x4f(toBody, world, m);
        }
        return body->GetBody();
    }
    m = world;
    return scene->GetGroundBody();
}

bool Collider2D::CreateFixtures(const Rigidbody2D* excluded)
{
    GameObject* gameObject = GetGameObjectPtr();
    PhysicsScene2D* scene = GetPhysicsScene();
    if (gameObject == nullptr || !gameObject->IsActive() || !GetEnabled() || !IsAddedToManager() || scene == nullptr)
        return false;
    kb2::b2World* world = scene->GetWorld();
    if (world == nullptr || world->IsLocked())
        return false;
    Matrix4x4f m;
    kb2::b2Body* body = GetAttachBody(excluded, m);
    if (body == nullptr)
        return false;
    Rigidbody2D* owner = OwnerOf(body);

    ColliderShapes2D shapes(MemLabelIdentifier::TempAlloc);
    if (!GenerateShapes(shapes, m))
    {
        FreeColliderShapes(*scene, shapes);
        return false;
    }
    kb2::b2FixtureDef def;
    // The body the fixtures go to, not one being left.
    GetFrictionAndBouncinessOn(owner, def.friction, def.restitution);
    const bool autoMass = owner != nullptr && owner->GetUseAutoMass() && owner->m_BodyType == Rigidbody2D::kDynamic;
    def.density = autoMass ? m_Density : 1.0f;
    def.isSensor = m_IsTrigger;
    def.userData = this;
    m_Fixtures.reserve(shapes.size());
    for (b2Shape* shape : shapes)
    {
        def.shape = shape;
        if (kb2::b2Fixture* fixture = body->CreateFixture(def, false))
            m_Fixtures.push_back(fixture);
    }
    body->ResetMassData();
    FreeColliderShapes(*scene, shapes);

    m_RecordedMatrix = m;
    Transform* ownerTransform = owner != nullptr ? GetTransformOfObject(owner) : nullptr;
    m_RecordedScale = ownerTransform != nullptr ? ownerTransform->GetLocalScale() : Vector3f(1.0f, 1.0f, 1.0f);
    ++m_BuildCount;
    return true;
}

void Collider2D::DestroyFixtures(int32_t kind, bool report)
{
    // Refused while the world steps; the fixtures stay the collider's until the next try.
    if (!m_Fixtures.empty() && m_Fixtures[0]->GetBody()->GetWorld()->IsLocked())
        return;
    PhysicsScene2D* scene = GetPhysicsScene();
    PhysicsContacts2D* contacts = scene != nullptr ? scene->GetContacts() : nullptr;
    // A rebuild continues the collider's pairs: contacts that begin again with the new shapes
    // make no Enter or Exit.
    if (contacts != nullptr && kind == kRebuildInPlace)
        contacts->MarkColliderRebuild(*this);
    if (!m_Fixtures.empty())
    {
        kb2::b2Body* body = m_Fixtures[0]->GetBody();
        for (size_t i = m_Fixtures.size(); i-- > 0;)
            body->DestroyFixture(m_Fixtures[i], false);
        body->ResetMassData();
        m_Fixtures.clear();
    }
    if (contacts != nullptr)
    {
        if (kind == kColliderDisabled)
        {
            // Off, the finished pairs wait for the next step's report.
            if (GetPhysics2DSettings().m_CallbacksOnDisable)
                contacts->ReportContacts(this, report);
        }
        else if (kind != kRebuildInPlace)
            contacts->RemoveColliderContacts(*this);
    }
    m_RecordedMatrix = Matrix4x4f::identity;
    if (kind == kColliderDeactivated)
        m_Composite = nullptr;
}

void Collider2D::Recreate(const Rigidbody2D* excluded)
{
    WakeTouchingBodies();
    DestroyFixtures(excluded != nullptr ? kBodyGoingAway : kRebuildInPlace, true);
    if (CreateFixtures(excluded))
    {
        if (Rigidbody2D* owner = OwnerOf(GetBody()))
            owner->WakeBody();
    }
    else if (PhysicsScene2D* scene = GetPhysicsScene(); scene != nullptr && scene->GetContacts() != nullptr)
    {
        // No shapes came back: the pairs kept for the rebuild end without an Exit.
        scene->GetContacts()->RemoveColliderContacts(*this);
    }
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->UpdateContactsOutsidePlay(m_SceneHandle);
}

void Collider2D::SetOffset(const Vector2f& offset)
{
    const float dx = offset.x - m_Offset.x;
    const float dy = offset.y - m_Offset.y;
    if (!(dx * dx + dy * dy > kChangeTolerance2))
        return;
    m_Offset = offset;
    Recreate(nullptr);
}

kb2::b2Body* Collider2D::GetBody() const
{
    return m_Fixtures.empty() ? nullptr : m_Fixtures[0]->GetBody();
}

Rigidbody2D* Collider2D::GetAttachedRigidbody(bool search) const
{
    if (Rigidbody2D* owner = OwnerOf(GetBody()))
        return owner;
    if (!search)
        return nullptr;
    for (Transform* above = GetTransformOfObject(const_cast<Collider2D*>(this)); above != nullptr; above = above->GetParent())
    {
        GameObject* gameObject = above->GetGameObjectPtr();
        if (Rigidbody2D* body = gameObject != nullptr ? gameObject->QueryComponent<Rigidbody2D>() : nullptr)
            return body;
    }
    return nullptr;
}

bool Collider2D::OverlapPoint(const Vector2f& point)
{
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->AutoSyncTransforms();
    for (const kb2::b2Fixture* fixture : m_Fixtures)
    {
        if (fixture->TestPoint(b2Vec2(point.x, point.y)))
            return true;
    }
    return false;
}

void Collider2D::GetFrictionAndBounciness(float& friction, float& bounciness) const
{
    GetFrictionAndBouncinessOn(GetAttachedRigidbody(true), friction, bounciness);
}

void Collider2D::GetFrictionAndBouncinessOn(const Rigidbody2D* body, float& friction, float& bounciness) const
{
    const PhysicsMaterial2D* material = ResolvePhysicsMaterial2D(m_Material);
    if (material == nullptr && body != nullptr)
        material = ResolvePhysicsMaterial2D(body->m_Material);
    if (material == nullptr)
        if (const Physics2DSettings* settings = GetPhysics2DSettingsPtr())
            material = ResolvePhysicsMaterial2D(settings->m_DefaultMaterial);
    friction = material != nullptr ? material->GetFriction() : PhysicsMaterial2D::kDefaultFriction;
    bounciness = material != nullptr ? material->GetBounciness() : PhysicsMaterial2D::kDefaultBounciness;
}

void Collider2D::ApplyMaterial()
{
    if (m_Fixtures.empty())
        return;
    float friction = 0.0f;
    float bounciness = 0.0f;
    GetFrictionAndBounciness(friction, bounciness);
    for (kb2::b2Fixture* fixture : m_Fixtures)
    {
        fixture->SetFriction(friction);
        fixture->SetRestitution(bounciness);
    }
    Refilter();
}

void Collider2D::Refilter()
{
    if (m_Fixtures.empty())
        return;
    for (kb2::b2Fixture* fixture : m_Fixtures)
        fixture->Refilter();
    kb2::b2Body* body = GetBody();
    if (body->GetType() != kb2::b2_staticBody)
        body->SetAwake(true);
    for (kb2::b2ContactEdge* edge = body->GetContactList(); edge != nullptr; edge = edge->next)
    {
        kb2::b2Contact* contact = edge->contact;
        const kb2::b2Fixture* a = contact->GetFixtureA();
        const kb2::b2Fixture* b = contact->GetFixtureB();
        contact->SetFriction(std::sqrt(a->GetFriction() * b->GetFriction()));
        contact->SetRestitution(std::max(a->GetRestitution(), b->GetRestitution()));
    }
}

void Collider2D::WakeTouchingBodies()
{
    if (m_Fixtures.empty())
        return;
    for (kb2::b2ContactEdge* edge = GetBody()->GetContactList(); edge != nullptr; edge = edge->next)
    {
        kb2::b2Contact* contact = edge->contact;
        if ((contact->m_flags & kb2::b2Contact::e_disabledByPairFlag) != 0)
            continue;
        for (kb2::b2Body* body : {contact->GetFixtureA()->GetBody(), contact->GetFixtureB()->GetBody()})
        {
            if (body != nullptr && body->GetType() != kb2::b2_staticBody)
                body->SetAwake(true);
        }
    }
}

void Collider2D::ReattachToBody()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    Rigidbody2D* oldOwner = OwnerOf(GetBody());
    Rigidbody2D* newOwner = Rigidbody2D::FindRigidbody(*gameObject, nullptr);
    if (oldOwner == newOwner)
        return;
    Recreate(oldOwner);
}

void Collider2D::SyncTransform()
{
    if (!GetEnabled())
        return;
    Matrix4x4f m;
    kb2::b2Body* body = GetAttachBody(nullptr, m);
    if (body == nullptr)
        return;
    Rigidbody2D* owner = OwnerOf(body);
    Transform* ownerTransform = owner != nullptr ? GetTransformOfObject(owner) : nullptr;
    const Vector3f scale = ownerTransform != nullptr ? ownerTransform->GetLocalScale() : Vector3f(1.0f, 1.0f, 1.0f);
    const Vector3f d = scale - m_RecordedScale;
    bool changed = d.x * d.x + d.y * d.y + d.z * d.z > kScaleTolerance2;
    for (int i = 0; i < 16 && !changed; ++i)
        changed = !(std::fabs(m[i] - m_RecordedMatrix[i]) <= kMatrixTolerance);
    if (changed)
        Recreate(nullptr);
}

void Collider2D::ForgetFixtures()
{
    m_Fixtures.clear();
    m_RecordedMatrix = Matrix4x4f::identity;
}

void RegisterTilingMessage(const TypeRecord* type, void (*handler)(Object*, int32_t, MessageData*))
{
    GetMessageHandler().RegisterMessageCallback(type, kOnSpriteTilingPropertyChange, handler, kOnSpriteTilingPropertyChange.parameterType);
}

void ColliderTilingExtension::RefreshTilingFromRenderer(const GameObject* gameObject)
{
    const SpriteRenderer* renderer = gameObject != nullptr ? gameObject->QueryComponent<SpriteRenderer>() : nullptr;
    if (renderer == nullptr)
        return;
    TilingParams property;
    renderer->GetTilingProperty(property);
    if (!TilingParams::Equals(property, m_SpriteTilingProperty))
        m_SpriteTilingProperty = property;
}

void ColliderTilingExtension::OnSpriteTilingPropertyChange(const TilingParams& property)
{
    if (TilingParams::Equals(property, m_SpriteTilingProperty))
        return;
    m_SpriteTilingProperty = property;
    if (m_AutoTiling)
        OnTilingChanged();
}
