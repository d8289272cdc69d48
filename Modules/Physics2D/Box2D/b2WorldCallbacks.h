// The interfaces kb2 calls back through: the contact filter and listener (held by the contact
// manager) and the world's query and ray-cast callbacks.
#pragma once
#include "Modules/Physics2D/Box2D/StockCollision.h"

namespace kb2
{
class b2Contact;
class b2Fixture;
struct b2FixtureProxy;
struct b2Manifold;

// Decides whether two fixtures may touch. Called from the collide and new-contact passes (later
// from jobs): implementations must be safe to call from several threads and change nothing
// shared. The default rule is the library's: the same non-zero group collides when positive and
// never when negative; otherwise each category must be in the other's mask.
class b2ContactFilter
{
public:
    virtual ~b2ContactFilter() {}
    virtual bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB);
};

// The impulses of a solved contact, one per manifold point.
struct b2ContactImpulse
{
    float normalImpulses[b2_maxManifoldPoints];
    float tangentImpulses[b2_maxManifoldPoints];
    int32 count;
};

// Contact reports. Called only on the thread that steps the world, while the world is locked:
// bodies, fixtures and body types cannot change inside them.
class b2ContactListener
{
public:
    virtual ~b2ContactListener() {}
    virtual void BeginContact(b2Contact* contact) {}
    virtual void EndContact(b2Contact* contact) {}
    // oldManifold is the manifold saved at the start of this update.
    virtual void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) {}
    virtual void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) {}
};

// b2World::QueryAABB: every fixture child whose fat box overlaps the query box; false stops.
class b2QueryCallback
{
public:
    virtual ~b2QueryCallback() {}
    virtual bool ReportFixture(b2Fixture* fixture) = 0;
};

// b2World::QueryProxyAABB: the same with the broad-phase proxy (its box, fixture and child).
class b2QueryProxyCallback
{
public:
    virtual ~b2QueryProxyCallback() {}
    virtual bool ReportProxy(b2FixtureProxy* proxy) = 0;
};

// b2World::RayCast: each fixture child the ray meets. The answer clips the ray: -1 ignores the
// fixture, 0 ends the cast, the fraction clips the ray there, 1 continues unclipped.
class b2RayCastCallback
{
public:
    virtual ~b2RayCastCallback() {}
    virtual float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) = 0;
};
} // namespace kb2
