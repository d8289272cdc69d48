// A fixture: a clone of a shape on a body, with its material, sensor flag, filter data and one
// broad-phase proxy per shape child. The shape clone lives in the world's block allocator, the
// proxy array under the Physics2D label.
#pragma once
#include "Modules/Physics2D/Box2D/ShapeOps.h"

namespace kb2
{
class b2Body;
class b2BroadPhase;
class b2Fixture;

struct b2Filter
{
    uint16 categoryBits = 0x0001;
    uint16 maskBits = 0xFFFF;
    int16 groupIndex = 0;
};

struct b2FixtureDef
{
    const b2Shape* shape = nullptr;
    void* userData = nullptr; // the owning Collider2D
    float friction = 0.2f;
    float restitution = 0.0f;
    float density = 0.0f;
    bool isSensor = false;
    b2Filter filter;
};

// One shape child in the broad phase.
struct b2FixtureProxy
{
    b2AABB aabb;
    b2Fixture* fixture;
    int32 childIndex;
    int32 proxyId;
};

class b2Fixture
{
public:
    // A fixture on no body: the temporary fixtures of the particle search carry a shape and
    // material only, and are never added to a world.
    b2Fixture() = default;
    b2Fixture(const b2Fixture&) = delete;
    b2Fixture& operator=(const b2Fixture&) = delete;

    b2Shape::Type GetType() const { return m_shape->m_type; }
    b2Shape* GetShape() { return m_shape; }
    const b2Shape* GetShape() const { return m_shape; }
    b2Body* GetBody() { return m_body; }
    const b2Body* GetBody() const { return m_body; }
    b2Fixture* GetNext() { return m_next; }
    const b2Fixture* GetNext() const { return m_next; }
    void* GetUserData() const { return m_userData; }
    void SetUserData(void* data) { m_userData = data; }

    bool IsSensor() const { return m_isSensor; }
    // Wakes the body when the value changes.
    void SetSensor(bool sensor);
    const b2Filter& GetFilterData() const { return m_filter; }
    // Stores the filter and refilters.
    void SetFilterData(const b2Filter& filter);
    // The filter is asked again for every contact of this fixture at the next collide, and its
    // proxies are re-buffered so that pairs the filter refused before are looked at again.
    void Refilter();

    float GetDensity() const { return m_density; }
    void SetDensity(float density) { m_density = density; }
    float GetFriction() const { return m_friction; }
    void SetFriction(float friction) { m_friction = friction; }
    float GetRestitution() const { return m_restitution; }
    void SetRestitution(float restitution) { m_restitution = restitution; }
    // The mass data computed for this fixture by the last mass reset of its body.
    const b2MassData& GetMassData() const { return m_massData; }

    bool TestPoint(const b2Vec2& p) const;
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, int32 childIndex) const;
    // The child's box in the broad phase (the shape's own box with rounding; not the fat box).
    const b2AABB& GetAABB(int32 childIndex) const { return m_proxies[childIndex].aabb; }
    int32 GetProxyCount() const { return m_proxyCount; }
    const b2FixtureProxy& GetProxy(int32 index) const { return m_proxies[index]; }

    // Shape, material, sensor, filter and user data from the definition; the shape is cloned
    // into the allocator. A bodyless fixture (body null) gets no proxies.
    void Create(b2BlockAllocator* allocator, b2Body* body, const b2FixtureDef& def);
    // Frees the proxy array and the shape clone; the proxies must be destroyed first.
    void Destroy(b2BlockAllocator* allocator);
    void CreateProxies(b2BroadPhase* broadPhase, const b2Transform& xf);
    void DestroyProxies(b2BroadPhase* broadPhase);
    // Each proxy's box becomes the union of its boxes at the two transforms; the broad phase
    // moves the proxies that left their fat boxes.
    void Synchronize(b2BroadPhase* broadPhase, const b2Transform& xf1, const b2Transform& xf2);
    // The box of proxy index becomes the union of its boxes at the two transforms.
    void SweepProxyAABB(int32 index, const b2Transform& xf1, const b2Transform& xf2);

    float m_density = 0.0f;
    b2Fixture* m_next = nullptr;
    b2Body* m_body = nullptr;
    b2Shape* m_shape = nullptr;
    float m_friction = 0.0f;
    float m_restitution = 0.0f;
    b2FixtureProxy* m_proxies = nullptr;
    int32 m_proxyCount = 0;
    b2Filter m_filter;
    bool m_isSensor = false;
    void* m_userData = nullptr;
    b2MassData m_massData;
};
} // namespace kb2
