#include "Modules/Physics2D/Box2D/b2Contact.h"

#include "Modules/Physics2D/Box2D/ContactRegistry.h"
#include "Modules/Physics2D/Box2D/b2Body.h"
#include "Modules/Physics2D/Box2D/b2WorldCallbacks.h"

namespace kb2
{
namespace
{
void ClearManifold(b2Manifold& manifold)
{
    manifold.pointCount = 0;
    manifold.type = ::b2Manifold::e_circles;
    manifold.localNormal.SetZero();
    manifold.localPoint.SetZero();
    manifold.radiusA = 0.0f;
    manifold.radiusB = 0.0f;
}
} // namespace

b2Contact::b2Contact(b2Fixture* fixtureA, int32 indexA, b2Fixture* fixtureB, int32 indexB)
    : m_flags(e_enabledFlag), m_fixtureA(fixtureA), m_fixtureB(fixtureB), m_indexA(indexA), m_indexB(indexB)
{
    m_nodeA = {nullptr, nullptr, nullptr, nullptr};
    m_nodeB = {nullptr, nullptr, nullptr, nullptr};
    ClearManifold(m_manifold);
    // A contact made in a step's solve meets the time-of-impact phase before its first update:
    // the distance proxies take these radii.
    m_manifold.radiusA = fixtureA->m_shape->m_radius;
    m_manifold.radiusB = fixtureB->m_shape->m_radius;
    ClearManifold(m_savedManifold);
    m_friction = b2MixFriction(fixtureA->m_friction, fixtureB->m_friction);
    m_restitution = b2MixRestitution(fixtureA->m_restitution, fixtureB->m_restitution);
}

b2Contact* b2Contact::Create(b2Fixture* fixtureA, int32 indexA, b2Fixture* fixtureB, int32 indexB, b2BlockAllocator* allocator)
{
    const b2ContactRegister& cell = GetContactRegister(fixtureA->GetType(), fixtureB->GetType());
    if (cell.createFcn == nullptr)
        return nullptr;
    if (cell.primary)
        return cell.createFcn(fixtureA, indexA, fixtureB, indexB, allocator);
    return cell.createFcn(fixtureB, indexB, fixtureA, indexA, allocator);
}

void b2Contact::Destroy(b2Contact* contact, b2BlockAllocator* allocator)
{
    b2Fixture* fixtureA = contact->m_fixtureA;
    b2Fixture* fixtureB = contact->m_fixtureB;
    // The particle search's temporary fixture has no body.
    if (contact->m_manifold.pointCount > 0 && !fixtureA->IsSensor() && !fixtureB->IsSensor() &&
        fixtureA->m_body != nullptr && fixtureB->m_body != nullptr)
    {
        fixtureA->m_body->SetAwake(true);
        fixtureB->m_body->SetAwake(true);
    }
    const b2ContactRegister& cell = GetContactRegister(fixtureA->GetType(), fixtureB->GetType());
    cell.destroyFcn(contact, allocator);
}

uint32 b2Contact::UpdateDeferred(bool hasListener)
{
    m_savedManifold = m_manifold;
    if ((m_flags & e_disabledByPairFlag) == 0)
        m_flags |= e_enabledFlag;

    const bool wasTouching = IsTouching();
    const bool sensor = m_fixtureA->m_isSensor || m_fixtureB->m_isSensor;
    const b2Transform& xfA = m_fixtureA->m_body->GetTransform();
    const b2Transform& xfB = m_fixtureB->m_body->GetTransform();

    bool touching;
    if (sensor)
    {
        touching = TestOverlap(*m_fixtureA->m_shape, m_indexA, *m_fixtureB->m_shape, m_indexB, xfA, xfB);
        m_manifold.pointCount = 0;
    }
    else
    {
        m_manifold.radiusA = m_fixtureA->m_shape->m_radius;
        m_manifold.radiusB = m_fixtureB->m_shape->m_radius;
        Evaluate(&m_manifold, xfA, xfB);
        touching = m_manifold.pointCount > 0;
        // Impulses carry over from the saved point with the same contact feature.
        for (int32 i = 0; i < m_manifold.pointCount; ++i)
        {
            b2ManifoldPoint& point = m_manifold.points[i];
            point.normalImpulse = 0.0f;
            point.tangentImpulse = 0.0f;
            for (int32 j = 0; j < m_savedManifold.pointCount; ++j)
            {
                const b2ManifoldPoint& saved = m_savedManifold.points[j];
                if (saved.id.key == point.id.key)
                {
                    point.normalImpulse = saved.normalImpulse;
                    point.tangentImpulse = saved.tangentImpulse;
                    break;
                }
            }
        }
    }

    if (touching)
        m_flags |= e_touchingFlag;
    else
        m_flags &= ~uint32(e_touchingFlag);

    uint32 events = 0;
    if (!sensor && touching != wasTouching)
        events |= e_eventWake;
    if (hasListener)
    {
        if (touching && !wasTouching)
            events |= e_eventBegin;
        if (touching && !sensor)
            events |= e_eventPreSolve;
        if (!touching && wasTouching)
            events |= e_eventEnd;
    }
    return events;
}

void b2Contact::ApplyEvents(uint32 events, b2ContactListener* listener)
{
    if ((events & e_eventWake) != 0)
    {
        m_fixtureA->m_body->SetAwake(true);
        m_fixtureB->m_body->SetAwake(true);
    }
    if (listener == nullptr)
        return;
    if ((events & e_eventBegin) != 0)
        listener->BeginContact(this);
    if ((events & e_eventPreSolve) != 0)
        listener->PreSolve(this, &m_savedManifold);
    if ((events & e_eventEnd) != 0)
        listener->EndContact(this);
}

void b2Contact::Update(b2ContactListener* listener)
{
    ApplyEvents(UpdateDeferred(listener != nullptr), listener);
}

void b2Contact::GetWorldManifold(b2WorldManifold* worldManifold) const
{
    worldManifold->Initialize(&m_manifold, m_fixtureA->m_body->GetTransform(), m_fixtureA->m_shape->m_radius,
                              m_fixtureB->m_body->GetTransform(), m_fixtureB->m_shape->m_radius);
}

void b2Contact::SetEnabled(bool flag)
{
    if (flag)
        m_flags |= e_enabledFlag;
    else
        m_flags &= ~uint32(e_enabledFlag);
}
} // namespace kb2
