#include "Modules/Physics2D/Box2D/b2World.h"

#include <cmath>
#include <new>

#include "Runtime/Logging/LogAssert.h"

namespace kb2
{
namespace
{
constexpr uint32 kPoolChunkBytes = 64 * 1024;

struct QueryWrapper
{
    const b2BroadPhase* broadPhase;
    b2QueryCallback* callback;

    bool QueryCallback(int32 proxyId)
    {
        const b2FixtureProxy* proxy = static_cast<const b2FixtureProxy*>(broadPhase->GetUserData(proxyId));
        return callback->ReportFixture(proxy->fixture);
    }
};

struct QueryProxyWrapper
{
    const b2BroadPhase* broadPhase;
    b2QueryProxyCallback* callback;

    bool QueryCallback(int32 proxyId)
    {
        return callback->ReportProxy(static_cast<b2FixtureProxy*>(broadPhase->GetUserData(proxyId)));
    }
};

struct RayCastWrapper
{
    const b2BroadPhase* broadPhase;
    b2RayCastCallback* callback;

    float RayCastCallback(const b2RayCastInput& input, int32 proxyId)
    {
        const b2FixtureProxy* proxy = static_cast<const b2FixtureProxy*>(broadPhase->GetUserData(proxyId));
        b2Fixture* fixture = proxy->fixture;
        b2RayCastOutput output;
        if (!fixture->RayCast(&output, input, proxy->childIndex))
            return input.maxFraction;
        const float fraction = output.fraction;
        const b2Vec2 point = (1.0f - fraction) * input.p1 + fraction * input.p2;
        return callback->ReportFixture(fixture, point, output.normal, fraction);
    }
};
} // namespace

b2World::b2World(const b2Vec2& gravity)
    : m_bodyPool(MemLabelIdentifier::Physics2D, false, "kb2 bodies", sizeof(b2Body), kPoolChunkBytes),
      m_fixturePool(MemLabelIdentifier::Physics2D, false, "kb2 fixtures", sizeof(b2Fixture), kPoolChunkBytes),
      m_contactManager(&m_blockAllocator), m_nonStaticBodies(MemLabelIdentifier::Physics2D),
      m_staticBodies(MemLabelIdentifier::Physics2D), m_gravity(gravity)
{
}

b2World::~b2World()
{
    // No reports: the listener may already be gone.
    m_contactManager.SetContactListener(nullptr);
    while (b2Contact* contact = m_contactManager.GetContactList())
        m_contactManager.Destroy(contact);
    b2Body* body = m_bodyList;
    while (body != nullptr)
    {
        b2Body* next = body->m_next;
        b2Fixture* fixture = body->m_fixtureList;
        while (fixture != nullptr)
        {
            b2Fixture* nextFixture = fixture->m_next;
            fixture->m_proxyCount = 0; // the tree goes with the world
            fixture->Destroy(&m_blockAllocator);
            fixture->~b2Fixture();
            m_fixturePool.Deallocate(fixture);
            fixture = nextFixture;
        }
        body->~b2Body();
        m_bodyPool.Deallocate(body);
        body = next;
    }
}

b2Body* b2World::CreateBody(const b2BodyDef& def)
{
    if (IsLocked())
        return nullptr;
    b2BodyDef checked = def;
    if (!std::isfinite(def.position.x) || !std::isfinite(def.position.y) || !std::isfinite(def.angle))
    {
        ErrorString("2D physics: a body was given a position or angle that is not finite; it is placed at the origin.");
        checked.position.SetZero();
        checked.angle = 0.0f;
    }
    void* memory = m_bodyPool.Allocate(sizeof(b2Body));
    if (memory == nullptr)
        return nullptr;
    b2Body* body = new (memory) b2Body(checked, this);

    body->m_prev = nullptr;
    body->m_next = m_bodyList;
    if (m_bodyList != nullptr)
        m_bodyList->m_prev = body;
    m_bodyList = body;
    ++m_bodyCount;
    AddBodyToArray(body);
    return body;
}

void b2World::DestroyBody(b2Body* body)
{
    if (body == nullptr || IsLocked())
        return;
    body->DestroyContacts();

    b2BroadPhase& broadPhase = m_contactManager.GetBroadPhase();
    b2Fixture* fixture = body->m_fixtureList;
    while (fixture != nullptr)
    {
        b2Fixture* next = fixture->m_next;
        if (body->IsEnabled())
            fixture->DestroyProxies(&broadPhase);
        fixture->Destroy(&m_blockAllocator);
        fixture->~b2Fixture();
        m_fixturePool.Deallocate(fixture);
        fixture = next;
    }
    body->m_fixtureList = nullptr;
    body->m_fixtureCount = 0;

    if (body->m_prev != nullptr)
        body->m_prev->m_next = body->m_next;
    if (body->m_next != nullptr)
        body->m_next->m_prev = body->m_prev;
    if (body == m_bodyList)
        m_bodyList = body->m_next;
    --m_bodyCount;
    RemoveBodyFromArray(body, ArrayOf(body->m_type));
    body->~b2Body();
    m_bodyPool.Deallocate(body);
}

void b2World::AddBodyToArray(b2Body* body)
{
    dynamic_array<b2Body*>& bodies = ArrayOf(body->m_type);
    body->m_arrayIndex = int32(bodies.size());
    bodies.push_back(body);
}

void b2World::RemoveBodyFromArray(b2Body* body, dynamic_array<b2Body*>& bodies)
{
    const int32 index = body->m_arrayIndex;
    b2Body* last = bodies.back();
    bodies[size_t(index)] = last;
    last->m_arrayIndex = index;
    bodies.pop_back();
    body->m_arrayIndex = -1;
}

void b2World::MoveBodyToArray(b2Body* body)
{
    dynamic_array<b2Body*>& target = ArrayOf(body->m_type);
    dynamic_array<b2Body*>& source = &target == &m_staticBodies ? m_nonStaticBodies : m_staticBodies;
    const int32 index = body->m_arrayIndex;
    if (index >= 0 && size_t(index) < source.size() && source[size_t(index)] == body)
    {
        RemoveBodyFromArray(body, source);
        AddBodyToArray(body);
    }
}

void b2World::Step(float dt, int32 velocityIterations, int32 positionIterations)
{
    if ((m_flags & e_newFixture) != 0)
    {
        m_contactManager.FindNewContacts();
        m_flags &= ~uint32(e_newFixture);
    }

    m_flags |= e_locked;
    const float inv_dt = dt > 0.0f ? 1.0f / dt : 0.0f;
    m_contactManager.Collide();
    if (dt > 0.0f)
        m_inv_dt0 = inv_dt;
    if ((m_flags & e_clearForces) != 0)
        ClearForces();
    UpdateTriggerContacts();
    m_flags &= ~uint32(e_locked);
}

void b2World::UpdateTriggerContacts()
{
    b2ContactListener* listener = m_contactManager.GetContactListener();
    for (b2Contact* contact = m_contactManager.GetContactList(); contact != nullptr; contact = contact->GetNext())
    {
        if (!contact->IsEnabled())
            continue;
        const b2Fixture* fixtureA = contact->GetFixtureA();
        const b2Fixture* fixtureB = contact->GetFixtureB();
        if (!fixtureA->IsSensor() && !fixtureB->IsSensor())
            continue;
        if (!fixtureA->GetBody()->IsActiveForContacts() && !fixtureB->GetBody()->IsActiveForContacts())
            continue;
        contact->Update(listener);
    }
}

void b2World::ClearForces()
{
    for (b2Body* body = m_bodyList; body != nullptr; body = body->m_next)
    {
        body->m_force.SetZero();
        body->m_torque = 0.0f;
    }
}

void b2World::SetAutoClearForces(bool flag)
{
    if (flag)
        m_flags |= e_clearForces;
    else
        m_flags &= ~uint32(e_clearForces);
}

void b2World::SetGravity(const b2Vec2& gravity)
{
    m_gravity = gravity;
    for (b2Body* body = m_bodyList; body != nullptr; body = body->m_next)
        body->SetAwake(true);
}

void b2World::SetAllowSleeping(bool flag)
{
    if (flag == m_allowSleep)
        return;
    m_allowSleep = flag;
    if (!m_allowSleep)
    {
        for (b2Body* body = m_bodyList; body != nullptr; body = body->m_next)
            body->SetAwake(true);
    }
}

void b2World::QueryAABB(b2QueryCallback* callback, const b2AABB& aabb) const
{
    QueryWrapper wrapper{&m_contactManager.GetBroadPhase(), callback};
    m_contactManager.GetBroadPhase().Query(&wrapper, aabb);
}

void b2World::QueryProxyAABB(b2QueryProxyCallback* callback, const b2AABB& aabb) const
{
    QueryProxyWrapper wrapper{&m_contactManager.GetBroadPhase(), callback};
    m_contactManager.GetBroadPhase().Query(&wrapper, aabb);
}

void b2World::RayCast(b2RayCastCallback* callback, const b2Vec2& point1, const b2Vec2& point2) const
{
    // The tree's cast normalises the ray: a zero-length or non-finite one meets nothing.
    const b2Vec2 d = point2 - point1;
    if (!(d.LengthSquared() > 0.0f) || !std::isfinite(d.LengthSquared()))
        return;
    RayCastWrapper wrapper{&m_contactManager.GetBroadPhase(), callback};
    b2RayCastInput input;
    input.p1 = point1;
    input.p2 = point2;
    input.maxFraction = 1.0f;
    m_contactManager.GetBroadPhase().RayCast(&wrapper, input);
}
} // namespace kb2
