#include "Modules/Physics2D/Box2D/b2Body.h"

#include <cmath>
#include <new>

#include "Modules/Physics2D/Box2D/b2Contact.h"
#include "Modules/Physics2D/Box2D/b2Joint.h"
#include "Modules/Physics2D/Box2D/b2World.h"
#include "Runtime/Logging/LogAssert.h"

namespace kb2
{
bool IsFiniteTransform(const b2Transform& xf)
{
    return std::isfinite(xf.p.x) && std::isfinite(xf.p.y) && std::isfinite(xf.q.s) && std::isfinite(xf.q.c);
}

b2Body::b2Body(const b2BodyDef& def, b2World* world)
    : m_type(def.type), m_world(world), m_linearDamping(def.linearDamping), m_angularDamping(def.angularDamping),
      m_gravityScale(def.gravityScale), m_userData(def.userData)
{
    uint32 flags = 0;
    if (def.bullet)
        flags |= e_bulletFlag;
    if (def.fixedRotation)
        flags |= e_fixedRotationFlag;
    if (def.allowSleep)
        flags |= e_autoSleepFlag;
    if (def.awake && def.type != b2_staticBody)
        flags |= e_awakeFlag;
    if (def.enabled)
        flags |= e_enabledFlag;
    m_flags.store(flags, std::memory_order_relaxed);

    m_xf.p = def.position;
    m_xf.q.Set(def.angle);
    m_sweep.localCenter.SetZero();
    m_sweep.c0 = m_xf.p;
    m_sweep.c = m_xf.p;
    m_sweep.a0 = def.angle;
    m_sweep.a = def.angle;
    m_sweep.alpha0 = 0.0f;
    m_linearVelocity = def.linearVelocity;
    m_angularVelocity = def.angularVelocity;
    if (m_type == b2_dynamicBody)
    {
        m_mass = 1.0f;
        m_invMass = 1.0f;
    }
}

b2Fixture* b2Body::CreateFixture(const b2FixtureDef& def, bool resetMass)
{
    if (m_world->IsLocked())
        return nullptr;
    if (def.shape == nullptr || !IsUsableShape(*def.shape))
    {
        ErrorString("2D physics: a fixture was refused because its shape is missing or its data is invalid.");
        return nullptr;
    }
    if (!std::isfinite(def.density) || !std::isfinite(def.friction) || !std::isfinite(def.restitution))
    {
        ErrorString("2D physics: a fixture was refused because its density, friction or restitution is not finite.");
        return nullptr;
    }

    PoolAllocator& pool = m_world->GetFixturePool();
    void* memory = pool.Allocate(sizeof(b2Fixture));
    if (memory == nullptr)
        return nullptr;
    b2Fixture* fixture = new (memory) b2Fixture();
    fixture->Create(&m_world->GetBlockAllocator(), this, def);
    if (IsEnabled())
        fixture->CreateProxies(&m_world->GetContactManager().GetBroadPhase(), m_xf);

    fixture->m_next = m_fixtureList;
    m_fixtureList = fixture;
    ++m_fixtureCount;
    if (resetMass && fixture->m_density > 0.0f)
        ResetMassData();
    m_world->SetNewFixture();
    return fixture;
}

b2Fixture* b2Body::CreateFixture(const b2Shape* shape, float density)
{
    b2FixtureDef def;
    def.shape = shape;
    def.density = density;
    return CreateFixture(def);
}

void b2Body::DestroyFixture(b2Fixture* fixture, bool resetMass)
{
    if (fixture == nullptr || m_world->IsLocked())
        return;
    if (fixture->m_body != this)
    {
        ErrorString("2D physics: a fixture cannot be destroyed through a body it does not belong to.");
        return;
    }

    b2Fixture** link = &m_fixtureList;
    while (*link != nullptr && *link != fixture)
        link = &(*link)->m_next;
    if (*link == nullptr)
        return;
    *link = fixture->m_next;

    b2ContactManager& contactManager = m_world->GetContactManager();
    b2ContactEdge* edge = m_contactList;
    while (edge != nullptr)
    {
        b2Contact* contact = edge->contact;
        edge = edge->next;
        if (contact->GetFixtureA() == fixture || contact->GetFixtureB() == fixture)
            contactManager.Destroy(contact);
    }

    if (IsEnabled())
        fixture->DestroyProxies(&contactManager.GetBroadPhase());
    fixture->m_body = nullptr;
    fixture->m_next = nullptr;
    fixture->Destroy(&m_world->GetBlockAllocator());
    fixture->~b2Fixture();
    m_world->GetFixturePool().Deallocate(fixture);
    --m_fixtureCount;
    if (resetMass)
        ResetMassData();
}

namespace
{
constexpr float kMinMass = 0.0001f;
constexpr float kMaxMass = 1000000.0f;
constexpr float kMinInertia = 1.1920929e-7f;

// The rigid body clamps its mass when it checks its data, but a body may be reset before that.
float ClampMass(float mass)
{
    return mass >= kMinMass ? b2Min(mass, kMaxMass) : kMinMass;
}
} // namespace

void b2Body::ResetMassData()
{
    m_mass = 0.0f;
    m_invMass = 0.0f;
    m_I = 0.0f;
    m_invI = 0.0f;
    m_sweep.localCenter.SetZero();

    if (m_type != b2_dynamicBody)
    {
        m_sweep.c0 = m_xf.p;
        m_sweep.c = m_xf.p;
        m_sweep.a0 = m_sweep.a;
        return;
    }

    float mass = 0.0f;
    float inertia = 0.0f; // about the body origin
    b2Vec2 localCenter(0.0f, 0.0f);
    for (b2Fixture* fixture = m_fixtureList; fixture != nullptr; fixture = fixture->m_next)
    {
        if (fixture->m_isSensor || fixture->m_density == 0.0f)
            continue;
        fixture->m_massData = ComputeMass(*fixture->m_shape, fixture->m_density);
        mass += fixture->m_massData.mass;
        localCenter += fixture->m_massData.mass * fixture->m_massData.center;
        inertia += fixture->m_massData.I;
    }

    if (mass > 0.0f)
    {
        localCenter *= 1.0f / mass;
    }
    else
    {
        mass = 1.0f;
        localCenter.SetZero();
    }

    MassSettings* settings = m_massSettings;
    if (settings != nullptr && settings->useAutoMass)
    {
        mass = ClampMass(mass);
        settings->mass = mass;
    }
    const float totalMass = settings != nullptr ? ClampMass(settings->mass) : mass;

    m_mass = totalMass;
    m_invMass = 1.0f / totalMass;
    if (!IsFixedRotation())
    {
        if (inertia > 0.0f)
        {
            // About the centre of mass, then scaled with the mass so the distribution keeps its
            // shape.
            const float centroidal = b2Max(inertia - mass * b2Dot(localCenter, localCenter), kMinInertia);
            m_I = totalMass / mass * centroidal;
        }
        else
        {
            // The rigid body's rule; the fixtures alone give such a body no rotational inertia.
            m_I = settings != nullptr ? 1.0f : 0.0f;
        }
        m_invI = m_I > 0.0f ? 1.0f / m_I : 0.0f;
    }

    const b2Vec2 oldCenter = m_sweep.c;
    m_sweep.localCenter = localCenter;
    m_sweep.c = b2Mul(m_xf, m_sweep.localCenter);
    m_sweep.c0 = m_sweep.c;
    // The centre moved: keep the velocity of the points of the body.
    m_linearVelocity += b2Cross(m_angularVelocity, m_sweep.c - oldCenter);

    if (settings != nullptr)
        settings->OnMassReset(*this);
}

bool b2Body::ShouldCollide(const b2Body* other) const
{
    for (const b2JointEdge* edge = m_jointList; edge != nullptr; edge = edge->next)
    {
        if (edge->other == other && !edge->joint->GetCollideConnected())
            return false;
    }
    return true;
}

void b2Body::SynchronizeTransform()
{
    m_xf.q.Set(m_sweep.a);
    m_xf.p = m_sweep.c - b2Mul(m_xf.q, m_sweep.localCenter);
}

void b2Body::Advance(float alpha)
{
    m_sweep.Advance(alpha);
    m_sweep.c = m_sweep.c0;
    m_sweep.a = m_sweep.a0;
    SynchronizeTransform();
}

void b2Body::ApplyForceToCenter(const b2Vec2& force, bool wake)
{
    if (m_type != b2_dynamicBody)
        return;
    if (wake && !IsAwake())
        SetAwake(true);
    if (IsAwake())
        m_force += force;
}

void b2Body::ApplyForce(const b2Vec2& force, const b2Vec2& point, bool wake)
{
    ApplyForceToCenter(force, wake);
    // Awake by now when it takes the force.
    ApplyTorque(b2Cross(point - m_sweep.c, force), false);
}

void b2Body::ApplyTorque(float torque, bool wake)
{
    if (m_type != b2_dynamicBody)
        return;
    if (wake && !IsAwake())
        SetAwake(true);
    if (IsAwake())
        m_torque += torque;
}

void b2Body::SetTransform(const b2Vec2& position, float angle)
{
    if (m_world->IsLocked())
        return;
    b2Transform xf;
    xf.p = position;
    xf.q.Set(angle);
    if (!std::isfinite(angle) || !IsFiniteTransform(xf))
    {
        ErrorString("2D physics: a body's position or angle was not finite and has been left unchanged.");
        return;
    }
    m_xf = xf;
    m_sweep.c = b2Mul(m_xf, m_sweep.localCenter);
    m_sweep.a = angle;
    m_sweep.c0 = m_sweep.c;
    m_sweep.a0 = angle;
    b2BroadPhase& broadPhase = m_world->GetContactManager().GetBroadPhase();
    for (b2Fixture* fixture = m_fixtureList; fixture != nullptr; fixture = fixture->m_next)
        fixture->Synchronize(&broadPhase, m_xf, m_xf);
    m_world->SetNewFixture();
}

bool b2Body::GetSweepStartTransform(b2Transform* xf1) const
{
    if (!IsFiniteTransform(m_xf))
        return false;
    xf1->q.Set(m_sweep.a0);
    xf1->p = m_sweep.c0 - b2Mul(xf1->q, m_sweep.localCenter);
    if (!IsFiniteTransform(*xf1))
        *xf1 = m_xf;
    return true;
}

void b2Body::SynchronizeFixtures()
{
    b2Transform xf1;
    if (!GetSweepStartTransform(&xf1))
        return;
    b2BroadPhase& broadPhase = m_world->GetContactManager().GetBroadPhase();
    for (b2Fixture* fixture = m_fixtureList; fixture != nullptr; fixture = fixture->m_next)
        fixture->Synchronize(&broadPhase, xf1, m_xf);
}

void b2Body::DestroyContacts()
{
    b2ContactManager& contactManager = m_world->GetContactManager();
    b2ContactEdge* edge = m_contactList;
    while (edge != nullptr)
    {
        b2ContactEdge* next = edge->next;
        contactManager.Destroy(edge->contact);
        edge = next;
    }
    m_contactList = nullptr;
}

void b2Body::SetLinearVelocity(const b2Vec2& v)
{
    if (m_type == b2_staticBody)
        return;
    if (b2Dot(v, v) > 0.0f)
        SetAwake(true);
    m_linearVelocity = v;
}

void b2Body::SetAngularVelocity(float omega)
{
    if (m_type == b2_staticBody)
        return;
    if (omega * omega > 0.0f)
        SetAwake(true);
    m_angularVelocity = omega;
}

void b2Body::SetType(b2BodyType type)
{
    if (m_world->IsLocked() || m_type == type)
        return;
    m_type = type;
    m_world->MoveBodyToArray(this);
    ResetMassData();

    if (m_type == b2_staticBody)
    {
        m_linearVelocity.SetZero();
        m_angularVelocity = 0.0f;
        m_sweep.a0 = m_sweep.a;
        m_sweep.c0 = m_sweep.c;
        ClearFlag(e_awakeFlag);
        SynchronizeFixtures();
    }
    SetAwake(true);
    m_force.SetZero();
    m_torque = 0.0f;

    DestroyContacts();
    // The next pair search looks at the proxies again, with the new type.
    b2BroadPhase& broadPhase = m_world->GetContactManager().GetBroadPhase();
    for (b2Fixture* fixture = m_fixtureList; fixture != nullptr; fixture = fixture->m_next)
    {
        for (int32 i = 0; i < fixture->m_proxyCount; ++i)
            broadPhase.TouchProxy(fixture->m_proxies[i].proxyId);
    }
    m_world->SetNewFixture();
}

void b2Body::SetBullet(bool flag)
{
    if (flag)
        SetFlag(e_bulletFlag);
    else
        ClearFlag(e_bulletFlag);
}

void b2Body::SetSleepingAllowed(bool flag)
{
    if (flag)
    {
        SetFlag(e_autoSleepFlag);
    }
    else
    {
        ClearFlag(e_autoSleepFlag);
        SetAwake(true);
    }
}

void b2Body::SetAwake(bool flag)
{
    if (m_type == b2_staticBody)
        return;
    if (flag)
    {
        SetFlag(e_awakeFlag);
        m_sleepTime = 0.0f;
    }
    else
    {
        ClearFlag(e_awakeFlag);
        m_sleepTime = 0.0f;
        m_linearVelocity.SetZero();
        m_angularVelocity = 0.0f;
        m_force.SetZero();
        m_torque = 0.0f;
    }
}

void b2Body::SetStartAsleep(bool flag)
{
    if (flag)
        SetFlag(e_startAsleepFlag);
    else
        ClearFlag(e_startAsleepFlag);
}

void b2Body::SetEnabled(bool flag)
{
    if (m_world->IsLocked() || flag == IsEnabled())
        return;
    b2BroadPhase& broadPhase = m_world->GetContactManager().GetBroadPhase();
    if (flag)
    {
        SetFlag(e_enabledFlag);
        for (b2Fixture* fixture = m_fixtureList; fixture != nullptr; fixture = fixture->m_next)
            fixture->CreateProxies(&broadPhase, m_xf);
        m_world->SetNewFixture();
    }
    else
    {
        ClearFlag(e_enabledFlag);
        for (b2Fixture* fixture = m_fixtureList; fixture != nullptr; fixture = fixture->m_next)
            fixture->DestroyProxies(&broadPhase);
        DestroyContacts();
    }
}

void b2Body::SetFixedRotation(bool flag)
{
    if (flag == IsFixedRotation())
        return;
    if (flag)
        SetFlag(e_fixedRotationFlag);
    else
        ClearFlag(e_fixedRotationFlag);
    m_angularVelocity = 0.0f;
    ResetMassData();
}
} // namespace kb2
