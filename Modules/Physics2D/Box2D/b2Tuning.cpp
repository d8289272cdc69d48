#include "Modules/Physics2D/Box2D/b2Tuning.h"

#include <initializer_list>

namespace kb2
{
namespace
{
b2Tuning s_Tuning;

int32_t ClampBatch(int32_t value)
{
    return value < PhysicsJobOptions2D::kMinBatch ? PhysicsJobOptions2D::kMinBatch : (value > PhysicsJobOptions2D::kMaxBatch ? PhysicsJobOptions2D::kMaxBatch : value);
}
}

void PhysicsJobOptions2D::CheckConsistency()
{
    for (int32_t* count : {&m_InterpolationPosesPerJob, &m_NewContactsPerJob, &m_CollideContactsPerJob, &m_ClearFlagsPerJob,
             &m_ClearBodyForcesPerJob, &m_SyncDiscreteFixturesPerJob, &m_SyncContinuousFixturesPerJob, &m_FindNearestContactsPerJob,
             &m_UpdateTriggerContactsPerJob, &m_IslandSolverCostThreshold, &m_IslandSolverBodyCostScale, &m_IslandSolverContactCostScale,
             &m_IslandSolverJointCostScale, &m_IslandSolverBodiesPerJob, &m_IslandSolverContactsPerJob})
        *count = ClampBatch(*count);
}

const b2Tuning& GetTuning()
{
    return s_Tuning;
}

void SetTuning(const b2Tuning& tuning)
{
    s_Tuning = tuning;
    s_Tuning.maxTranslationSquared = tuning.maxTranslation * tuning.maxTranslation;
    s_Tuning.maxRotationSquared = tuning.maxRotation * tuning.maxRotation;
}
} // namespace kb2
