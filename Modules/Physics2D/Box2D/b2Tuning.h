// The tuning values the 2D physics settings publish to kb2. One process-wide copy, written on
// the main thread between steps and read by the shapes and by every phase of the step when it
// starts, so a change takes effect at the next step. Angles are in radians.
#pragma once
#include <cstdint>

namespace kb2
{
// The options of the job-parallel step and of the pose jobs: whether the step runs its phases
// as jobs, whether their results are sorted, and the smallest batch of each kind of work (and
// the island cost weights). Stored in the 2D physics settings under these names (version 2).
struct PhysicsJobOptions2D
{
    static constexpr int32_t kMinBatch = 1;
    static constexpr int32_t kMaxBatch = 1000000;

    bool useMultithreading = false;
    bool useConsistencySorting = false;
    int32_t m_InterpolationPosesPerJob = 100;
    int32_t m_NewContactsPerJob = 30;
    int32_t m_CollideContactsPerJob = 100;
    int32_t m_ClearFlagsPerJob = 200;
    int32_t m_ClearBodyForcesPerJob = 200;
    int32_t m_SyncDiscreteFixturesPerJob = 50;
    int32_t m_SyncContinuousFixturesPerJob = 50;
    int32_t m_FindNearestContactsPerJob = 100;
    int32_t m_UpdateTriggerContactsPerJob = 100;
    int32_t m_IslandSolverCostThreshold = 100;
    int32_t m_IslandSolverBodyCostScale = 1;
    int32_t m_IslandSolverContactCostScale = 10;
    int32_t m_IslandSolverJointCostScale = 10;
    int32_t m_IslandSolverBodiesPerJob = 50;
    int32_t m_IslandSolverContactsPerJob = 50;

    static const char* GetTypeString() { return "PhysicsJobOptions2D"; }

    // Every count into 1 .. 1000000 (0 and below become 1).
    void CheckConsistency();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(useMultithreading, "useMultithreading");
        transfer.Transfer(useConsistencySorting, "useConsistencySorting");
        transfer.Align();
        transfer.Transfer(m_InterpolationPosesPerJob, "m_InterpolationPosesPerJob");
        transfer.Transfer(m_NewContactsPerJob, "m_NewContactsPerJob");
        transfer.Transfer(m_CollideContactsPerJob, "m_CollideContactsPerJob");
        transfer.Transfer(m_ClearFlagsPerJob, "m_ClearFlagsPerJob");
        transfer.Transfer(m_ClearBodyForcesPerJob, "m_ClearBodyForcesPerJob");
        transfer.Transfer(m_SyncDiscreteFixturesPerJob, "m_SyncDiscreteFixturesPerJob");
        transfer.Transfer(m_SyncContinuousFixturesPerJob, "m_SyncContinuousFixturesPerJob");
        transfer.Transfer(m_FindNearestContactsPerJob, "m_FindNearestContactsPerJob");
        transfer.Transfer(m_UpdateTriggerContactsPerJob, "m_UpdateTriggerContactsPerJob");
        transfer.Transfer(m_IslandSolverCostThreshold, "m_IslandSolverCostThreshold");
        transfer.Transfer(m_IslandSolverBodyCostScale, "m_IslandSolverBodyCostScale");
        transfer.Transfer(m_IslandSolverContactCostScale, "m_IslandSolverContactCostScale");
        transfer.Transfer(m_IslandSolverJointCostScale, "m_IslandSolverJointCostScale");
        transfer.Transfer(m_IslandSolverBodiesPerJob, "m_IslandSolverBodiesPerJob");
        transfer.Transfer(m_IslandSolverContactsPerJob, "m_IslandSolverContactsPerJob");
    }
};

struct b2Tuning
{
    // The skin around shapes: a new capsule's radius, and what edge and polygon radii above it
    // round by (their rounding radius is their radius minus this offset). The position solver's
    // slop is a fixed 0.005 and does not follow it.
    float contactOffset = 0.01f;
    // Relative normal speed below which a contact does not bounce.
    float velocityThreshold = 1.0f;
    // The largest position correction of one contact in one position iteration.
    float maxLinearCorrection = 0.2f;
    float maxAngularCorrection = 8.0f * 0.017453292f;
    // The largest translation and rotation of a body in one step; SetTuning derives the squares.
    float maxTranslation = 100.0f;
    float maxTranslationSquared = 100.0f * 100.0f;
    float maxRotation = 360.0f * 0.017453292f;
    float maxRotationSquared = (360.0f * 0.017453292f) * (360.0f * 0.017453292f);
    // Share of the overlap the position iterations remove per pass, in the step and in the
    // time-of-impact sub-steps.
    float baumgarte = 0.2f;
    float toiBaumgarte = 0.75f;
    // Seconds an island must rest, below both tolerances, before it falls asleep.
    float timeToSleep = 0.5f;
    float linearSleepTolerance = 0.01f;
    float angularSleepTolerance = 2.0f * 0.017453292f;
    PhysicsJobOptions2D jobOptions;
};

const b2Tuning& GetTuning();
// Copies the values and derives maxTranslationSquared and maxRotationSquared from the values.
void SetTuning(const b2Tuning& tuning);
} // namespace kb2
