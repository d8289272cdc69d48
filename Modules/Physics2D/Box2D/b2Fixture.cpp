#include "Modules/Physics2D/Box2D/b2Fixture.h"

#include "Modules/Physics2D/Box2D/b2Body.h"
#include "Modules/Physics2D/Box2D/b2BroadPhase.h"
#include "Modules/Physics2D/Box2D/b2Contact.h"
#include "Modules/Physics2D/Box2D/b2World.h"
#include "Runtime/Allocator/MemoryMacros.h"

namespace kb2
{
void b2Fixture::Create(b2BlockAllocator* allocator, b2Body* body, const b2FixtureDef& def)
{
    m_userData = def.userData;
    m_friction = def.friction;
    m_restitution = def.restitution;
    m_body = body;
    m_next = nullptr;
    m_filter = def.filter;
    m_isSensor = def.isSensor;
    m_shape = def.shape->Clone(allocator);
    m_density = def.density;
    const int32 childCount = m_shape->GetChildCount();
    m_proxies = static_cast<b2FixtureProxy*>(KESTU_MALLOC(MemLabelIdentifier::Physics2D, sizeof(b2FixtureProxy) * size_t(childCount)));
    for (int32 i = 0; i < childCount; ++i)
    {
        m_proxies[i].fixture = nullptr;
        m_proxies[i].proxyId = b2BroadPhase::e_nullProxy;
    }
    m_proxyCount = 0;
}

void b2Fixture::Destroy(b2BlockAllocator* allocator)
{
    KESTU_FREE(MemLabelIdentifier::Physics2D, m_proxies);
    m_proxies = nullptr;
    DestroyShape(m_shape, allocator);
    m_shape = nullptr;
}

void b2Fixture::CreateProxies(b2BroadPhase* broadPhase, const b2Transform& xf)
{
    m_proxyCount = m_shape->GetChildCount();
    for (int32 i = 0; i < m_proxyCount; ++i)
    {
        b2FixtureProxy* proxy = m_proxies + i;
        ComputeAABB(*m_shape, &proxy->aabb, xf, i, true);
        proxy->fixture = this;
        proxy->childIndex = i;
        proxy->proxyId = broadPhase->CreateProxy(proxy->aabb, proxy);
    }
}

void b2Fixture::DestroyProxies(b2BroadPhase* broadPhase)
{
    for (int32 i = 0; i < m_proxyCount; ++i)
    {
        broadPhase->DestroyProxy(m_proxies[i].proxyId);
        m_proxies[i].proxyId = b2BroadPhase::e_nullProxy;
    }
    m_proxyCount = 0;
}

void b2Fixture::Synchronize(b2BroadPhase* broadPhase, const b2Transform& xf1, const b2Transform& xf2)
{
    const b2Vec2 displacement = xf2.p - xf1.p;
    for (int32 i = 0; i < m_proxyCount; ++i)
    {
        SweepProxyAABB(i, xf1, xf2);
        broadPhase->MoveProxy(m_proxies[i].proxyId, m_proxies[i].aabb, displacement);
    }
}

void b2Fixture::SweepProxyAABB(int32 index, const b2Transform& xf1, const b2Transform& xf2)
{
    b2FixtureProxy* proxy = m_proxies + index;
    b2AABB aabb1, aabb2;
    ComputeAABB(*m_shape, &aabb1, xf1, proxy->childIndex, true);
    ComputeAABB(*m_shape, &aabb2, xf2, proxy->childIndex, true);
    proxy->aabb.Combine(aabb1, aabb2);
}

void b2Fixture::SetSensor(bool sensor)
{
    if (sensor == m_isSensor)
        return;
    m_isSensor = sensor;
    if (m_body != nullptr)
        m_body->SetAwake(true);
}

void b2Fixture::SetFilterData(const b2Filter& filter)
{
    m_filter = filter;
    Refilter();
}

void b2Fixture::Refilter()
{
    if (m_body == nullptr)
        return;
    for (b2ContactEdge* edge = m_body->GetContactList(); edge != nullptr; edge = edge->next)
    {
        b2Contact* contact = edge->contact;
        if (contact->GetFixtureA() == this || contact->GetFixtureB() == this)
            contact->FlagForFiltering();
    }
    b2World* world = m_body->GetWorld();
    b2BroadPhase& broadPhase = world->GetContactManager().GetBroadPhase();
    for (int32 i = 0; i < m_proxyCount; ++i)
        broadPhase.TouchProxy(m_proxies[i].proxyId);
    world->SetNewFixture();
}

bool b2Fixture::TestPoint(const b2Vec2& p) const
{
    return kb2::TestPoint(*m_shape, m_body->GetTransform(), p);
}

bool b2Fixture::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, int32 childIndex) const
{
    return kb2::RayCast(*m_shape, output, input, m_body->GetTransform(), childIndex);
}
} // namespace kb2
