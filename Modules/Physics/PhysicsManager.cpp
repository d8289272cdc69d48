#include "Modules/Physics/PhysicsManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(PhysicsManager, 55);
IMPLEMENT_OBJECT_SERIALIZE(PhysicsManager)

namespace
{
// Where the range error is reported from, as the library's build reports it.
constexpr int32_t kLayerRangeErrorLine = 1310;

bool IsPhysicsLayer(int32_t layer)
{
    return layer >= 0 && layer < PhysicsManager::kLayerCount;
}

void ReportPhysicsLayerRange()
{
    DebugStringToFileFormat(kLogModeError, "", kLayerRangeErrorLine, 0, "layer numbers must be between 0 and %d", PhysicsManager::kLayerCount - 1);
}
} // namespace

PhysicsManager::PhysicsManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_LayerCollisionMatrix(label)
{
    m_LayerCollisionMatrix.resize_initialized(size_t(kLayerCount), kAllLayers);
}

PhysicsManager::~PhysicsManager() = default;

void PhysicsManager::Reset()
{
    GlobalGameManager::Reset();
    m_LayerCollisionMatrix.clear();
    m_LayerCollisionMatrix.resize_initialized(size_t(kLayerCount), kAllLayers);
}

void PhysicsManager::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    if (m_LayerCollisionMatrix.size() != size_t(kLayerCount))
    {
        ErrorStringMsg("The layer collision matrix has %zu rows instead of %d; missing rows collide with every layer",
            m_LayerCollisionMatrix.size(), kLayerCount);
        m_LayerCollisionMatrix.resize_initialized(size_t(kLayerCount), kAllLayers);
    }
}

bool PhysicsManager::GetIgnoreLayerCollision(int32_t layer1, int32_t layer2) const
{
    if (!IsPhysicsLayer(layer1) || !IsPhysicsLayer(layer2))
    {
        ReportPhysicsLayerRange();
        return false;
    }
    if (size_t(layer1) >= m_LayerCollisionMatrix.size())
        return false;
    return (m_LayerCollisionMatrix[size_t(layer1)] & (1u << uint32_t(layer2))) == 0;
}

PhysicsManager* GetPhysicsManager()
{
    return static_cast<PhysicsManager*>(GetManagerPtrFromContext(kPhysicsManager));
}
