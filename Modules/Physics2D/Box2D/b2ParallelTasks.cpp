#include "Modules/Physics2D/Box2D/b2ParallelTasks.h"

#include <algorithm>

#include "Modules/Physics2D/Box2D/b2Island.h"
#include "Modules/Physics2D/Box2D/b2World.h"
#include "Runtime/Jobs/JobSystem.h"

namespace kb2
{
namespace
{
bool LessPair(const b2ProxyPair& a, const b2ProxyPair& b)
{
    return a.proxyIdA < b.proxyIdA || (a.proxyIdA == b.proxyIdA && a.proxyIdB < b.proxyIdB);
}

// Sorting runs as one job that the stepping thread waits for (and helps with).
template<class T, class Less>
void SortInOneJob(dynamic_array<T>& items)
{
    if (items.size() < 2)
        return;
    const JobFunc sort = [](void* data) {
        dynamic_array<T>& list = *static_cast<dynamic_array<T>*>(data);
        std::sort(list.begin(), list.end(), Less());
    };
    if (!IsJobQueueCreated())
    {
        sort(&items);
        return;
    }
    JobGroupHandle handle;
    ScheduleJob(handle, sort, &items);
    SyncJobGroupHandle(handle);
}

struct PairLess
{
    bool operator()(const b2ProxyPair& a, const b2ProxyPair& b) const { return LessPair(a, b); }
};

struct MoveLess
{
    bool operator()(const b2ProxyMove& a, const b2ProxyMove& b) const { return a.proxyId < b.proxyId; }
};

bool HasSensor(const b2Contact* contact)
{
    return contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor();
}
} // namespace

b2RangedTask::b2RangedTask(b2World* world, int32 itemsPerJob) : m_world(world), m_itemsPerJob(itemsPerJob)
{
}

b2RangedTask::~b2RangedTask()
{
    Sync();
}

void b2RangedTask::Sync()
{
    if (m_handle.IsValid())
        SyncJobGroupHandle(m_handle);
}

void b2RangedTask::Schedule(JobForEachFunc function, bool wait)
{
    const int32 count = GetItemCount();
    m_jobCount = 0;
    if (count <= 0)
        return;
    m_jobCount = ConfigureJobRanges(m_ranges, count, m_itemsPerJob);
    // Before the job system starts (or after it stops) the one range runs here.
    if (!IsJobQueueCreated())
    {
        for (int32 job = 0; job < m_jobCount; ++job)
            function(this, uint32_t(job));
        return;
    }
    ScheduleJobForEach(m_handle, function, this, uint32_t(m_jobCount));
    if (wait)
        Sync();
}

// --- clear tasks ---

b2ClearBodyForcesTask::b2ClearBodyForcesTask(b2World* world, dynamic_array<b2Body*>& bodies)
    : b2RangedTask(world, GetTuning().jobOptions.m_ClearBodyForcesPerJob), m_bodies(bodies)
{
}

void b2ClearBodyForcesTask::Execute()
{
    Schedule(RunRange<b2ClearBodyForcesTask>, false);
}

void b2ClearBodyForcesTask::ExecuteRange(int32 job)
{
    const JobRange& range = m_ranges[job];
    for (int64_t i = range.first; i < range.first + range.count; ++i)
    {
        b2Body* body = m_bodies[size_t(i)];
        body->m_force.SetZero();
        body->m_torque = 0.0f;
    }
}

b2ClearFlagsTask::b2ClearFlagsTask(b2World* world) : b2RangedTask(world, GetTuning().jobOptions.m_ClearFlagsPerJob)
{
}

void b2ClearFlagsTask::Execute()
{
    Schedule(RunRange<b2ClearFlagsTask>, false);
}

void b2ClearBodyIslandFlagsTask::ClearRange(int64_t first, int64_t count)
{
    for (int64_t i = first; i < first + count; ++i)
        m_bodies[size_t(i)]->ClearFlag(b2Body::e_islandFlag | b2Body::e_startAsleepFlag);
}

void b2ClearContactIslandFlagsTask::ClearRange(int64_t first, int64_t count)
{
    for (int64_t i = first; i < first + count; ++i)
        m_contacts[size_t(i)]->m_flags &= ~uint32(b2Contact::e_islandFlag);
}

void b2ClearContinuousBodyIslandFlagsTask::ClearRange(int64_t first, int64_t count)
{
    for (int64_t i = first; i < first + count; ++i)
    {
        b2Body* body = m_bodies[size_t(i)];
        body->ClearFlag(b2Body::e_islandFlag | b2Body::e_startAsleepFlag);
        body->m_sweep.alpha0 = 0.0f;
        body->m_islandIndex = -1;
    }
}

void b2ClearContinuousContactIslandFlagsTask::ClearRange(int64_t first, int64_t count)
{
    for (int64_t i = first; i < first + count; ++i)
    {
        b2Contact* contact = m_contacts[size_t(i)];
        contact->m_bodySolverIndexA = -1;
        contact->m_bodySolverIndexB = -1;
        contact->m_flags &= ~uint32(b2Contact::e_toiFlag | b2Contact::e_islandFlag);
        contact->m_toiCount = 0;
        contact->m_toi = 1.0f;
    }
}

// --- minimum time of impact ---

b2FindMinimumContactTask::b2FindMinimumContactTask(b2World* world)
    : b2RangedTask(world, GetTuning().jobOptions.m_FindNearestContactsPerJob),
      m_contacts(world->GetContactManager().GetContinuousContacts())
{
}

void b2FindMinimumContactTask::Execute()
{
    // The serial pass: which contacts need a new time, with their sweeps as the serial scan
    // would hand them over.
    const size_t count = m_contacts.size();
    m_candidates.resize_uninitialized(count);
    m_sweeps.resize_uninitialized(2 * count);
    m_alpha0.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
    {
        b2Contact* contact = m_contacts[i];
        contact->m_bodySolverIndexA = -1;
        contact->m_bodySolverIndexB = -1;
        m_candidates[i] = ClassifyImpactCandidate(*contact);
        if (m_candidates[i] != e_impactCompute)
            continue;
        m_alpha0[i] = AlignSweeps(*contact);
        m_sweeps[2 * i] = contact->GetFixtureA()->m_body->m_sweep;
        m_sweeps[2 * i + 1] = contact->GetFixtureB()->m_body->m_sweep;
    }
    Schedule(RunRange<b2FindMinimumContactTask>, true);
}

void b2FindMinimumContactTask::ExecuteRange(int32 job)
{
    const JobRange& range = m_ranges[job];
    b2Contact* minContact = nullptr;
    float minAlpha = 1.0f;
    for (int64_t i = range.first; i < range.first + range.count; ++i)
    {
        b2Contact* contact = m_contacts[size_t(i)];
        float alpha;
        if (m_candidates[size_t(i)] == e_impactSkip)
            continue;
        if (m_candidates[size_t(i)] == e_impactCached)
            alpha = contact->m_toi;
        else
            alpha = ComputeImpactTime(*contact, m_sweeps[2 * size_t(i)], m_sweeps[2 * size_t(i) + 1], m_alpha0[size_t(i)]);
        if (alpha < minAlpha)
        {
            minContact = contact;
            minAlpha = alpha;
        }
    }
    m_jobContact[job] = minContact;
    m_jobAlpha[job] = minAlpha;
}

b2Contact* b2FindMinimumContactTask::FindMinimum(float& minAlpha) const
{
    b2Contact* minContact = nullptr;
    minAlpha = 1.0f;
    for (int32 job = 0; job < m_jobCount; ++job)
    {
        if (m_jobContact[job] != nullptr && m_jobAlpha[job] < minAlpha)
        {
            minContact = m_jobContact[job];
            minAlpha = m_jobAlpha[job];
        }
    }
    return minAlpha > kLatestImpact ? nullptr : minContact;
}

// --- time-of-impact island integration ---

// The island's arrays are the whole state: the task needs no world.
b2SolveContinuousIslandIntegrationPositionsTask::b2SolveContinuousIslandIntegrationPositionsTask(
    b2Body* const* bodies, b2Position* positions, b2Velocity* velocities, int32 count, float h, const b2Tuning& tuning)
    : b2RangedTask(nullptr, tuning.jobOptions.m_IslandSolverBodiesPerJob), m_bodies(bodies), m_positions(positions),
      m_velocities(velocities), m_count(count), m_h(h), m_tuning(tuning)
{
}

void b2SolveContinuousIslandIntegrationPositionsTask::Execute()
{
    Schedule(RunRange<b2SolveContinuousIslandIntegrationPositionsTask>, true);
}

void b2SolveContinuousIslandIntegrationPositionsTask::ExecuteRange(int32 job)
{
    const JobRange& range = m_ranges[job];
    for (int64_t i = range.first; i < range.first + range.count; ++i)
        IntegrateIslandBody(*m_bodies[i], m_h, m_tuning, m_positions[i], m_velocities[i]);
}

// --- collide ---

b2ContactsCollideTask::b2ContactsCollideTask(b2World* world, dynamic_array<b2Contact*>& contacts)
    : b2RangedTask(world, GetTuning().jobOptions.m_CollideContactsPerJob), m_contacts(contacts),
      m_contactManager(world->GetContactManager()), m_hasListener(world->GetContactManager().GetContactListener() != nullptr)
{
}

void b2ContactsCollideTask::Execute()
{
    Schedule(RunRange<b2ContactsCollideTask>, false);
}

void b2ContactsCollideTask::ExecuteRange(int32 job)
{
    const JobRange& range = m_ranges[job];
    dynamic_array<b2Contact*>& events = m_events[job];
    events.clear();
    events.reserve(size_t(range.count));
    b2ContactFilter* filter = m_contactManager.GetContactFilter();
    const b2BroadPhase& broadPhase = m_contactManager.GetBroadPhase();
    for (int64_t i = range.first; i < range.first + range.count; ++i)
    {
        b2Contact* contact = m_contacts[size_t(i)];
        b2Fixture* fixtureA = contact->m_fixtureA;
        b2Fixture* fixtureB = contact->m_fixtureB;
        b2Body* bodyA = fixtureA->m_body;
        b2Body* bodyB = fixtureB->m_body;

        if ((contact->m_flags & b2Contact::e_filterFlag) != 0)
        {
            if (!bodyB->ShouldCollide(bodyA) ||
                (filter != nullptr && !filter->ShouldCollide(fixtureA, fixtureB)))
            {
                contact->m_flags |= b2Contact::e_eventDestroy;
                events.push_back(contact);
                continue;
            }
            contact->m_flags &= ~uint32(b2Contact::e_filterFlag);
        }
        if (!bodyA->IsActiveForContacts() && !bodyB->IsActiveForContacts())
            continue;
        if (!broadPhase.TestOverlap(fixtureA->m_proxies[contact->m_indexA].proxyId, fixtureB->m_proxies[contact->m_indexB].proxyId))
        {
            contact->m_flags |= b2Contact::e_eventDestroy;
            events.push_back(contact);
            continue;
        }
        const uint32 bits = contact->UpdateDeferred(m_hasListener);
        if (bits != 0)
        {
            contact->m_flags |= bits;
            events.push_back(contact);
        }
    }
}

void b2ContactsCollideTask::ApplyDeferredEvents()
{
    b2ContactListener* listener = m_contactManager.GetContactListener();
    for (int32 job = 0; job < m_jobCount; ++job)
    {
        for (b2Contact* contact : m_events[job])
        {
            const uint32 bits = contact->m_flags & b2Contact::e_eventMask;
            contact->m_flags &= ~uint32(b2Contact::e_eventMask);
            if ((bits & b2Contact::e_eventDestroy) != 0)
                m_contactManager.Destroy(contact);
            else
                contact->ApplyEvents(bits, listener);
        }
    }
}

// --- new contacts ---

b2FindNewContactsTask::b2FindNewContactsTask(b2World* world, bool sortResults)
    : b2RangedTask(world, GetTuning().jobOptions.m_NewContactsPerJob), m_contactManager(world->GetContactManager()),
      m_sortResults(sortResults)
{
}

int32 b2FindNewContactsTask::GetItemCount() const
{
    return int32(m_contactManager.GetBroadPhase().GetMoveBuffer().size());
}

void b2FindNewContactsTask::Execute()
{
    Schedule(RunRange<b2FindNewContactsTask>, true);
}

void b2FindNewContactsTask::ExecuteRange(int32 job)
{
    const JobRange& range = m_ranges[job];
    const b2BroadPhase& broadPhase = m_contactManager.GetBroadPhase();
    dynamic_array<b2ProxyPair> found(MemLabelIdentifier::TempJobAlloc);
    broadPhase.FindPairs(broadPhase.GetMoveBuffer().data() + range.first, int32(range.count), found);
    b2BroadPhase::SortUniquePairs(found);
    dynamic_array<b2ProxyPair>& pairs = m_pairs[job];
    pairs.clear();
    pairs.reserve(found.size());
    for (const b2ProxyPair& pair : found)
    {
        const b2FixtureProxy* proxyA = static_cast<const b2FixtureProxy*>(broadPhase.GetUserData(pair.proxyIdA));
        const b2FixtureProxy* proxyB = static_cast<const b2FixtureProxy*>(broadPhase.GetUserData(pair.proxyIdB));
        if (m_contactManager.AcceptsPair(proxyA, proxyB))
            pairs.push_back(pair);
    }
}

void b2FindNewContactsTask::AddNewContacts()
{
    b2BroadPhase& broadPhase = m_contactManager.GetBroadPhase();
    auto create = [&](const b2ProxyPair& pair) {
        const b2FixtureProxy* proxyA = static_cast<const b2FixtureProxy*>(broadPhase.GetUserData(pair.proxyIdA));
        const b2FixtureProxy* proxyB = static_cast<const b2FixtureProxy*>(broadPhase.GetUserData(pair.proxyIdB));
        // One pair found by two jobs gets one contact.
        if (!b2ContactManager::HasContact(proxyA->fixture, proxyA->childIndex, proxyB->fixture, proxyB->childIndex))
            m_contactManager.CreateContact(proxyA, proxyB);
    };
    if (m_sortResults)
    {
        dynamic_array<b2ProxyPair> all(MemLabelIdentifier::TempJobAlloc);
        m_pairs.Concatenate(all, m_jobCount);
        SortInOneJob<b2ProxyPair, PairLess>(all);
        for (size_t i = 0; i < all.size(); ++i)
        {
            if (i > 0 && all[i].proxyIdA == all[i - 1].proxyIdA && all[i].proxyIdB == all[i - 1].proxyIdB)
                continue;
            create(all[i]);
        }
    }
    else
    {
        for (int32 job = 0; job < m_jobCount; ++job)
        {
            for (const b2ProxyPair& pair : m_pairs[job])
                create(pair);
        }
    }
    broadPhase.ClearMoveBuffer();
}

// --- fixture synchronisation ---

b2SynchronizeFixturesTask::b2SynchronizeFixturesTask(b2World* world, bool sortResults)
    : b2SynchronizeFixturesTask(world, GetTuning().jobOptions.m_SyncDiscreteFixturesPerJob, world->GetNonStaticBodies().data(),
                                int32(world->GetNonStaticBodies().size()), sortResults)
{
}

b2SynchronizeFixturesTask::b2SynchronizeFixturesTask(b2World* world, int32 itemsPerJob, b2Body* const* bodies, int32 count, bool sortResults)
    : b2RangedTask(world, itemsPerJob), m_bodies(bodies), m_count(count), m_sortResults(sortResults)
{
}

b2SynchronizeContinuousFixturesTask::b2SynchronizeContinuousFixturesTask(b2World* world, b2Body* const* bodies, int32 count, bool sortResults)
    : b2SynchronizeFixturesTask(world, GetTuning().jobOptions.m_SyncContinuousFixturesPerJob, bodies, count, sortResults)
{
    m_continuous = true;
}

void b2SynchronizeFixturesTask::Execute()
{
    Schedule(RunRange<b2SynchronizeFixturesTask>, true);
}

void b2SynchronizeFixturesTask::ExecuteRange(int32 job)
{
    const JobRange& range = m_ranges[job];
    const b2BroadPhase& broadPhase = m_world->GetContactManager().GetBroadPhase();
    dynamic_array<b2ProxyMove>& moves = m_moves[job];
    moves.clear();
    moves.reserve(size_t(range.count));
    for (int64_t i = range.first; i < range.first + range.count; ++i)
    {
        b2Body* body = m_bodies[i];
        b2Transform xf1;
        if (m_continuous)
        {
            body->ClearFlag(b2Body::e_islandFlag);
            if (body->m_type != b2_dynamicBody)
                continue;
        }
        else if (!body->HasFlag(b2Body::e_islandFlag))
        {
            continue;
        }
        if (!body->GetSweepStartTransform(&xf1))
            continue;
        const b2Transform& xf2 = body->GetTransform();
        for (b2Fixture* fixture = body->m_fixtureList; fixture != nullptr; fixture = fixture->m_next)
        {
            for (int32 p = 0; p < fixture->m_proxyCount; ++p)
            {
                fixture->SweepProxyAABB(p, xf1, xf2);
                const b2FixtureProxy& proxy = fixture->m_proxies[p];
                if (!broadPhase.GetFatAABB(proxy.proxyId).Contains(proxy.aabb))
                    moves.push_back(b2ProxyMove{proxy.proxyId, proxy.aabb, xf2.p - xf1.p});
            }
        }
    }
}

void b2SynchronizeFixturesTask::ApplyProxyMoves()
{
    b2BroadPhase& broadPhase = m_world->GetContactManager().GetBroadPhase();
    if (m_sortResults)
    {
        dynamic_array<b2ProxyMove> all(MemLabelIdentifier::TempJobAlloc);
        m_moves.Concatenate(all, m_jobCount);
        SortInOneJob<b2ProxyMove, MoveLess>(all);
        for (const b2ProxyMove& move : all)
            broadPhase.MoveProxy(move.proxyId, move.aabb, move.displacement);
        return;
    }
    for (int32 job = 0; job < m_jobCount; ++job)
    {
        for (const b2ProxyMove& move : m_moves[job])
            broadPhase.MoveProxy(move.proxyId, move.aabb, move.displacement);
    }
}

// --- trigger contacts ---

b2UpdateTriggerContactsTask::b2UpdateTriggerContactsTask(b2World* world, dynamic_array<b2Contact*>& contacts)
    : b2RangedTask(world, GetTuning().jobOptions.m_UpdateTriggerContactsPerJob), m_contacts(contacts)
{
}

void b2UpdateTriggerContactsTask::Execute()
{
    Schedule(RunRange<b2UpdateTriggerContactsTask>, false);
}

void b2UpdateTriggerContactsTask::ExecuteRange(int32 job)
{
    const JobRange& range = m_ranges[job];
    dynamic_array<b2Contact*>& selected = m_selected[job];
    selected.clear();
    selected.reserve(size_t(range.count));
    for (int64_t i = range.first; i < range.first + range.count; ++i)
    {
        b2Contact* contact = m_contacts[size_t(i)];
        if (!contact->IsEnabled() || !HasSensor(contact))
            continue;
        if (!contact->GetFixtureA()->GetBody()->IsActiveForContacts() && !contact->GetFixtureB()->GetBody()->IsActiveForContacts())
            continue;
        selected.push_back(contact);
    }
}

void b2UpdateTriggerContactsTask::UpdateSelected()
{
    b2ContactListener* listener = m_world->GetContactManager().GetContactListener();
    for (int32 job = 0; job < m_jobCount; ++job)
    {
        for (b2Contact* contact : m_selected[job])
            contact->Update(listener);
    }
}
} // namespace kb2
