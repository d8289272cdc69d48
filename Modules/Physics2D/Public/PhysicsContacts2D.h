// Contact and trigger reporting of one physics scene. The world's contact reports become one
// record per pair of colliders (collider A has the lower instance ID), with the geometry and
// impulses of up to 32 solid contacts; after each step the records turn into the six 2D
// collision and trigger messages, delivered to the GameObjects of both sides. The filter decides
// which fixture pairs may touch at all. Records, the listener and the filter live as long as the
// scene's world; everything but the filter runs on the thread that steps the world.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Modules/Physics2D/Box2D/b2WorldCallbacks.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class Collider2D;
class MessageIdentifier;
class PhysicsScene2D;
class Rigidbody2D;

namespace kb2
{
class b2Contact;
class b2Fixture;
}

// One solid contact of a pair, ordered as collider A, collider B.
struct ContactEntry2D
{
    bool enabledAtBegin;
    // Null once the contact ended before its Enter was delivered.
    kb2::b2Contact* contact;
    kb2::b2Fixture* fixtureA;
    kb2::b2Fixture* fixtureB;
    int32_t childA;
    int32_t childB;
    int32_t stepStamp;
    int32_t pointCount;
    // From collider B towards collider A.
    Vector2f normal;
    Vector2f points[2];
    // B's velocity at the point minus A's.
    Vector2f relativeVelocities[2];
    float separations[2];
    float normalImpulses[2];
    float tangentImpulses[2];
};

// The pair's header, shared by a record and the copies that messages carry.
struct ContactPairHeader2D
{
    enum State : int32_t
    {
        kEnter = 1,
        kExit = 2,
        kEnterAndExit = 3,
        kStay = 4,
    };

    Collider2D* colliderA;
    Collider2D* colliderB;
    // The Rigidbody2D of each collider's body; null on the ground body.
    Rigidbody2D* rigidbodyA;
    Rigidbody2D* rigidbodyB;
    // Set during delivery: the side being told.
    Collider2D* receivingCollider;
    int32_t entryCount;
    int32_t state;
    int32_t liveContacts;
    bool enabled;
    bool trigger;
    bool rebuildPending;
    bool reversed;
};

struct ContactPair2D : ContactPairHeader2D
{
    static constexpr int32_t kMaxEntries = 32;

    ContactEntry2D entries[kMaxEntries];
    uint64_t key;
    uint16_t poolBlock;
    uint8_t poolSlot;
};

// A pair record as a collision message carries it: the header and its entries (in the report's
// storage until delivery ends).
struct ContactPairCopy2D : ContactPairHeader2D
{
    const ContactEntry2D* entries;
    int32_t firstEntry;
};

// Records in blocks of 255, each with a free list of one-byte slot indices.
class ContactPairPool2D
{
public:
    static constexpr int32_t kBlockSize = 255;

    ContactPairPool2D() = default;
    ~ContactPairPool2D();
    ContactPairPool2D(const ContactPairPool2D&) = delete;
    ContactPairPool2D& operator=(const ContactPairPool2D&) = delete;

    ContactPair2D* Allocate();
    void Free(ContactPair2D* record);

private:
    struct Block
    {
        ContactPair2D records[kBlockSize];
        uint8_t freeSlots[kBlockSize];
        int32_t freeCount;
    };
    dynamic_array<Block*> m_Blocks{MemLabelIdentifier::Physics2D};
};

// A message of one report. A trigger message names the colliders; a collision message also the
// copy of its record (an index into the report's copies until delivery). A rigid body is null
// when it is absent or sits on its collider's own GameObject.
struct ContactMessage2D
{
    const MessageIdentifier* message;
    Collider2D* colliderA;
    Collider2D* colliderB;
    Rigidbody2D* rigidbodyA;
    Rigidbody2D* rigidbodyB;
    int32_t copy;
};

// The messages and record copies one report (or one range of the parallel report) makes.
struct ContactReport2D
{
    explicit ContactReport2D(MemLabelId label) : triggers(label), collisions(label), copies(label), entries(label), compact(label), remove(label) {}

    dynamic_array<ContactMessage2D> triggers;
    dynamic_array<ContactMessage2D> collisions;
    dynamic_array<ContactPairCopy2D> copies;
    dynamic_array<ContactEntry2D> entries;
    // Records (by index) that need compacting or removal, noted by a job for the main thread.
    dynamic_array<int32_t> compact;
    dynamic_array<int32_t> remove;
};

// The map key: both instance IDs, A's in the high half.
struct ContactPairKeyHash
{
    uint32_t operator()(uint64_t key) const;
};

class PhysicsContacts2D
{
public:
    // A range of the parallel report holds at least this many records; at most this many ranges.
    static constexpr int32_t kRecordsPerJob = 100;
    static constexpr int32_t kMaxJobs = 16;

    PhysicsContacts2D();
    ~PhysicsContacts2D();
    PhysicsContacts2D(const PhysicsContacts2D&) = delete;
    PhysicsContacts2D& operator=(const PhysicsContacts2D&) = delete;

    // The listener's four reports.
    void BeginContact(kb2::b2Contact* contact);
    void EndContact(kb2::b2Contact* contact);
    void PreSolve(kb2::b2Contact* contact);
    void PostSolve(kb2::b2Contact* contact, const kb2::b2ContactImpulse* impulse);

    // After each step (only null) and for a collider being disabled: messages for the finished
    // and continuing pairs, delivered when callbacks are allowed and no delivery is under way.
    void ReportContacts(Collider2D* only, bool callbacksAllowed);
    // The collider rebuilds its shapes: its pairs continue without Enter or Exit.
    void MarkColliderRebuild(Collider2D& collider);
    // Every record of the collider goes, without messages.
    void RemoveColliderContacts(Collider2D& collider);

    // Incremented before every world step.
    void NextStep() { ++m_StepCounter; }
    int32_t GetStepCounter() const { return m_StepCounter; }
    bool IsDelivering() const { return m_Delivering; }
    int32_t GetRecordCount() const { return int32_t(m_Records.size()); }
    const ContactPair2D& GetRecord(int32_t index) const { return *m_Records[size_t(index)]; }
    // The record of the two colliders, in either order; null when none.
    const ContactPair2D* FindRecord(const Collider2D& a, const Collider2D& b) const;

private:
    struct ParallelReport;

    ContactPair2D* NewRecord(kb2::b2Contact* contact, Collider2D* colliderA, Collider2D* colliderB, bool reversed, bool trigger);
    void RemoveRecordAt(int32_t index);
    // Steps 2, 3, 6 and the extra Exit of step 5 for one record; true when it must be removed.
    bool ReportRecord(ContactPair2D& record, bool callbacksAllowed, ContactReport2D& report) const;
    static void CompactEntries(ContactPair2D& record);
    static void ReportRange(void* data, uint32_t range);
    void Deliver(ContactReport2D* const* reports, int32_t count);

    HashMap<uint64_t, int32_t, ContactPairKeyHash> m_Map{MemLabelIdentifier::Physics2D};
    dynamic_array<ContactPair2D*> m_Records{MemLabelIdentifier::Physics2D};
    ContactPairPool2D m_Pool;
    int32_t m_StepCounter = 0;
    bool m_Delivering = false;
};

// Hands the world's contact reports to the scene's store.
class WorldContactListener2D final : public kb2::b2ContactListener
{
public:
    explicit WorldContactListener2D(PhysicsContacts2D& contacts) : m_Contacts(contacts) {}
    void BeginContact(kb2::b2Contact* contact) override { m_Contacts.BeginContact(contact); }
    void EndContact(kb2::b2Contact* contact) override { m_Contacts.EndContact(contact); }
    void PreSolve(kb2::b2Contact* contact, const kb2::b2Manifold*) override { m_Contacts.PreSolve(contact); }
    void PostSolve(kb2::b2Contact* contact, const kb2::b2ContactImpulse* impulse) override { m_Contacts.PostSolve(contact, impulse); }

private:
    PhysicsContacts2D& m_Contacts;
};

// Which fixtures may touch: both colliders enabled; a pair without a dynamic body only with a
// full-kinematic-contacts body or a sensor; the layer matrix. Called from jobs: it reads plain
// fields of the colliders, their GameObjects, the bodies and the settings, and writes nothing.
class WorldContactFilter2D final : public kb2::b2ContactFilter
{
public:
    explicit WorldContactFilter2D(PhysicsScene2D& scene) : m_Scene(scene) {}
    bool ShouldCollide(kb2::b2Fixture* fixtureA, kb2::b2Fixture* fixtureB) override;

private:
    PhysicsScene2D& m_Scene;
};

// The script's Collision2D for the receiving side of a record copy (the reuse mode's cached
// object when the settings ask for it); null without the scripting classes.
ScriptingObjectPtr CreateCollision2D(const ContactPairCopy2D& copy);
// Drops the cached Collision2D object and ContactPoint2D array before the domain unloads.
void ReleaseCollision2DCache();
