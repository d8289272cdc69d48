// The base of the 2D colliders. A collider turns the shapes its concrete class generates into kb2
// fixtures on the body of the nearest active Rigidbody2D at or above its game object (else on
// its scene's ground body), with the matrix from its own space into that body's space, and
// rebuilds them whenever it is enabled, disabled, moved relative to its body, re-parented, or
// its shape parameters or its body change. Fixtures carry the collider as user data. Main
// thread only.
#pragma once
#include <cstdint>
#include "Modules/Physics2D/Box2D/b2Fixture.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Runtime/2D/Polygon2D.h"
#include "Runtime/2D/TilingParams.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/MessageHandler.h"
// The stored form starts with the component's game object reference, which needs the full class.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/SceneManager/Physics2DInterface.h"

class PhysicsScene2D;
class Rigidbody2D;

// Temporary shapes in a scene world's block allocator, handed from a collider's shape generator
// to its fixtures.
typedef dynamic_array<b2Shape*> ColliderShapes2D;

// A polygon shape in the scene world's block allocator (a copy of copy when given), with the
// published contact offset (the settings') as radius. Null without a world.
b2PolygonShape* AllocatePolygonShape(PhysicsScene2D& scene, const b2PolygonShape* copy = nullptr);
// Returns every shape of the list to the world's block allocator and empties the list.
void FreeColliderShapes(PhysicsScene2D& scene, ColliderShapes2D& shapes);

class Collider2D : public Behaviour
{
    REGISTER_CLASS(Collider2D, Behaviour);
    DECLARE_OBJECT_SERIALIZE()

public:
    enum DestroyKind : int32_t
    {
        kRebuildInPlace = 0,
        kColliderDeactivated = 1,
        kColliderDisabled = 2,
        kBodyGoingAway = 3,
    };
    enum CompositeKind : int32_t
    {
        kNoComposite = 0,
        kCompositeShapes = 1,
        kCompositeOutline = 2,
    };
    static constexpr uint32_t kUsedByCompositeMetaFlags = 0x800000;
    static constexpr uint32_t kOffsetMetaFlags = 0x200000;
    static constexpr float kMaxDensity = 1000000.0f;
    // A setter's value counts as changed beyond this distance (its float square).
    static constexpr float kChangeTolerance2 = 9.9999994e-11f;

    Collider2D(MemLabelId label, ObjectCreationMode mode);
    ~Collider2D() override;

    void PostLoad(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(int32_t operation) override;
    // Fixtures still held at destruction (no Deactivate came) go without reports.
    void CleanupBeforeDestroy() override;
    void SetEnabled(bool enabled) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // The collider's own operations.
    virtual void DestroyFixtures(int32_t kind, bool report);
    // Every rebuild: the fixtures go and come back, on a body other than excluded's.
    virtual void Recreate(const Rigidbody2D* excluded);
    virtual void SetOffset(const Vector2f& offset);
    virtual int32_t GetCompositeKind() const = 0;
    // Shapes in body space through m; false when there are none.
    virtual bool GenerateShapes(ColliderShapes2D& shapes, const Matrix4x4f& m) = 0;
    virtual void OnSetPolygon2D(const Polygon2D&) {}

    // The message handlers: "OnLayersChanged", "OnDidAddComponent", "OnDidRemoveComponent",
    // "OnSetPolygon2D", "OnCompositeColliderAdded" and "OnCompositeColliderRemoved".
    static void InitializeClass();
    static void CleanupClass() {}

    // Creates the fixtures when the collider is enabled, active and added to its manager.
    bool CreateFixtures(const Rigidbody2D* excluded);
    // The body the fixtures go to and the matrix from the collider's Transform to it; null
    // without a scene or a Transform.
    kb2::b2Body* GetAttachBody(const Rigidbody2D* excluded, Matrix4x4f& m) const;
    // The rigid body of the fixtures' body; with search and no fixtures, the nearest
    // Rigidbody2D at or above the game object (active or not).
    Rigidbody2D* GetAttachedRigidbody(bool search) const;
    // The body of the first fixture.
    kb2::b2Body* GetBody() const;
    bool OverlapPoint(const Vector2f& point);
    // Of the first material that resolves: the collider's, its attached rigid body's, the
    // settings' default; 0.4 and 0 without any.
    void GetFrictionAndBounciness(float& friction, float& bounciness) const;
    void ApplyMaterial();
    void Refilter();
    void WakeTouchingBodies();
    // The Transform's parent changed: a new body above moves the fixtures to it.
    void ReattachToBody();
    // The Transform moved: rebuilds when the matrix to the body (1e-5 per element) or the body
    // owner's scale (squared 1e-10) changed since the fixtures were built.
    void SyncTransform();
    // The world is going away: the fixtures go with it.
    void ForgetFixtures();

    const dynamic_array<kb2::b2Fixture*>& GetFixtures() const { return m_Fixtures; }
    // The scene the collider was added in; null before, after its destruction, and once the
    // scene is gone.
    PhysicsScene2D* GetPhysicsScene() const;
    const Matrix4x4f& GetRecordedMatrix() const { return m_RecordedMatrix; }
    const Vector3f& GetRecordedScale() const { return m_RecordedScale; }
    // How many fixture sets this collider built.
    uint32_t GetBuildCount() const { return m_BuildCount; }
    // Always null: no effector or composite collider class exists; the links keep their contract.
    Kestu::Component* GetEffector() const { return m_Effector; }
    Kestu::Component* GetComposite() const { return m_Composite; }
    void SetEffector(Kestu::Component* effector) { m_Effector = effector; }

    // Behaviour fields, then m_Density, m_Material, the three flags, alignment and m_Offset.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // Version 1 and older of the circle and the box kept the offset as m_Center.
    template<class TransferFunction>
    void TransferOldCenter(TransferFunction& transfer);

    float m_Density;
    PPtr<PhysicsMaterial2D> m_Material;
    bool m_IsTrigger;
    bool m_UsedByEffector;
    bool m_UsedByComposite;
    Vector2f m_Offset;

protected:
    PhysicsSceneHandle2D m_SceneHandle = kInvalidPhysicsSceneHandle2D;
    dynamic_array<kb2::b2Fixture*> m_Fixtures;

private:
    // The body's rigid body, or null for the ground body and bodyless fixtures.
    static Rigidbody2D* OwnerOf(const kb2::b2Body* body);
    // The material lookup with body as the attached rigid body.
    void GetFrictionAndBouncinessOn(const Rigidbody2D* body, float& friction, float& bounciness) const;

    Matrix4x4f m_RecordedMatrix;
    Vector3f m_RecordedScale;
    Kestu::Component* m_Effector = nullptr;
    Kestu::Component* m_Composite = nullptr;
    uint32_t m_BuildCount = 0;
};

// The state box and polygon colliders keep to follow a tiled or sliced sprite on their game
// object (auto tiling).
class ColliderTilingExtension
{
public:
    static constexpr uint32_t kAutoTilingMetaFlags = 0x800000;

    virtual ~ColliderTilingExtension() = default;
    void ResetTiling() { m_AutoTiling = false; }
    // Auto tiling on and the stored draw mode not the simple one.
    bool IsAutoTilingActive() const { return m_AutoTiling && m_SpriteTilingProperty.drawMode != 0; }
    // "OnSpriteTilingPropertyChange": a different property is stored; with auto tiling on the
    // collider rebuilds.
    void OnSpriteTilingPropertyChange(const TilingParams& property);
    virtual void OnTilingChanged() = 0;
    // Stores the tiling property of the game object's sprite renderer when it differs; nothing
    // without one.
    void RefreshTilingFromRenderer(const GameObject* gameObject);

    template<class TransferFunction>
    void TransferTiling(TransferFunction& transfer)
    {
        transfer.Transfer(m_SpriteTilingProperty, "m_SpriteTilingProperty", TilingParams::kMetaFlags);
        transfer.Transfer(m_AutoTiling, "m_AutoTiling", kAutoTilingMetaFlags);
        transfer.Align();
    }

    TilingParams m_SpriteTilingProperty;
    bool m_AutoTiling = false;
};

// The "OnSpriteTilingPropertyChange" handler of a collider class T with the tiling extension.
void RegisterTilingMessage(const TypeRecord* type, void (*handler)(Object*, int32_t, MessageData*));
template<class T>
void OnSpriteTilingPropertyChangeOf(Object* receiver, int32_t, MessageData* data)
{
    if (data != nullptr && data->pointerValue != nullptr)
        static_cast<T*>(receiver)->OnSpriteTilingPropertyChange(*static_cast<const TilingParams*>(data->pointerValue));
}

template<class TransferFunction>
void Collider2D::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    TRANSFER(m_Density);
    TRANSFER(m_Material);
    TRANSFER(m_IsTrigger);
    TRANSFER(m_UsedByEffector);
    transfer.Transfer(m_UsedByComposite, "m_UsedByComposite", kUsedByCompositeMetaFlags);
    transfer.Align();
    transfer.Transfer(m_Offset, "m_Offset", kOffsetMetaFlags);
}

template<class TransferFunction>
void Collider2D::TransferOldCenter(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsReading())
    {
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            Vector2f center(0.0f, 0.0f);
            transfer.Transfer(center, "m_Center");
            if (transfer.DidReadLastProperty())
                m_Offset = center;
        }
    }
}
