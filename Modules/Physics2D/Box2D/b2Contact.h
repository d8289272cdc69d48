// A contact between two fixture children whose fat boxes overlap: its manifold (with the two
// shape radii), the manifold saved at the start of each update, mixed material, the position
// in the contact manager's discrete or continuous array, and the values the contact reporting
// keeps with it. Classes per pair of shape types come from the 5x5 registry (ContactRegistry).
#pragma once
#include "Modules/Physics2D/Box2D/b2Fixture.h"

namespace kb2
{
class b2Body;
class b2Contact;
class b2ContactListener;

// The library's manifold with the radii of the two shapes, copied at every update for the
// contact solver.
struct b2Manifold : ::b2Manifold
{
    float radiusA;
    float radiusB;
};

// Links a contact into one body's contact list.
struct b2ContactEdge
{
    b2Body* other;
    b2Contact* contact;
    b2ContactEdge* prev;
    b2ContactEdge* next;
};

inline float b2MixFriction(float friction1, float friction2)
{
    return b2Sqrt(friction1 * friction2);
}

inline float b2MixRestitution(float restitution1, float restitution2)
{
    return restitution1 > restitution2 ? restitution1 : restitution2;
}

class b2Contact
{
public:
    enum Flags : uint32
    {
        e_islandFlag = 0x1,
        e_touchingFlag = 0x2,
        e_enabledFlag = 0x4,
        e_filterFlag = 0x8, // the filter is asked again at the next collide
        e_toiFlag = 0x20,
        e_disabledByPairFlag = 0x40, // the contact reporting keeps the contact disabled
        e_continuousFlag = 0x80,     // in the continuous contact array
        // Deferred events of the parallel collide: set by a job, applied and cleared on the
        // stepping thread; zero at every other time.
        e_eventDestroy = 0x10000,
        e_eventWake = 0x20000,
        e_eventBegin = 0x40000,
        e_eventPreSolve = 0x80000,
        e_eventEnd = 0x100000,
        e_eventMask = 0x1F0000,
    };

    // The contact class for the two children's shape types, from the block allocator; null when
    // the registry has no class for the pair (edge-edge, edge-chain, chain-chain). Fixture A of
    // the result has the first type of the class's name. The fixtures need no body.
    static b2Contact* Create(b2Fixture* fixtureA, int32 indexA, b2Fixture* fixtureB, int32 indexB, b2BlockAllocator* allocator);
    // Wakes both bodies when the manifold has points, neither fixture is a sensor and both
    // fixtures have a body; then returns the object to the block allocator.
    static void Destroy(b2Contact* contact, b2BlockAllocator* allocator);

    virtual ~b2Contact() {}
    // The manifold of the two shapes at the two transforms, through the library's collide
    // functions.
    virtual void Evaluate(::b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) = 0;

    // The serial update: saves the manifold, evaluates (or, for a sensor, tests overlap), carries
    // impulses over by contact-feature id, then wakes the bodies and calls the listener at once.
    void Update(b2ContactListener* listener);
    // The same update without side effects outside the contact: returns the event bits (wake,
    // begin, pre-solve, end) the caller applies later. Begin, pre-solve and end only when
    // hasListener.
    uint32 UpdateDeferred(bool hasListener);
    // Applies event bits of UpdateDeferred: wake both bodies, then BeginContact, PreSolve (with
    // the saved manifold) and EndContact.
    void ApplyEvents(uint32 events, b2ContactListener* listener);

    b2Manifold* GetManifold() { return &m_manifold; }
    const b2Manifold* GetManifold() const { return &m_manifold; }
    const b2Manifold* GetSavedManifold() const { return &m_savedManifold; }
    void GetWorldManifold(b2WorldManifold* worldManifold) const;

    bool IsTouching() const { return (m_flags & e_touchingFlag) != 0; }
    // Takes effect for the current step; the next update enables the contact again unless the
    // contact reporting keeps it disabled (flag 0x40).
    void SetEnabled(bool flag);
    bool IsEnabled() const { return (m_flags & e_enabledFlag) != 0; }
    void FlagForFiltering() { m_flags |= e_filterFlag; }
    bool IsContinuous() const { return (m_flags & e_continuousFlag) != 0; }

    b2Contact* GetNext() { return m_next; }
    b2Fixture* GetFixtureA() { return m_fixtureA; }
    const b2Fixture* GetFixtureA() const { return m_fixtureA; }
    int32 GetChildIndexA() const { return m_indexA; }
    b2Fixture* GetFixtureB() { return m_fixtureB; }
    const b2Fixture* GetFixtureB() const { return m_fixtureB; }
    int32 GetChildIndexB() const { return m_indexB; }

    void SetFriction(float friction) { m_friction = friction; }
    float GetFriction() const { return m_friction; }
    void ResetFriction() { m_friction = b2MixFriction(m_fixtureA->m_friction, m_fixtureB->m_friction); }
    void SetRestitution(float restitution) { m_restitution = restitution; }
    float GetRestitution() const { return m_restitution; }
    void ResetRestitution() { m_restitution = b2MixRestitution(m_fixtureA->m_restitution, m_fixtureB->m_restitution); }
    void SetTangentSpeed(float speed) { m_tangentSpeed = speed; }
    float GetTangentSpeed() const { return m_tangentSpeed; }

    uint32 m_flags;
    b2Contact* m_prev = nullptr;
    b2Contact* m_next = nullptr;
    b2ContactEdge m_nodeA;
    b2ContactEdge m_nodeB;
    b2Fixture* m_fixtureA;
    b2Fixture* m_fixtureB;
    int32 m_indexA;
    int32 m_indexB;
    b2Manifold m_manifold;
    b2Manifold m_savedManifold;
    int32 m_toiCount = 0;
    float m_toi = 0.0f;
    float m_friction;
    float m_restitution;
    float m_tangentSpeed = 0.0f;
    // Positions of body A and body B in the island or batch being solved; -1 when unset.
    int32 m_bodySolverIndexA = -1;
    int32 m_bodySolverIndexB = -1;
    // Index in the contact manager's discrete or continuous array (flag 0x80 says which).
    int32 m_arrayIndex = -1;
    // Kept for the contact reporting: its pair record (null for a new contact) and the entry
    // index in it (-1 none, -2 not tracked).
    void* m_pairRecord = nullptr;
    int32 m_pairEntryIndex = -1;

protected:
    b2Contact(b2Fixture* fixtureA, int32 indexA, b2Fixture* fixtureB, int32 indexB);
};
} // namespace kb2
