// The task framework of the job-parallel step and the ranged tasks of its phases. A ranged task
// cuts [0, n) of one item array into job ranges; each job writes only its own range's items and
// its own output list, and every change to shared structures (contacts made or destroyed, proxy
// moves, wake-ups, listener calls) is applied afterwards on the stepping thread in job order, so
// results follow the array order, not the workers' timing.
#pragma once
#include "Modules/Physics2D/Box2D/b2BroadPhase.h"
#include "Modules/Physics2D/Box2D/b2Tuning.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/JobTypes.h"

namespace kb2
{
class b2Body;
class b2Contact;
class b2ContactManager;
class b2World;

class b2RangedTask
{
public:
    static constexpr int32 kMaxJobs = 16;

    // Runs the task: schedules its jobs when there are items, and waits where the phase says so.
    virtual void Execute() = 0;
    virtual int32 GetItemCount() const = 0;

    // Waits for the jobs (the calling thread helps) and clears the handle.
    void Sync();
    // Jobs of the last Schedule; 0 when it found no items.
    int32 GetJobCount() const { return m_jobCount; }
    const JobRange& GetRange(int32 job) const { return m_ranges[job]; }

protected:
    b2RangedTask(b2World* world, int32 itemsPerJob);
    // Lives on the stack of its phase: no job may outlive it.
    ~b2RangedTask();
    b2RangedTask(const b2RangedTask&) = delete;
    b2RangedTask& operator=(const b2RangedTask&) = delete;

    // Nothing for no items; otherwise cuts the ranges and schedules one job per range.
    void Schedule(JobForEachFunc function, bool wait);

    template<class Task>
    static void RunRange(void* task, uint32_t job)
    {
        static_cast<Task*>(task)->ExecuteRange(int32(job));
    }

    JobGroupHandle m_handle;
    b2World* m_world;
    int32 m_itemsPerJob;
    int32 m_jobCount = 0;
    JobRange m_ranges[kMaxJobs];
};

// One output list per job index, from TempJobAlloc.
template<class T>
struct b2JobLists
{
    struct List
    {
        dynamic_array<T> items{MemLabelIdentifier::TempJobAlloc};
    };
    List lists[b2RangedTask::kMaxJobs];

    dynamic_array<T>& operator[](int32 job) { return lists[job].items; }
    // Every list's entries in job order.
    void Concatenate(dynamic_array<T>& out, int32 jobCount) const
    {
        for (int32 job = 0; job < jobCount; ++job)
            out.insert(out.end(), lists[job].items.begin(), lists[job].items.end());
    }
};

// Force and torque of one body array set to zero.
class b2ClearBodyForcesTask : public b2RangedTask
{
public:
    b2ClearBodyForcesTask(b2World* world, dynamic_array<b2Body*>& bodies);
    void Execute() override;
    int32 GetItemCount() const override { return int32(m_bodies.size()); }
    void ExecuteRange(int32 job);

private:
    dynamic_array<b2Body*>& m_bodies;
};

class b2ClearFlagsTask : public b2RangedTask
{
public:
    void Execute() override;

protected:
    explicit b2ClearFlagsTask(b2World* world);
    virtual void ClearRange(int64_t first, int64_t count) = 0;

public:
    void ExecuteRange(int32 job) { ClearRange(m_ranges[job].first, m_ranges[job].count); }
};

// The island and start-asleep flags of one body array.
class b2ClearBodyIslandFlagsTask : public b2ClearFlagsTask
{
public:
    b2ClearBodyIslandFlagsTask(b2World* world, dynamic_array<b2Body*>& bodies) : b2ClearFlagsTask(world), m_bodies(bodies) {}
    int32 GetItemCount() const override { return int32(m_bodies.size()); }

private:
    void ClearRange(int64_t first, int64_t count) override;
    dynamic_array<b2Body*>& m_bodies;
};

// The island flag of one contact array.
class b2ClearContactIslandFlagsTask : public b2ClearFlagsTask
{
public:
    b2ClearContactIslandFlagsTask(b2World* world, dynamic_array<b2Contact*>& contacts) : b2ClearFlagsTask(world), m_contacts(contacts) {}
    int32 GetItemCount() const override { return int32(m_contacts.size()); }

private:
    void ClearRange(int64_t first, int64_t count) override;
    dynamic_array<b2Contact*>& m_contacts;
};

// Collide over one contact array: re-filter, skip inactive pairs, mark contacts whose fat boxes
// parted for destruction, update the others without side effects; contacts with events are
// listed per job with their event bits in their flags.
class b2ContactsCollideTask : public b2RangedTask
{
public:
    b2ContactsCollideTask(b2World* world, dynamic_array<b2Contact*>& contacts);
    void Execute() override;
    int32 GetItemCount() const override { return int32(m_contacts.size()); }
    void ExecuteRange(int32 job);
    // Job by job, each list in order: destroy (EndContact first when touching), or wake, begin,
    // pre-solve and end; the event bits are cleared.
    void ApplyDeferredEvents();

private:
    dynamic_array<b2Contact*>& m_contacts;
    b2ContactManager& m_contactManager;
    bool m_hasListener;
    b2JobLists<b2Contact*> m_events;
};

// New pairs from the move buffer: each job queries the tree for its moved proxies, sorts and
// de-duplicates its pairs and drops those the bodies or the filter refuse, or that already have
// a contact.
class b2FindNewContactsTask : public b2RangedTask
{
public:
    b2FindNewContactsTask(b2World* world, bool sortResults);
    void Execute() override;
    int32 GetItemCount() const override;
    void ExecuteRange(int32 job);
    // Creates the contacts (sorted by proxy ids, or in job order) and empties the move buffer.
    void AddNewContacts();

private:
    b2ContactManager& m_contactManager;
    bool m_sortResults;
    b2JobLists<b2ProxyPair> m_pairs;
};

// A proxy that left its fat box: the new box and the body's displacement.
struct b2ProxyMove
{
    int32 proxyId;
    b2AABB aabb;
    b2Vec2 displacement;
};

// Fixture boxes of the non-static bodies that were solved (island flag): each proxy's box
// becomes the union over the sweep; proxies that left their fat boxes are listed.
class b2SynchronizeFixturesTask : public b2RangedTask
{
public:
    b2SynchronizeFixturesTask(b2World* world, bool sortResults);
    void Execute() override;
    int32 GetItemCount() const override { return m_count; }
    void ExecuteRange(int32 job);
    // Moves the listed proxies in the broad phase, by proxy id when sorting, else in job order.
    void ApplyProxyMoves();

protected:
    b2SynchronizeFixturesTask(b2World* world, int32 itemsPerJob, b2Body* const* bodies, int32 count, bool sortResults);
    // The dynamic bodies of a time-of-impact island: each loses its island flag first.
    bool m_continuous = false;

private:
    b2Body* const* m_bodies;
    int32 m_count;
    bool m_sortResults;
    b2JobLists<b2ProxyMove> m_moves;
};

// The bodies of one time-of-impact island.
class b2SynchronizeContinuousFixturesTask : public b2SynchronizeFixturesTask
{
public:
    b2SynchronizeContinuousFixturesTask(b2World* world, b2Body* const* bodies, int32 count, bool sortResults);
};

// At the start of a step's continuous phase: body island and start-asleep flags, sweep start
// time 0 and island index -1.
class b2ClearContinuousBodyIslandFlagsTask : public b2ClearFlagsTask
{
public:
    b2ClearContinuousBodyIslandFlagsTask(b2World* world, dynamic_array<b2Body*>& bodies) : b2ClearFlagsTask(world), m_bodies(bodies) {}
    int32 GetItemCount() const override { return int32(m_bodies.size()); }

private:
    void ClearRange(int64_t first, int64_t count) override;
    dynamic_array<b2Body*>& m_bodies;
};

// And for the continuous contacts: solver indices, impact and island flags, impact count and
// cached time.
class b2ClearContinuousContactIslandFlagsTask : public b2ClearFlagsTask
{
public:
    b2ClearContinuousContactIslandFlagsTask(b2World* world, dynamic_array<b2Contact*>& contacts) : b2ClearFlagsTask(world), m_contacts(contacts) {}
    int32 GetItemCount() const override { return int32(m_contacts.size()); }

private:
    void ClearRange(int64_t first, int64_t count) override;
    dynamic_array<b2Contact*>& m_contacts;
};

// The earliest impact among the continuous contacts. Sweeps are advanced by a serial pass in
// array order first, which records each contact's two sweeps; the jobs then compute the times
// of impact on those copies only, so the alphas and final sweeps are the serial scan's.
class b2FindMinimumContactTask : public b2RangedTask
{
public:
    explicit b2FindMinimumContactTask(b2World* world);
    void Execute() override;
    int32 GetItemCount() const override { return int32(m_contacts.size()); }
    void ExecuteRange(int32 job);
    // The first contact in array order with the smallest alpha; null when none is below
    // 1 - 10 x 2^-23.
    b2Contact* FindMinimum(float& minAlpha) const;

private:
    dynamic_array<b2Contact*>& m_contacts;
    dynamic_array<uint8_t> m_candidates{MemLabelIdentifier::TempJobAlloc};
    dynamic_array<b2Sweep> m_sweeps{MemLabelIdentifier::TempJobAlloc};
    dynamic_array<float> m_alpha0{MemLabelIdentifier::TempJobAlloc};
    b2Contact* m_jobContact[kMaxJobs] = {};
    float m_jobAlpha[kMaxJobs] = {};
};

// The position integration of a large time-of-impact island over its sub-step: each job moves
// the bodies of its range, with the serial path's arithmetic, and writes their poses. Execute
// waits for the jobs.
class b2SolveContinuousIslandIntegrationPositionsTask : public b2RangedTask
{
public:
    b2SolveContinuousIslandIntegrationPositionsTask(b2Body* const* bodies, b2Position* positions, b2Velocity* velocities,
                                                    int32 count, float h, const b2Tuning& tuning);
    void Execute() override;
    int32 GetItemCount() const override { return m_count; }
    void ExecuteRange(int32 job);

private:
    b2Body* const* m_bodies;
    b2Position* m_positions;
    b2Velocity* m_velocities;
    int32 m_count;
    float m_h;
    const b2Tuning& m_tuning;
};

// Selects the enabled trigger contacts of one array with an active body.
class b2UpdateTriggerContactsTask : public b2RangedTask
{
public:
    b2UpdateTriggerContactsTask(b2World* world, dynamic_array<b2Contact*>& contacts);
    void Execute() override;
    int32 GetItemCount() const override { return int32(m_contacts.size()); }
    void ExecuteRange(int32 job);
    // Updates the selected contacts with the listener, job by job.
    void UpdateSelected();

private:
    dynamic_array<b2Contact*>& m_contacts;
    b2JobLists<b2Contact*> m_selected;
};
} // namespace kb2
