// Questions put to a 2D physics scene without changing it: which colliders a ray meets, which
// contain a point or overlap a rotated box, and where a 3D ray meets the colliders standing at
// their depths (the z of their Transforms). Every query first brings pending Transform changes
// into the world (when the settings ask for it); an unknown scene or an empty world answers
// with no results. Nothing is logged. Main thread only: the queries read the world and the
// Transform hierarchy without locks.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Modules/Physics2D/Box2D/b2WorldCallbacks.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/SceneManager/Physics2DInterface.h"

class Collider2D;
class PhysicsScene2D;

// The filter scripts hand to queries by reference (their ContactFilter2D): read only.
struct ContactFilter
{
    // The highest normal angle: short of a full turn.
    static constexpr float kMaxNormalAngle = 359.9999f;

    bool m_UseTriggers;
    bool m_UseLayerMask;
    bool m_UseDepth;
    bool m_UseOutsideDepth;
    bool m_UseNormalAngle;
    bool m_UseOutsideNormalAngle;
    int32_t m_LayerMask;
    float m_MinDepth;
    float m_MaxDepth;
    float m_MinNormalAngle;
    float m_MaxNormalAngle;

    // The copy a query works with: infinite depths become the finite extremes, angles are held
    // within [0, 359.9999]; both ranges ordered.
    ContactFilter Normalized() const;
};
// The script's value: six flags, two bytes of padding, the mask at +8.
static_assert(offsetof(ContactFilter, m_LayerMask) == 8 && offsetof(ContactFilter, m_MaxNormalAngle) == 24 && sizeof(ContactFilter) == 28,
    "ContactFilter must match the script's ContactFilter2D");

// One ray cast over the scene's world, collecting each collider once with its nearest hit.
class Raycast2DQuery : public kb2::b2RayCastCallback
{
public:
    Raycast2DQuery(PhysicsScene2D& scene, const ContactFilter& filter, const Vector2f& start, const Vector2f& end, dynamic_array<RaycastHit2D>& results);
    // The colliders containing the start first (when forced or the settings ask for it), then
    // the cast; everything ordered by fraction. Returns the result count.
    int32_t Run(bool forceStartInColliders);
    // Never clips the ray: the filter, not the library, decides which hit is nearest.
    float ReportFixture(kb2::b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override;

private:
    PhysicsScene2D& m_Scene;
    ContactFilter m_Filter;
    Vector2f m_Start;
    Vector2f m_End;
    dynamic_array<RaycastHit2D>& m_Results;
};

// The overlap queries: each collider that passes the filter and overlaps the query's shape,
// once, by ascending depth.
class Overlap2DQueryBase : public kb2::b2QueryCallback
{
public:
    Overlap2DQueryBase(PhysicsScene2D& scene, const ContactFilter& filter, dynamic_array<Collider2D*>& results);
    int32_t Run();
    bool ReportFixture(kb2::b2Fixture* fixture) override;
    virtual b2AABB GetAABB() const = 0;
    virtual bool TestOverlap(const kb2::b2Fixture& fixture) const = 0;

protected:
    PhysicsScene2D& m_Scene;
    ContactFilter m_Filter;
    dynamic_array<Collider2D*>& m_Results;
};

class OverlapPointQuery2D final : public Overlap2DQueryBase
{
public:
    OverlapPointQuery2D(PhysicsScene2D& scene, const ContactFilter& filter, const Vector2f& point, dynamic_array<Collider2D*>& results);
    b2AABB GetAABB() const override;
    bool TestOverlap(const kb2::b2Fixture& fixture) const override;

private:
    Vector2f m_Point;
};

class OverlapBoxQuery2D final : public Overlap2DQueryBase
{
public:
    // Half extents of at least 1e-4, so a box of size zero still finds what contains its centre.
    OverlapBoxQuery2D(PhysicsScene2D& scene, const ContactFilter& filter, const Vector2f& centre, const Vector2f& size, float angleDegrees,
        dynamic_array<Collider2D*>& results);
    b2AABB GetAABB() const override;
    bool TestOverlap(const kb2::b2Fixture& fixture) const override;

private:
    b2PolygonShape m_Box;
    b2Transform m_Identity;
};

class PhysicsQuery2D
{
public:
    // A distance of +infinity casts this far.
    static constexpr float kInfiniteRayLength = 100000.0f;

    // What the scripts' internal calls reach. A results buffer is {pointer, capacity}.
    static RaycastHit2D Raycast_Binding(PhysicsSceneHandle2D scene, const Vector2f& origin, const Vector2f& direction, float distance,
        const ContactFilter& filter);
    static int32_t RaycastNonAlloc_Binding(PhysicsSceneHandle2D scene, const Vector2f& origin, const Vector2f& direction, float distance,
        const ContactFilter& filter, RaycastHit2D* results, int32_t capacity);
    static int32_t GetRayIntersectionNonAlloc_Binding(PhysicsSceneHandle2D scene, const Vector3f& origin, const Vector3f& direction,
        float distance, int32_t layerMask, RaycastHit2D* results, int32_t capacity);
    static void GetRayIntersectionAll_Binding(PhysicsSceneHandle2D scene, const Vector3f& origin, const Vector3f& direction, float distance,
        int32_t layerMask, dynamic_array<RaycastHit2D>& results);
    static Collider2D* OverlapPoint_Binding(PhysicsSceneHandle2D scene, const Vector2f& point, const ContactFilter& filter);
    static void OverlapBoxAll_Binding(PhysicsSceneHandle2D scene, const Vector2f& centre, const Vector2f& size, float angleDegrees,
        const ContactFilter& filter, dynamic_array<Collider2D*>& results);

    // The nearest min(capacity, hits) hits along the ray, nearest first; with an infinite
    // distance each fraction is scaled to the hit's distance.
    static int32_t Raycast(PhysicsSceneHandle2D scene, const Vector2f& origin, const Vector2f& direction, const ContactFilter& filter,
        RaycastHit2D* results, int32_t capacity, float distance);
    // Hits in the order the 3D ray reaches the colliders' depth planes, each where the ray
    // crosses that plane inside the collider.
    static int32_t GetRayIntersectionAll(PhysicsSceneHandle2D scene, const Vector3f& origin, const Vector3f& direction, int32_t layerMask,
        dynamic_array<RaycastHit2D>& results, float distance);
    static int32_t GetRayIntersection(PhysicsSceneHandle2D scene, const Vector3f& origin, const Vector3f& direction, int32_t layerMask,
        RaycastHit2D* results, int32_t capacity, float distance);
    static int32_t OverlapPointAll(PhysicsSceneHandle2D scene, const Vector2f& point, const ContactFilter& filter, dynamic_array<Collider2D*>& results);
    // The containing collider with the lowest depth, or null.
    static Collider2D* OverlapPoint(PhysicsSceneHandle2D scene, const Vector2f& point, const ContactFilter& filter);
    static int32_t OverlapBoxAll(PhysicsSceneHandle2D scene, const Vector2f& centre, const Vector2f& size, float angleDegrees,
        const ContactFilter& filter, dynamic_array<Collider2D*>& results);
};
