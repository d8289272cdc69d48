#include "Modules/Physics2D/Public/CircleCollider2D.h"
#include <algorithm>
#include <cmath>
#include <new>
#include "Modules/Physics2D/Box2D/b2World.h"
#include "Modules/Physics2D/Public/Physics2DMaths.h"
#include "Modules/Physics2D/Public/PhysicsManager2D.h"
#include "Modules/Physics2D/Public/PolygonDecomposition.h"
#include "Runtime/2D/RendererBounds.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_REGISTER_CLASS(CircleCollider2D, 58);
IMPLEMENT_OBJECT_SERIALIZE(CircleCollider2D)

CircleCollider2D::CircleCollider2D(MemLabelId label, ObjectCreationMode mode) : Collider2D(label, mode), m_Radius(0.5f)
{
}

CircleCollider2D::~CircleCollider2D() = default;

void CircleCollider2D::Reset()
{
    Collider2D::Reset();
    m_Radius = 0.5f;
}

void CircleCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    m_Radius = physics2d::Clamp(m_Radius, kMinRadius, kMaxRadius);
}

void CircleCollider2D::SmartReset()
{
    AABB bounds;
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !GetGameObjectRendererLocalBounds(*gameObject, bounds))
        return;
    m_Radius = physics2d::Clamp(std::max(bounds.m_Extent.x, bounds.m_Extent.y), kMinRadius, kMaxRadius);
    m_Offset = Vector2f(bounds.m_Center.x, bounds.m_Center.y);
}

bool CircleCollider2D::GenerateShapes(ColliderShapes2D& shapes, const Matrix4x4f& m)
{
    GameObject* gameObject = GetGameObjectPtr();
    PhysicsScene2D* scene = GetPhysicsScene();
    Transform* transform = GetTransformOfObject(this);
    if (gameObject == nullptr || !gameObject->IsActive() || scene == nullptr || scene->GetWorld() == nullptr || transform == nullptr)
        return false;
    const Vector3f scale = transform->GetWorldScaleLossy();
    const float grown = std::max(m_Radius * std::max(std::fabs(scale.x), std::fabs(scale.y)), kMinRadius);
    b2CircleShape* circle = new (scene->GetWorld()->GetBlockAllocator().Allocate(sizeof(b2CircleShape))) b2CircleShape();
    circle->m_p = physics2d::MapPoint(m, m_Offset);
    circle->m_radius = physics2d::Clamp(grown, kMinRadius, kMaxRadius);
    shapes.push_back(circle);
    return true;
}
