#include "Modules/Physics2D/Public/PhysicsContacts2D.h"
#include <algorithm>
#include <cstring>
#include "Modules/Physics2D/Box2D/b2Body.h"
#include "Modules/Physics2D/Box2D/b2Contact.h"
#include "Modules/Physics2D/Box2D/b2Fixture.h"
#include "Modules/Physics2D/Physics2DScriptingClasses.h"
#include "Modules/Physics2D/Public/Collider2D.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Runtime/BaseClasses/ExecutionRestrictions.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingGCHandle.h"

namespace
{
uint64_t PairKey(const Collider2D& a, const Collider2D& b)
{
    return (uint64_t(uint32_t(a.GetInstanceID())) << 32) | uint32_t(b.GetInstanceID());
}

Collider2D* ColliderOf(const kb2::b2Fixture* fixture)
{
    return fixture != nullptr ? static_cast<Collider2D*>(fixture->GetUserData()) : nullptr;
}

Rigidbody2D* RigidbodyOf(const kb2::b2Fixture* fixture)
{
    const kb2::b2Body* body = fixture->GetBody();
    return body != nullptr ? static_cast<Rigidbody2D*>(body->GetUserData()) : nullptr;
}

// The velocity of the fixture's body at a world point.
b2Vec2 PointVelocity(const kb2::b2Fixture* fixture, const b2Vec2& point)
{
    const kb2::b2Body* body = fixture->GetBody();
    return body->GetLinearVelocity() + b2Cross(body->GetAngularVelocity(), point - body->GetWorldCenter());
}

// Normal (from B towards A), point count and points from the contact's world manifold.
void RefreshGeometry(const ContactPair2D& record, kb2::b2Contact& contact, ContactEntry2D& entry, b2WorldManifold& world)
{
    contact.GetWorldManifold(&world);
    const float sign = record.reversed ? 1.0f : -1.0f;
    entry.normal = Vector2f(world.normal.x * sign, world.normal.y * sign);
    entry.pointCount = std::min(contact.GetManifold()->pointCount, 2);
    for (int32_t i = 0; i < entry.pointCount; ++i)
        entry.points[i] = Vector2f(world.points[i].x, world.points[i].y);
}

ContactPair2D* RecordOf(const kb2::b2Contact* contact)
{
    return static_cast<ContactPair2D*>(contact->m_pairRecord);
}

const MessageIdentifier* MessageFor(int32_t state, bool trigger)
{
    switch (state)
    {
        case ContactPairHeader2D::kEnter:
        case ContactPairHeader2D::kEnterAndExit:
            return trigger ? &kOnTriggerEnter2D : &kOnCollisionEnter2D;
        case ContactPairHeader2D::kExit:
            return trigger ? &kOnTriggerExit2D : &kOnCollisionExit2D;
        default:
            return trigger ? &kOnTriggerStay2D : &kOnCollisionStay2D;
    }
}

// A rigid body on its collider's own GameObject is told through the collider already.
Rigidbody2D* SeparateRigidbody(Rigidbody2D* body, const Collider2D* collider)
{
    return body != nullptr && body->GetGameObjectPtr() != collider->GetGameObjectPtr() ? body : nullptr;
}

void Send(Kestu::Component* receiver, const MessageIdentifier& message, void* argument)
{
    MessageData data;
    data.pointerValue = argument;
    receiver->SendMessageAny(message, &data);

}
} // namespace

uint32_t ContactPairKeyHash::operator()(uint64_t key) const
{
    return HashMapIntegerHash(uint32_t(key >> 32) * 0x9E3779B1u ^ HashMapIntegerHash(uint32_t(key)));
}

// --- The record pool

ContactPairPool2D::~ContactPairPool2D()
{
    for (Block* block : m_Blocks)
        KESTU_DELETE(block, MemLabelIdentifier::Physics2D);
}

ContactPair2D* ContactPairPool2D::Allocate()
{
    for (size_t b = m_Blocks.size(); b-- > 0;)
    {
        Block& block = *m_Blocks[b];
        if (block.freeCount == 0)
            continue;
        const uint8_t slot = block.freeSlots[--block.freeCount];
        ContactPair2D* record = &block.records[slot];
        record->poolBlock = uint16_t(b);
        record->poolSlot = slot;
        return record;
    }
    Block* block = KESTU_NEW(Block, MemLabelIdentifier::Physics2D);
    for (int32_t i = 0; i < kBlockSize; ++i)
        block->freeSlots[i] = uint8_t(kBlockSize - 1 - i);
    block->freeCount = kBlockSize;
    m_Blocks.push_back(block);
    return Allocate();
}

void ContactPairPool2D::Free(ContactPair2D* record)
{
    Block& block = *m_Blocks[record->poolBlock];
    block.freeSlots[block.freeCount++] = record->poolSlot;
}

// --- The store

PhysicsContacts2D::PhysicsContacts2D() = default;

PhysicsContacts2D::~PhysicsContacts2D()
{
    for (ContactPair2D* record : m_Records)
        m_Pool.Free(record);
}

const ContactPair2D* PhysicsContacts2D::FindRecord(const Collider2D& a, const Collider2D& b) const
{
    const bool ordered = a.GetInstanceID() < b.GetInstanceID();
    auto it = m_Map.Find(ordered ? PairKey(a, b) : PairKey(b, a));
    return it != m_Map.end() ? m_Records[size_t(it->value)] : nullptr;
}

ContactPair2D* PhysicsContacts2D::NewRecord(kb2::b2Contact* contact, Collider2D* colliderA, Collider2D* colliderB, bool reversed, bool trigger)
{
    ContactPair2D* record = m_Pool.Allocate();
    record->colliderA = colliderA;
    record->colliderB = colliderB;
    record->rigidbodyA = RigidbodyOf(reversed ? contact->GetFixtureB() : contact->GetFixtureA());
    record->rigidbodyB = RigidbodyOf(reversed ? contact->GetFixtureA() : contact->GetFixtureB());
    record->receivingCollider = nullptr;
    record->entryCount = 0;
    record->state = ContactPairHeader2D::kEnter;
    record->liveContacts = 1;
    record->enabled = contact->IsEnabled();
    record->trigger = trigger;
    record->rebuildPending = false;
    record->reversed = reversed;
    record->key = PairKey(*colliderA, *colliderB);
    m_Map.Insert(record->key, int32_t(m_Records.size()));
    m_Records.push_back(record);
    return record;
}

void PhysicsContacts2D::BeginContact(kb2::b2Contact* contact)
{
    if ((contact->m_flags & kb2::b2Contact::e_disabledByPairFlag) != 0)
        contact->SetEnabled(false);
    Collider2D* first = ColliderOf(contact->GetFixtureA());
    Collider2D* second = ColliderOf(contact->GetFixtureB());
    if (first == nullptr || second == nullptr)
    {
        contact->m_pairEntryIndex = -2;
        return;
    }
    const bool reversed = second->GetInstanceID() < first->GetInstanceID();
    Collider2D* colliderA = reversed ? second : first;
    Collider2D* colliderB = reversed ? first : second;
    const bool trigger = contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor();

    auto appendEntry = [contact](ContactPair2D& record) {
        const bool flipped = contact->GetFixtureA()->GetUserData() != record.colliderA;
        ContactEntry2D& entry = record.entries[record.entryCount];
        entry = ContactEntry2D{};
        entry.enabledAtBegin = contact->IsEnabled();
        entry.contact = contact;
        entry.fixtureA = flipped ? contact->GetFixtureB() : contact->GetFixtureA();
        entry.fixtureB = flipped ? contact->GetFixtureA() : contact->GetFixtureB();
        entry.childA = flipped ? contact->GetChildIndexB() : contact->GetChildIndexA();
        entry.childB = flipped ? contact->GetChildIndexA() : contact->GetChildIndexB();
        contact->m_pairEntryIndex = record.entryCount++;
    };

    auto it = m_Map.Find(PairKey(*colliderA, *colliderB));
    if (it == m_Map.end())
    {
        ContactPair2D* record = NewRecord(contact, colliderA, colliderB, reversed, trigger);
        if (!trigger)
            appendEntry(*record);
        contact->m_pairRecord = record;
        return;
    }

    ContactPair2D& record = *m_Records[size_t(it->value)];
    if (trigger)
    {
        record.trigger = true;
        ++record.liveContacts;
    }
    else
    {
        // Past 32 the pair takes no more: this contact is neither counted nor linked.
        if (record.entryCount == ContactPair2D::kMaxEntries)
        {
            contact->m_pairEntryIndex = -2;
            return;
        }
        record.trigger = false;
        ++record.liveContacts;
        appendEntry(record);
    }
    contact->m_pairRecord = &record;
    if (record.rebuildPending)
    {
        contact->SetEnabled(record.enabled);
        if (!record.enabled)
            contact->m_flags |= kb2::b2Contact::e_disabledByPairFlag;
        return;
    }
    record.enabled = contact->IsEnabled();
    if (record.state == ContactPairHeader2D::kExit)
        record.state = ContactPairHeader2D::kStay;
    else if (record.state == ContactPairHeader2D::kEnterAndExit)
        record.state = ContactPairHeader2D::kEnter;
}

void PhysicsContacts2D::PreSolve(kb2::b2Contact* contact)
{
    ContactPair2D* record = RecordOf(contact);
    if (record == nullptr)
        return;
    record->enabled = contact->IsEnabled();
    if (contact->m_pairEntryIndex < 0)
        return;
    ContactEntry2D& entry = record->entries[contact->m_pairEntryIndex];
    b2WorldManifold world;
    RefreshGeometry(*record, *contact, entry, world);
    for (int32_t i = 0; i < entry.pointCount; ++i)
        entry.separations[i] = world.separations[i];
    if (entry.stepStamp == m_StepCounter)
        return;
    // Once per step, at the first solver pass.
    for (int32_t i = 0; i < entry.pointCount; ++i)
    {
        const b2Vec2 point = world.points[i];
        const b2Vec2 relative = PointVelocity(entry.fixtureB, point) - PointVelocity(entry.fixtureA, point);
        entry.relativeVelocities[i] = Vector2f(relative.x, relative.y);
        entry.normalImpulses[i] = 0.0f;
        entry.tangentImpulses[i] = 0.0f;
    }
    entry.stepStamp = m_StepCounter;
}

void PhysicsContacts2D::PostSolve(kb2::b2Contact* contact, const kb2::b2ContactImpulse* impulse)
{
    ContactPair2D* record = RecordOf(contact);
    if (record == nullptr || contact->m_pairEntryIndex < 0)
        return;
    ContactEntry2D& entry = record->entries[contact->m_pairEntryIndex];
    b2WorldManifold world;
    RefreshGeometry(*record, *contact, entry, world);
    const int32_t count = std::min(entry.pointCount, impulse->count);
    for (int32_t i = 0; i < count; ++i)
    {
        entry.normalImpulses[i] += impulse->normalImpulses[i];
        entry.tangentImpulses[i] += impulse->tangentImpulses[i];
    }
}

void PhysicsContacts2D::EndContact(kb2::b2Contact* contact)
{
    contact->m_flags &= ~uint32_t(kb2::b2Contact::e_disabledByPairFlag);
    contact->SetEnabled(true);
    ContactPair2D* record = RecordOf(contact);
    if (record == nullptr)
    {
        contact->m_pairEntryIndex = -1;
        return;
    }
    --record->liveContacts;
    const int32_t index = contact->m_pairEntryIndex;
    if (index >= 0)
    {
        if (record->state == ContactPairHeader2D::kEnter || record->state == ContactPairHeader2D::kEnterAndExit)
            record->entries[index].contact = nullptr; // the Enter still reports it
        else
        {
            const int32_t last = --record->entryCount;
            if (index != last)
            {
                record->entries[index] = record->entries[last];
                if (kb2::b2Contact* moved = record->entries[index].contact)
                    moved->m_pairEntryIndex = index;
            }
        }
    }
    contact->m_pairEntryIndex = -1;
    contact->m_pairRecord = nullptr;
    if (record->liveContacts == 0 && !record->rebuildPending)
    {
        if (record->state == ContactPairHeader2D::kStay)
            record->state = ContactPairHeader2D::kExit;
        else if (record->state == ContactPairHeader2D::kEnter)
            record->state = ContactPairHeader2D::kEnterAndExit;
    }
}

void PhysicsContacts2D::MarkColliderRebuild(Collider2D& collider)
{
    for (ContactPair2D* record : m_Records)
    {
        if (record->colliderA == &collider || record->colliderB == &collider)
        {
            record->rebuildPending = true;
            record->state = ContactPairHeader2D::kStay;
        }
    }
}

void PhysicsContacts2D::RemoveColliderContacts(Collider2D& collider)
{
    for (int32_t i = 0; i < int32_t(m_Records.size());)
    {
        const ContactPair2D& record = *m_Records[size_t(i)];
        if (record.colliderA == &collider || record.colliderB == &collider)
            RemoveRecordAt(i);
        else
            ++i;
    }
}

void PhysicsContacts2D::RemoveRecordAt(int32_t index)
{
    ContactPair2D* record = m_Records[size_t(index)];
    // Contacts still linked to the record forget it.
    for (int32_t e = 0; e < record->entryCount; ++e)
    {
        if (kb2::b2Contact* contact = record->entries[e].contact)
        {
            contact->m_pairRecord = nullptr;
            contact->m_pairEntryIndex = -1;
        }
    }
    m_Map.Erase(record->key);
    ContactPair2D* last = m_Records.back();
    m_Records.pop_back();
    if (last != record)
    {
        m_Records[size_t(index)] = last;
        m_Map.Find(last->key)->value = index;
    }
    m_Pool.Free(record);
}

void PhysicsContacts2D::CompactEntries(ContactPair2D& record)
{
    for (int32_t e = 0; e < record.entryCount;)
    {
        if (record.entries[e].contact != nullptr)
        {
            ++e;
            continue;
        }
        const int32_t last = --record.entryCount;
        if (e != last)
        {
            record.entries[e] = record.entries[last];
            if (kb2::b2Contact* moved = record.entries[e].contact)
                moved->m_pairEntryIndex = e;
        }
    }
}

bool PhysicsContacts2D::ReportRecord(ContactPair2D& record, bool callbacksAllowed, ContactReport2D& report) const
{
    if (record.rebuildPending)
    {
        record.rebuildPending = false;
        if (record.liveContacts == 0)
            record.state = ContactPairHeader2D::kExit;
    }
    const bool awake = (record.rigidbodyA != nullptr && !record.rigidbodyA->IsSleeping()) ||
                       (record.rigidbodyB != nullptr && !record.rigidbodyB->IsSleeping());
    const bool makes = callbacksAllowed && (record.state != ContactPairHeader2D::kStay || awake);
    if (makes)
    {
        ContactMessage2D message = {MessageFor(record.state, record.trigger), record.colliderA, record.colliderB,
            SeparateRigidbody(record.rigidbodyA, record.colliderA), SeparateRigidbody(record.rigidbodyB, record.colliderB), -1};
        if (record.trigger)
            report.triggers.push_back(message);
        else
        {
            ContactPairCopy2D copy;
            static_cast<ContactPairHeader2D&>(copy) = record;
            copy.entries = nullptr;
            copy.firstEntry = int32_t(report.entries.size());
            for (int32_t e = 0; e < record.entryCount; ++e)
                report.entries.push_back(record.entries[e]);
            message.copy = int32_t(report.copies.size());
            report.copies.push_back(copy);
            report.collisions.push_back(message);
        }
    }
    if (record.state == ContactPairHeader2D::kExit || record.state == ContactPairHeader2D::kEnterAndExit)
    {
        if (record.state == ContactPairHeader2D::kEnterAndExit && makes)
        {
            if (record.trigger)
            {
                ContactMessage2D exit = report.triggers.back();
                exit.message = &kOnTriggerExit2D;
                report.triggers.push_back(exit);
            }
            else
            {
                report.copies.back().state = ContactPairHeader2D::kEnter;
                ContactPairCopy2D ended = report.copies.back();
                ended.entryCount = 0;
                ended.liveContacts = 0;
                ended.state = ContactPairHeader2D::kExit;
                ContactMessage2D exit = report.collisions.back();
                exit.message = &kOnCollisionExit2D;
                exit.copy = int32_t(report.copies.size());
                report.copies.push_back(ended);
                report.collisions.push_back(exit);
            }
        }
        return true;
    }
    if (record.state == ContactPairHeader2D::kEnter)
        record.state = ContactPairHeader2D::kStay;
    return false;
}

struct PhysicsContacts2D::ParallelReport
{
    PhysicsContacts2D* store;
    bool callbacksAllowed;
    JobRange ranges[kMaxJobs];
    ContactReport2D* reports[kMaxJobs];
};

// One range, walked as the serial report would walk it alone: a record to be removed takes the
// range's last unvisited record into its place, which is visited next. Removal itself is left
// to the main thread, in the order noted.
void PhysicsContacts2D::ReportRange(void* data, uint32_t range)
{
    ParallelReport& parallel = *static_cast<ParallelReport*>(data);
    const JobRange& span = parallel.ranges[range];
    ContactReport2D& report = *parallel.reports[range];
    dynamic_array<int32_t> order(MemLabelIdentifier::TempJobAlloc);
    order.resize_uninitialized(size_t(span.count));
    for (int64_t i = 0; i < span.count; ++i)
        order[size_t(i)] = int32_t(span.first + i);
    size_t end = order.size();
    for (size_t p = 0; p < end;)
    {
        ContactPair2D& record = *parallel.store->m_Records[size_t(order[p])];
        const bool remove = parallel.store->ReportRecord(record, parallel.callbacksAllowed, report);
        if (remove)
        {
            report.remove.push_back(order[p]);
            order[p] = order[--end];
            continue;
        }
        if (record.liveContacts != record.entryCount)
            report.compact.push_back(order[p]);
        ++p;
    }
}

void PhysicsContacts2D::ReportContacts(Collider2D* only, bool callbacksAllowed)
{
    if (m_Records.empty())
        return;
    const kb2::PhysicsJobOptions2D& options = GetPhysics2DSettings().m_JobOptions;
    if (only == nullptr && options.useMultithreading)
    {
        ParallelReport parallel;
        parallel.store = this;
        parallel.callbacksAllowed = callbacksAllowed;
        const int32_t length = int32_t(m_Records.size());
        const int32_t jobs = std::min(std::max(CalculateJobCountForRange(length, kRecordsPerJob), 1), int32_t(kMaxJobs));
        const int32_t count = BuildJobRanges(parallel.ranges, length, jobs);
        for (int32_t r = 0; r < count; ++r)
            parallel.reports[r] = KESTU_NEW(ContactReport2D, MemLabelIdentifier::TempJobAlloc, MemLabelIdentifier::TempJobAlloc);
        if (count > 1 && IsJobQueueCreated())
        {
            JobGroupHandle handle;
            ScheduleJobForEach(handle, &ReportRange, &parallel, uint32_t(count));
            SyncJobGroupHandle(handle);
        }
        else
        {
            for (int32_t r = 0; r < count; ++r)
                ReportRange(&parallel, uint32_t(r));
        }
        // Compactions first, while the indices hold; then the removals, each range in the order
        // its walk made them (the record's place is looked up, removals move records).
        for (int32_t r = 0; r < count; ++r)
        {
            for (int32_t index : parallel.reports[r]->compact)
                CompactEntries(*m_Records[size_t(index)]);
        }
        dynamic_array<uint64_t> removals(MemLabelIdentifier::TempAlloc);
        for (int32_t r = 0; r < count; ++r)
        {
            for (int32_t index : parallel.reports[r]->remove)
                removals.push_back(m_Records[size_t(index)]->key);
        }
        for (uint64_t key : removals)
            RemoveRecordAt(m_Map.Find(key)->value);
        if (callbacksAllowed && !m_Delivering)
            Deliver(parallel.reports, count);
        for (int32_t r = 0; r < count; ++r)
            KESTU_DELETE(parallel.reports[r], MemLabelIdentifier::TempJobAlloc);
        return;
    }

    ContactReport2D report(MemLabelIdentifier::TempAlloc);
    for (int32_t i = 0; i < int32_t(m_Records.size());)
    {
        ContactPair2D& record = *m_Records[size_t(i)];
        if (only != nullptr && record.colliderA != only && record.colliderB != only)
        {
            ++i;
            continue;
        }
        const bool remove = ReportRecord(record, callbacksAllowed, report);
        if (remove)
        {
            RemoveRecordAt(i);
            continue;
        }
        if (record.liveContacts != record.entryCount)
            CompactEntries(record);
        ++i;
    }
    if (callbacksAllowed && !m_Delivering)
    {
        ContactReport2D* reports[] = {&report};
        Deliver(reports, 1);
    }
}

void PhysicsContacts2D::Deliver(ContactReport2D* const* reports, int32_t count)
{
    bool any = false;
    for (int32_t r = 0; r < count; ++r)
        any = any || !reports[r]->triggers.empty() || !reports[r]->collisions.empty();
    if (!any || m_Delivering)
        return;
    m_Delivering = true;
    // No immediate destruction: every component in the lists stays valid until the end.
    DisallowedCallFlagsScope restrictions(GetExecutionRestrictions() | kInScriptCallback);
    for (int32_t r = 0; r < count; ++r)
    {
        ContactReport2D& report = *reports[r];
        for (const ContactMessage2D& message : report.triggers)
        {
            Send(message.colliderA, *message.message, message.colliderB);
            if (message.rigidbodyA != nullptr)
                Send(message.rigidbodyA, *message.message, message.colliderB);
            Send(message.colliderB, *message.message, message.colliderA);
            if (message.rigidbodyB != nullptr)
                Send(message.rigidbodyB, *message.message, message.colliderA);
        }
        for (const ContactMessage2D& message : report.collisions)
        {
            ContactPairCopy2D& copy = report.copies[size_t(message.copy)];
            copy.entries = report.entries.data() + copy.firstEntry;
            copy.receivingCollider = message.colliderA;
            Send(message.colliderA, *message.message, &copy);
            if (message.rigidbodyA != nullptr)
                Send(message.rigidbodyA, *message.message, &copy);
            copy.receivingCollider = message.colliderB;
            Send(message.colliderB, *message.message, &copy);
            if (message.rigidbodyB != nullptr)
                Send(message.rigidbodyB, *message.message, &copy);
        }
    }
    m_Delivering = false;
}

// --- The filter

bool WorldContactFilter2D::ShouldCollide(kb2::b2Fixture* fixtureA, kb2::b2Fixture* fixtureB)
{
    // Fixtures no collider owns (the engine's own temporaries) pass the collider rules.
    const Collider2D* colliderA = ColliderOf(fixtureA);
    const Collider2D* colliderB = ColliderOf(fixtureB);
    if ((colliderA != nullptr && !colliderA->GetEnabled()) || (colliderB != nullptr && !colliderB->GetEnabled()))
        return false;
    const kb2::b2Body* bodyA = fixtureA->GetBody();
    const kb2::b2Body* bodyB = fixtureB->GetBody();
    if (bodyA->GetType() != kb2::b2_dynamicBody && bodyB->GetType() != kb2::b2_dynamicBody)
    {
        auto fullKinematic = [](const kb2::b2Body* body) {
            const Rigidbody2D* owner = static_cast<const Rigidbody2D*>(body->GetUserData());
            return body->GetType() == kb2::b2_kinematicBody && owner != nullptr && owner->m_UseFullKinematicContacts;
        };
        if (!fullKinematic(bodyA) && !fullKinematic(bodyB) && !fixtureA->IsSensor() && !fixtureB->IsSensor())
            return false;
    }
    const GameObject* gameObjectA = colliderA != nullptr ? colliderA->GetGameObjectPtr() : nullptr;
    const GameObject* gameObjectB = colliderB != nullptr ? colliderB->GetGameObjectPtr() : nullptr;
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    if (gameObjectA == nullptr || gameObjectB == nullptr || settings == nullptr)
        return true;
    const uint32_t layerA = gameObjectA->GetLayer();
    const uint32_t layerB = gameObjectB->GetLayer();
    const dynamic_array<uint32_t>& matrix = settings->m_LayerCollisionMatrix;
    return layerA >= matrix.size() || (matrix[layerA] & (1u << (layerB & 31u))) != 0;
}

// --- The script's Collision2D

namespace
{
// The managed Collision2D's fields after the object header, in the order native code fills them.
struct ScriptingCollision2D
{
    int32_t collider;
    int32_t otherCollider;
    int32_t rigidbody;
    int32_t otherRigidbody;
    Vector2f relativeVelocity;
    int32_t enabled;
    int32_t contactCount;
    ScriptingArrayPtr reusedContacts;
    ScriptingArrayPtr contacts;
};
static_assert(offsetof(ScriptingCollision2D, reusedContacts) == 32 && offsetof(ScriptingCollision2D, contacts) == 40, "Collision2D layout");

// The script's ContactPoint2D, 56 bytes.
struct ScriptingContactPoint2D
{
    Vector2f point;
    Vector2f normal;
    Vector2f relativeVelocity;
    float separation;
    float normalImpulse;
    float tangentImpulse;
    int32_t collider;
    int32_t otherCollider;
    int32_t rigidbody;
    int32_t otherRigidbody;
    int32_t enabled;
};
static_assert(sizeof(ScriptingContactPoint2D) == 56, "ContactPoint2D layout");

constexpr int32_t kFirstContactCapacity = 128;

ScriptingGCHandle s_CachedCollision;
ScriptingGCHandle s_CachedContacts;

int32_t InstanceIDOf(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}

ScriptingArrayPtr NewContactArray(ScriptingClassPtr contactClass, int32_t length)
{
    return ScriptingArrayNew(contactClass, sizeof(ScriptingContactPoint2D), length);
}
} // namespace

ScriptingObjectPtr CreateCollision2D(const ContactPairCopy2D& copy)
{
    const Physics2DScriptingClasses& classes = GetPhysics2DScriptingClasses();
    if (classes.collision2D == nullptr || classes.contactPoint2D == nullptr)
        return nullptr;
    // The receiver's view: its own collider is the "other" one; the normal and the relative
    // velocity are seen from the receiving side.
    const bool receiverIsB = copy.receivingCollider == copy.colliderB;
    const Collider2D* own = receiverIsB ? copy.colliderB : copy.colliderA;
    const Collider2D* other = receiverIsB ? copy.colliderA : copy.colliderB;
    ScriptingCollision2D header = {};
    header.collider = InstanceIDOf(other);
    header.otherCollider = InstanceIDOf(own);
    header.rigidbody = InstanceIDOf(receiverIsB ? copy.rigidbodyA : copy.rigidbodyB);
    header.otherRigidbody = InstanceIDOf(receiverIsB ? copy.rigidbodyB : copy.rigidbodyA);
    header.enabled = copy.enabled ? 1 : 0;
    const float sign = receiverIsB ? -1.0f : 1.0f;
    int32_t total = 0;
    for (int32_t e = 0; e < copy.entryCount; ++e)
        total += copy.entries[e].pointCount;
    header.contactCount = total;
    // The copy's relative velocities are B's relative to A: from A's side that is the other's
    // relative to its own.
    if (copy.entryCount > 0)
        header.relativeVelocity = copy.entries[0].relativeVelocities[0] * sign;

    const bool reuse = GetPhysics2DSettings().m_ReuseCollisionCallbacks;
    ScriptingArrayPtr contacts = reuse ? reinterpret_cast<ScriptingArrayPtr>(s_CachedContacts.Resolve()) : nullptr;
    if (contacts == nullptr || ScriptingArrayLength(contacts) < total)
    {
        const bool first = reuse && !s_CachedContacts.HasTarget();
        contacts = NewContactArray(classes.contactPoint2D, first ? std::max(kFirstContactCapacity, total) : total);
        if (reuse)
        {
            s_CachedContacts.Release();
            s_CachedContacts.AcquireStrong(reinterpret_cast<ScriptingObjectPtr>(contacts));
        }
    }
    int32_t written = 0;
    for (int32_t e = 0; e < copy.entryCount; ++e)
    {
        const ContactEntry2D& entry = copy.entries[e];
        // Entry normals point from B towards A: towards the receiver when it is A.
        for (int32_t p = 0; p < entry.pointCount; ++p)
        {
            ScriptingContactPoint2D point;
            point.point = entry.points[p];
            point.normal = entry.normal * sign;
            point.relativeVelocity = entry.relativeVelocities[p] * sign;
            point.separation = entry.separations[p];
            point.normalImpulse = entry.normalImpulses[p];
            point.tangentImpulse = entry.tangentImpulses[p];
            point.collider = header.collider;
            point.otherCollider = header.otherCollider;
            point.rigidbody = header.rigidbody;
            point.otherRigidbody = header.otherRigidbody;
            point.enabled = header.enabled;
            memcpy(ScriptingArrayElementPtr(contacts, written++, sizeof(ScriptingContactPoint2D)), &point, sizeof(point));
        }
    }

    ScriptingObjectPtr collision = reuse ? s_CachedCollision.Resolve() : nullptr;
    if (collision == nullptr)
    {
        collision = ScriptingObjectNew(classes.collision2D);
        if (reuse)
            s_CachedCollision.AcquireStrong(collision);
    }
    uint8_t* fields = reinterpret_cast<uint8_t*>(collision) + kScriptingObjectHeaderSize;
    memcpy(fields, &header, offsetof(ScriptingCollision2D, reusedContacts));
    ScriptingObjectPtr points = reinterpret_cast<ScriptingObjectPtr>(contacts);
    ScriptingObjectSetFieldReference(collision, kScriptingObjectHeaderSize + int32_t(offsetof(ScriptingCollision2D, reusedContacts)), reuse ? points : nullptr);
    ScriptingObjectSetFieldReference(collision, kScriptingObjectHeaderSize + int32_t(offsetof(ScriptingCollision2D, contacts)), reuse ? nullptr : points);
    return collision;
}

void ReleaseCollision2DCache()
{
    s_CachedCollision.Release();
    s_CachedContacts.Release();
}
