// A rigid body: its type, pose and sweep, velocities, forces, mass, fixtures and contact edges.
// Every body sits in one of the world's two body arrays (non-static or static) and records its
// index there. The flag word is atomic: the parallel phases read and set flags of bodies that
// several jobs see.
#pragma once
#include <atomic>

#include "Modules/Physics2D/Box2D/b2Fixture.h"

namespace kb2
{
class b2Body;
class b2Contact;
class b2World;
struct b2ContactEdge;
struct b2JointEdge;

enum b2BodyType : int32
{
    b2_staticBody = 0,
    b2_kinematicBody = 1,
    b2_dynamicBody = 2,
};

struct b2BodyDef
{
    b2BodyType type = b2_staticBody;
    b2Vec2 position = b2Vec2(0.0f, 0.0f);
    float angle = 0.0f;
    b2Vec2 linearVelocity = b2Vec2(0.0f, 0.0f);
    float angularVelocity = 0.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    bool allowSleep = true;
    bool awake = true;
    bool fixedRotation = false;
    bool bullet = false;
    bool enabled = true;
    void* userData = nullptr; // the owning Rigidbody2D
    float gravityScale = 1.0f;
};

// The owning rigid body's mass rules. A body that has them (SetMassSettings) takes its total mass
// from here and only the distribution from its fixtures; without them the fixtures decide alone.
class MassSettings
{
public:
    virtual ~MassSettings() = default;

    // With auto mass the fixtures' total (clamped to [0.0001, 1000000]) is the mass and is written
    // back to mass.
    bool useAutoMass = false;
    // The body's total mass (the rigid body's m_Mass).
    float mass = 1.0f;

    // Called at the end of every mass reset of a dynamic body, after the centre has moved: the
    // owner re-anchors its freeze-position joints there.
    virtual void OnMassReset(b2Body& body) {}
};

class b2Body
{
public:
    enum Flags : uint32
    {
        e_islandFlag = 0x0001,
        e_awakeFlag = 0x0002,
        e_autoSleepFlag = 0x0004,
        e_bulletFlag = 0x0008,
        e_fixedRotationFlag = 0x0010,
        e_enabledFlag = 0x0020, // active
        e_toiFlag = 0x0040,
        e_startAsleepFlag = 0x0100,
    };

    b2Body(const b2BodyDef& def, b2World* world);
    b2Body(const b2Body&) = delete;
    b2Body& operator=(const b2Body&) = delete;

    // Null (with a logged error) for an unusable shape or definition, and without a word while
    // the world is locked. resetMass false leaves the mass to one ResetMassData by the caller.
    b2Fixture* CreateFixture(const b2FixtureDef& def, bool resetMass = true);
    b2Fixture* CreateFixture(const b2Shape* shape, float density);
    // Destroys the fixture's contacts (EndContact for touching ones) and proxies. Nothing while
    // the world is locked.
    void DestroyFixture(b2Fixture* fixture, bool resetMass = true);

    // Moves the body's origin; nothing while the world is locked or for a non-finite pose.
    void SetTransform(const b2Vec2& position, float angle);
    const b2Transform& GetTransform() const { return m_xf; }
    const b2Vec2& GetPosition() const { return m_xf.p; }
    float GetAngle() const { return m_sweep.a; }
    const b2Vec2& GetWorldCenter() const { return m_sweep.c; }
    const b2Vec2& GetLocalCenter() const { return m_sweep.localCenter; }
    const b2Sweep& GetSweep() const { return m_sweep; }

    void SetLinearVelocity(const b2Vec2& v);
    const b2Vec2& GetLinearVelocity() const { return m_linearVelocity; }
    void SetAngularVelocity(float omega);
    float GetAngularVelocity() const { return m_angularVelocity; }

    b2Vec2 GetWorldPoint(const b2Vec2& localPoint) const { return b2Mul(m_xf, localPoint); }
    b2Vec2 GetWorldVector(const b2Vec2& localVector) const { return b2Mul(m_xf.q, localVector); }
    b2Vec2 GetLocalPoint(const b2Vec2& worldPoint) const { return b2MulT(m_xf, worldPoint); }
    b2Vec2 GetLocalVector(const b2Vec2& worldVector) const { return b2MulT(m_xf.q, worldVector); }

    // Dynamic bodies only; wakes the body when wake is set, and does nothing to a sleeping body
    // otherwise. The world clears forces after every step.
    void ApplyForceToCenter(const b2Vec2& force, bool wake);
    // The force at a world point: also the torque of the force about the centre of mass.
    void ApplyForce(const b2Vec2& force, const b2Vec2& point, bool wake);
    void ApplyTorque(float torque, bool wake);

    float GetMass() const { return m_mass; }
    // About the body origin.
    float GetInertia() const { return m_I + m_mass * b2Dot(m_sweep.localCenter, m_sweep.localCenter); }
    // The engine's mass rules. Static and kinematic bodies get no mass. A dynamic body sums the
    // fixtures that are not sensors and have a density (mass 1 when that is nothing); with mass
    // settings their mass becomes the total and the inertia scales with it (1 without any from
    // the fixtures), and a fixed rotation has none. The centre moves into the sweep, the linear
    // velocity follows it, and the settings' owner is told.
    void ResetMassData();
    // Null: the fixtures alone decide. The record must outlive the body or be taken off first.
    void SetMassSettings(MassSettings* settings) { m_massSettings = settings; }
    MassSettings* GetMassSettings() const { return m_massSettings; }

    // Moves the body between the world's body arrays when it becomes or stops being static,
    // destroys its contacts and re-buffers its proxies. Nothing while the world is locked.
    void SetType(b2BodyType type);
    b2BodyType GetType() const { return m_type; }

    void SetBullet(bool flag);
    bool IsBullet() const { return HasFlag(e_bulletFlag); }
    void SetSleepingAllowed(bool flag);
    bool IsSleepingAllowed() const { return HasFlag(e_autoSleepFlag); }
    // Static bodies never wake. Falling asleep zeroes velocities, force and torque.
    void SetAwake(bool flag);
    bool IsAwake() const { return HasFlag(e_awakeFlag); }
    // Set by a rigid body that starts asleep; the step reads it.
    void SetStartAsleep(bool flag);
    bool IsStartAsleep() const { return HasFlag(e_startAsleepFlag); }
    // Disabling removes the proxies and destroys the contacts; enabling puts the proxies back.
    // Nothing while the world is locked.
    void SetEnabled(bool flag);
    bool IsEnabled() const { return HasFlag(e_enabledFlag); }
    void SetFixedRotation(bool flag);
    bool IsFixedRotation() const { return HasFlag(e_fixedRotationFlag); }
    // Awake and not static: the contact passes update its contacts.
    bool IsActiveForContacts() const { return m_type != b2_staticBody && IsAwake(); }

    // False when a joint between the two bodies keeps them from colliding.
    bool ShouldCollide(const b2Body* other) const;

    b2Fixture* GetFixtureList() { return m_fixtureList; }
    const b2Fixture* GetFixtureList() const { return m_fixtureList; }
    int32 GetFixtureCount() const { return m_fixtureCount; }
    b2ContactEdge* GetContactList() { return m_contactList; }
    b2JointEdge* GetJointList() { return m_jointList; }
    b2Body* GetNext() { return m_next; }
    const b2Body* GetNext() const { return m_next; }
    void* GetUserData() const { return m_userData; }
    void SetUserData(void* data) { m_userData = data; }
    b2World* GetWorld() { return m_world; }
    int32 GetArrayIndex() const { return m_arrayIndex; }

    bool HasFlag(uint32 flag) const { return (m_flags.load(std::memory_order_relaxed) & flag) != 0; }
    void SetFlag(uint32 flag) { m_flags.fetch_or(flag, std::memory_order_relaxed); }
    void ClearFlag(uint32 flag) { m_flags.fetch_and(~flag, std::memory_order_relaxed); }

    // The fixtures' proxies follow the sweep from its start pose to the current transform.
    // Bodies whose transform is not finite are left out: their boxes would sit in the tree.
    void SynchronizeFixtures();
    // The sweep's start transform (the current one when that is not finite); false when the
    // current transform is not finite and the fixtures must be left alone.
    bool GetSweepStartTransform(b2Transform* xf1) const;
    // Destroys every contact of the body.
    void DestroyContacts();
    // The transform from the sweep's end pose.
    void SynchronizeTransform();
    // Moves the sweep's start to the time alpha of the step and puts the body there.
    void Advance(float alpha);

    b2BodyType m_type;
    std::atomic<uint32> m_flags{0};
    // Index in the island or batch being put together; -1 at every other time.
    int32 m_islandIndex = -1;
    // Index in the world's non-static or static body array.
    int32 m_arrayIndex = -1;
    b2Transform m_xf;
    b2Sweep m_sweep;
    b2Vec2 m_linearVelocity;
    float m_angularVelocity;
    b2Vec2 m_force = b2Vec2(0.0f, 0.0f);
    float m_torque = 0.0f;
    b2World* m_world;
    b2Body* m_prev = nullptr;
    b2Body* m_next = nullptr;
    b2Fixture* m_fixtureList = nullptr;
    int32 m_fixtureCount = 0;
    b2ContactEdge* m_contactList = nullptr;
    b2JointEdge* m_jointList = nullptr;
    MassSettings* m_massSettings = nullptr;
    float m_mass = 0.0f;
    float m_invMass = 0.0f;
    float m_I = 0.0f; // about the centre of mass
    float m_invI = 0.0f;
    float m_linearDamping;
    float m_angularDamping;
    float m_gravityScale;
    float m_sleepTime = 0.0f;
    void* m_userData;
};

bool IsFiniteTransform(const b2Transform& xf);
} // namespace kb2
