#include "Modules/Physics2D/Public/PhysicsQuery2D.h"
#include "Runtime/Math/AngleUnits.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include "Modules/Physics2D/Box2D/ShapeOps.h"
#include "Modules/Physics2D/Box2D/b2Fixture.h"
#include "Modules/Physics2D/Box2D/b2Tuning.h"
#include "Modules/Physics2D/Box2D/b2World.h"
#include "Modules/Physics2D/Public/Collider2D.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/Physics2D/Public/PhysicsManager2D.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// A ray no longer than this (squared) casts nothing.
constexpr float kMinRayLength2 = 1.4210855e-14f; // 2^-46
constexpr float kMinBoxHalfExtent = 1e-4f;
// A 3D ray that moves less than this in depth meets no depth plane.
constexpr float kMinDepthTravel = 1e-6f;

float FiniteOr(float value, float replacement)
{
    return std::isinf(value) ? replacement : value;
}

float ClampAngle(float angle, bool isMinimum)
{
    if (std::isnan(angle) || std::isinf(angle))
        return isMinimum ? 0.0f : ContactFilter::kMaxNormalAngle;
    return std::clamp(angle, 0.0f, ContactFilter::kMaxNormalAngle);
}

float ColliderDepth(Collider2D& collider)
{
    const Transform* transform = GetTransformOfObject(&collider);
    return transform != nullptr ? transform->GetPosition().z : 0.0f;
}

bool OutsideRange(float value, float minimum, float maximum, bool keepOutside)
{
    const bool outside = value < minimum || value > maximum;
    return keepOutside ? !outside : outside;
}

// The sensor, layer and depth rules every query shares; the collider is the fixture's owner.
Collider2D* FilteredCollider(const ContactFilter& filter, const kb2::b2Fixture& fixture)
{
    if (fixture.IsSensor() && !(filter.m_UseTriggers && GetPhysics2DSettings().m_QueriesHitTriggers))
        return nullptr;
    Collider2D* collider = static_cast<Collider2D*>(fixture.GetUserData());
    if (collider == nullptr)
        return nullptr;
    if (filter.m_UseLayerMask)
    {
        const GameObject* gameObject = collider->GetGameObjectPtr();
        if (gameObject == nullptr || (uint32_t(filter.m_LayerMask) & gameObject->GetLayerMask()) == 0)
            return nullptr;
    }
    if (filter.m_UseDepth && OutsideRange(ColliderDepth(*collider), filter.m_MinDepth, filter.m_MaxDepth, filter.m_UseOutsideDepth))
        return nullptr;
    return collider;
}

// The scene a query may read: known, with something in its world.
PhysicsScene2D* QueryScene(PhysicsSceneHandle2D handle)
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    PhysicsScene2D* scene = manager != nullptr ? manager->GetPhysicsScene(handle) : nullptr;
    return scene != nullptr && !scene->IsWorldEmpty() ? scene : nullptr;
}

void AutoSyncTransforms()
{
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->AutoSyncTransforms();
}

Vector2f Normalized2(const Vector2f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    return length > 0.0f ? v * (1.0f / length) : Vector2f();
}

float Length2(const Vector2f& v)
{
    return v.x * v.x + v.y * v.y;
}
} // namespace

ContactFilter ContactFilter::Normalized() const
{
    ContactFilter filter = *this;
    filter.m_MinDepth = FiniteOr(m_MinDepth, -FLT_MAX);
    filter.m_MaxDepth = FiniteOr(m_MaxDepth, FLT_MAX);
    if (filter.m_MinDepth > filter.m_MaxDepth)
        std::swap(filter.m_MinDepth, filter.m_MaxDepth);
    filter.m_MinNormalAngle = ClampAngle(m_MinNormalAngle, true);
    filter.m_MaxNormalAngle = ClampAngle(m_MaxNormalAngle, false);
    if (filter.m_MinNormalAngle > filter.m_MaxNormalAngle)
        std::swap(filter.m_MinNormalAngle, filter.m_MaxNormalAngle);
    return filter;
}

// --- Ray casts

Raycast2DQuery::Raycast2DQuery(PhysicsScene2D& scene, const ContactFilter& filter, const Vector2f& start, const Vector2f& end,
    dynamic_array<RaycastHit2D>& results)
    : m_Scene(scene), m_Filter(filter.Normalized()), m_Start(start), m_End(end), m_Results(results)
{
}

int32_t Raycast2DQuery::Run(bool forceStartInColliders)
{
    const Vector2f span = m_End - m_Start;
    const float length2 = Length2(span);
    if (forceStartInColliders || GetPhysics2DSettings().m_QueriesStartInColliders)
    {
        dynamic_array<Collider2D*> inside(MemLabelIdentifier::TempAlloc);
        PhysicsQuery2D::OverlapPointAll(m_Scene.GetHandle(), m_Start, m_Filter, inside);
        // Pointing back along the ray.
        const Vector2f normal = length2 > kMinRayLength2 ? Normalized2(m_Start - m_End) : Vector2f();
        for (Collider2D* collider : inside)
            m_Results.push_back(RaycastHit2D{m_Start, m_Start, normal, 0.0f, 0.0f, collider->GetInstanceID()});
    }
    if (length2 > kMinRayLength2)
    {
        m_Scene.GetWorld()->RayCast(this, b2Vec2(m_Start.x, m_Start.y), b2Vec2(m_End.x, m_End.y));
        std::sort(m_Results.begin(), m_Results.end(), [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.fraction < b.fraction; });
    }
    return int32_t(m_Results.size());
}

float Raycast2DQuery::ReportFixture(kb2::b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction)
{
    constexpr float kIgnore = -1.0f;
    constexpr float kContinue = 1.0f;
    Collider2D* collider = FilteredCollider(m_Filter, *fixture);
    if (collider == nullptr)
        return kIgnore;
    if (m_Filter.m_UseNormalAngle)
    {
        float angle = std::atan2(normal.y, normal.x) * kRadToDeg;
        angle -= ContactFilter::kMaxNormalAngle * std::floor(angle / ContactFilter::kMaxNormalAngle);
        if (OutsideRange(angle, m_Filter.m_MinNormalAngle, m_Filter.m_MaxNormalAngle, m_Filter.m_UseOutsideNormalAngle))
            return kIgnore;
    }
    const Vector2f hitPoint(point.x, point.y);
    const float distance = fraction > 0.0f ? std::sqrt(Length2(hitPoint - m_Start)) : 0.0f;
    const RaycastHit2D hit{hitPoint, hitPoint, Vector2f(normal.x, normal.y), distance, fraction, collider->GetInstanceID()};
    // Each collider once, with its nearest hit over all its fixtures and children.
    for (RaycastHit2D& listed : m_Results)
    {
        if (listed.collider == hit.collider)
        {
            if (hit.fraction < listed.fraction)
                listed = hit;
            return kContinue;
        }
    }
    m_Results.push_back(hit);
    return kContinue;
}

// --- Overlaps

Overlap2DQueryBase::Overlap2DQueryBase(PhysicsScene2D& scene, const ContactFilter& filter, dynamic_array<Collider2D*>& results)
    : m_Scene(scene), m_Filter(filter.Normalized()), m_Results(results)
{
}

int32_t Overlap2DQueryBase::Run()
{
    m_Scene.GetWorld()->QueryAABB(this, GetAABB());
    std::sort(m_Results.begin(), m_Results.end(), [](Collider2D* a, Collider2D* b) { return ColliderDepth(*a) < ColliderDepth(*b); });
    return int32_t(m_Results.size());
}

bool Overlap2DQueryBase::ReportFixture(kb2::b2Fixture* fixture)
{
    Collider2D* collider = FilteredCollider(m_Filter, *fixture);
    if (collider != nullptr && std::find(m_Results.begin(), m_Results.end(), collider) == m_Results.end() && TestOverlap(*fixture))
        m_Results.push_back(collider);
    return true;
}

OverlapPointQuery2D::OverlapPointQuery2D(PhysicsScene2D& scene, const ContactFilter& filter, const Vector2f& point, dynamic_array<Collider2D*>& results)
    : Overlap2DQueryBase(scene, filter, results), m_Point(point)
{
}

b2AABB OverlapPointQuery2D::GetAABB() const
{
    b2AABB box;
    box.lowerBound = box.upperBound = b2Vec2(m_Point.x, m_Point.y);
    return box;
}

bool OverlapPointQuery2D::TestOverlap(const kb2::b2Fixture& fixture) const
{
    return kb2::TestPoint(*fixture.GetShape(), fixture.GetBody()->GetTransform(), b2Vec2(m_Point.x, m_Point.y));
}

OverlapBoxQuery2D::OverlapBoxQuery2D(PhysicsScene2D& scene, const ContactFilter& filter, const Vector2f& centre, const Vector2f& size,
    float angleDegrees, dynamic_array<Collider2D*>& results)
    : Overlap2DQueryBase(scene, filter, results)
{
    m_Box.SetAsBox(std::max(size.x * 0.5f, kMinBoxHalfExtent), std::max(size.y * 0.5f, kMinBoxHalfExtent), b2Vec2(centre.x, centre.y),
        angleDegrees * kDegToRad);
    m_Box.m_radius = kb2::GetTuning().contactOffset;
    m_Identity.SetIdentity();
}

b2AABB OverlapBoxQuery2D::GetAABB() const
{
    // The library's box of the polygon (its radius included), grown by the radius once more.
    b2AABB box;
    m_Box.ComputeAABB(&box, m_Identity, 0);
    const b2Vec2 grow(m_Box.m_radius, m_Box.m_radius);
    box.lowerBound -= grow;
    box.upperBound += grow;
    return box;
}

bool OverlapBoxQuery2D::TestOverlap(const kb2::b2Fixture& fixture) const
{
    const b2Shape& shape = *fixture.GetShape();
    const b2Transform& xf = fixture.GetBody()->GetTransform();
    const int32_t children = shape.m_type == b2Shape::e_chain ? shape.GetChildCount() : 1;
    for (int32_t child = 0; child < children; ++child)
    {
        if (kb2::TestOverlap(m_Box, 0, shape, child, m_Identity, xf))
            return true;
    }
    return false;
}

// --- The operations

int32_t PhysicsQuery2D::Raycast(PhysicsSceneHandle2D handle, const Vector2f& origin, const Vector2f& direction, const ContactFilter& filter,
    RaycastHit2D* results, int32_t capacity, float distance)
{
    if (capacity <= 0 || results == nullptr)
        return 0;
    PhysicsScene2D* scene = QueryScene(handle);
    if (scene == nullptr)
        return 0;
    AutoSyncTransforms();

    const Vector2f unit = Normalized2(direction);
    const bool infinite = distance == INFINITY;
    Vector2f end = origin + unit * (infinite ? kInfiniteRayLength : distance);
    const float reach = std::sqrt(Length2(end - origin));
    if (!std::isfinite(reach))
        end = origin + unit * kInfiniteRayLength;

    dynamic_array<RaycastHit2D> hits(MemLabelIdentifier::TempAlloc);
    Raycast2DQuery(*scene, filter, origin, end, hits).Run(false);
    const int32_t count = std::min(capacity, int32_t(hits.size()));
    for (int32_t i = 0; i < count; ++i)
    {
        results[i] = hits[size_t(i)];
        if (infinite)
            results[i].fraction *= kInfiniteRayLength;
    }
    return count;
}

int32_t PhysicsQuery2D::GetRayIntersectionAll(PhysicsSceneHandle2D handle, const Vector3f& origin, const Vector3f& direction, int32_t layerMask,
    dynamic_array<RaycastHit2D>& results, float distance)
{
    results.clear();
    PhysicsScene2D* scene = QueryScene(handle);
    if (scene == nullptr)
        return 0;
    const float length = Magnitude(direction);
    const Vector3f unit = length > 0.0f ? direction / length : Vector3f::Zero;
    const bool infinite = distance == INFINITY;
    const float reach = infinite ? kInfiniteRayLength : distance;
    const float endDepth = origin.z + unit.z * reach;
    if (!(std::fabs(origin.z - endDepth) > kMinDepthTravel))
        return 0;
    AutoSyncTransforms();

    ContactFilter filter = {};
    filter.m_UseTriggers = GetPhysics2DSettings().m_QueriesHitTriggers;
    filter.m_UseLayerMask = true;
    filter.m_LayerMask = layerMask;
    filter.m_UseDepth = true;
    filter.m_MinDepth = origin.z;
    filter.m_MaxDepth = endDepth;

    dynamic_array<RaycastHit2D> hits(MemLabelIdentifier::TempAlloc);
    const Vector2f start(origin.x, origin.y);
    Raycast2DQuery(*scene, filter, start, start + Vector2f(unit.x, unit.y) * reach, hits).Run(true);
    if (hits.empty())
        return 0;

    struct Crossing
    {
        RaycastHit2D hit;
        Collider2D* collider;
        float depth;
    };
    dynamic_array<Crossing> crossings(MemLabelIdentifier::TempAlloc);
    for (const RaycastHit2D& hit : hits)
    {
        Object* object = InstanceIDMapFind(hit.collider);
        if (object != nullptr && object->Is<Collider2D>())
        {
            Collider2D* collider = static_cast<Collider2D*>(object);
            crossings.push_back(Crossing{hit, collider, ColliderDepth(*collider)});
        }
    }
    // The order in which the ray reaches the depth planes.
    const bool forward = origin.z < endDepth;
    std::sort(crossings.begin(), crossings.end(),
        [forward](const Crossing& a, const Crossing& b) { return forward ? a.depth < b.depth : a.depth > b.depth; });
    for (const Crossing& crossing : crossings)
    {
        if (!(std::fabs(unit.z) > kMinDepthTravel))
            continue;
        const float t = (crossing.depth - origin.z) / unit.z;
        if (!(t > 0.0f))
            continue;
        const Vector2f p(origin.x + unit.x * t, origin.y + unit.y * t);
        if (!crossing.collider->OverlapPoint(p))
            continue;
        RaycastHit2D hit = crossing.hit;
        hit.point = p;
        hit.distance = t;
        hit.fraction = infinite ? t : t / distance;
        results.push_back(hit);
    }
    return int32_t(results.size());
}

int32_t PhysicsQuery2D::GetRayIntersection(PhysicsSceneHandle2D handle, const Vector3f& origin, const Vector3f& direction, int32_t layerMask,
    RaycastHit2D* results, int32_t capacity, float distance)
{
    if (capacity <= 0 || results == nullptr)
        return 0;
    AutoSyncTransforms();
    dynamic_array<RaycastHit2D> hits(MemLabelIdentifier::TempAlloc);
    const int32_t count = std::min(capacity, GetRayIntersectionAll(handle, origin, direction, layerMask, hits, distance));
    std::copy_n(hits.begin(), count, results);
    return count;
}

int32_t PhysicsQuery2D::OverlapPointAll(PhysicsSceneHandle2D handle, const Vector2f& point, const ContactFilter& filter, dynamic_array<Collider2D*>& results)
{
    AutoSyncTransforms();
    PhysicsScene2D* scene = QueryScene(handle);
    return scene != nullptr ? OverlapPointQuery2D(*scene, filter, point, results).Run() : 0;
}

Collider2D* PhysicsQuery2D::OverlapPoint(PhysicsSceneHandle2D handle, const Vector2f& point, const ContactFilter& filter)
{
    dynamic_array<Collider2D*> colliders(MemLabelIdentifier::TempAlloc);
    return OverlapPointAll(handle, point, filter, colliders) > 0 ? colliders[0] : nullptr;
}

int32_t PhysicsQuery2D::OverlapBoxAll(PhysicsSceneHandle2D handle, const Vector2f& centre, const Vector2f& size, float angleDegrees,
    const ContactFilter& filter, dynamic_array<Collider2D*>& results)
{
    AutoSyncTransforms();
    PhysicsScene2D* scene = QueryScene(handle);
    return scene != nullptr ? OverlapBoxQuery2D(*scene, filter, centre, size, angleDegrees, results).Run() : 0;
}

// --- The bindings

RaycastHit2D PhysicsQuery2D::Raycast_Binding(PhysicsSceneHandle2D scene, const Vector2f& origin, const Vector2f& direction, float distance,
    const ContactFilter& filter)
{
    RaycastHit2D hit = {};
    Raycast(scene, origin, direction, filter, &hit, 1, distance);
    return hit;
}

int32_t PhysicsQuery2D::RaycastNonAlloc_Binding(PhysicsSceneHandle2D scene, const Vector2f& origin, const Vector2f& direction, float distance,
    const ContactFilter& filter, RaycastHit2D* results, int32_t capacity)
{
    return Raycast(scene, origin, direction, filter, results, capacity, distance);
}

int32_t PhysicsQuery2D::GetRayIntersectionNonAlloc_Binding(PhysicsSceneHandle2D scene, const Vector3f& origin, const Vector3f& direction,
    float distance, int32_t layerMask, RaycastHit2D* results, int32_t capacity)
{
    return GetRayIntersection(scene, origin, direction, layerMask, results, capacity, distance);
}

void PhysicsQuery2D::GetRayIntersectionAll_Binding(PhysicsSceneHandle2D scene, const Vector3f& origin, const Vector3f& direction, float distance,
    int32_t layerMask, dynamic_array<RaycastHit2D>& results)
{
    GetRayIntersectionAll(scene, origin, direction, layerMask, results, distance);
}

Collider2D* PhysicsQuery2D::OverlapPoint_Binding(PhysicsSceneHandle2D scene, const Vector2f& point, const ContactFilter& filter)
{
    return OverlapPoint(scene, point, filter);
}

void PhysicsQuery2D::OverlapBoxAll_Binding(PhysicsSceneHandle2D scene, const Vector2f& centre, const Vector2f& size, float angleDegrees,
    const ContactFilter& filter, dynamic_array<Collider2D*>& results)
{
    OverlapBoxAll(scene, centre, size, angleDegrees, filter, results);
}

bool PhysicsManager2D::GetRayIntersection(PhysicsSceneHandle2D handle, const Vector3f& origin, const Vector3f& direction, int32_t layerMask,
    RaycastHit2D& hit, float distance)
{
    hit = RaycastHit2D{};
    return PhysicsQuery2D::GetRayIntersection(handle, origin, direction, layerMask, &hit, 1, distance) == 1;
}

GameObject* PhysicsManager2D::GetCollisionGameObject(const RaycastHit2D& hit)
{
    Object* object = InstanceIDMapFind(hit.collider);
    if (object == nullptr || !object->Is<Collider2D>())
        return nullptr;
    const Collider2D& collider = *static_cast<const Collider2D*>(object);
    const Rigidbody2D* body = collider.GetAttachedRigidbody(false);
    return body != nullptr ? body->GetGameObjectPtr() : collider.GetGameObjectPtr();
}
