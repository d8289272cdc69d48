#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Zero-initialised static storage: every slot is empty before any other code runs.
constinit ManagerTable s_ManagerTable = {};
constinit bool s_IsWorldPlaying = true;

const char* const kManagerClassNames[kManagerCount] = {
    "PlayerSettings",
    "InputManager",
    "TagManager",
    "AudioManager",
    "ScriptMapper",
    "MonoManager",
    "GraphicsSettings",
    "TimeManager",
    "DelayedCallManager",
    "PhysicsManager",
    "BuildSettings",
    "QualitySettings",
    "ResourceManager",
    "NavMeshProjectSettings",
    "Physics2DSettings",
    "ClusterInputManager",
    "RuntimeInitializeOnLoadManager",
    "KestuConnectSettings",
    "StreamingManager",
    "VFXManager",
    "OcclusionCullingSettings",
    "RenderSettings",
    "LightmapSettings",
    "NavMeshSettings",
};

inline void AssertManagerIndex(int32_t index)
{
    AssertMsg(index >= 0 && index < kManagerCount, "Manager table index out of range");
    (void)index;
}
}

void ManagerTable::InitializeClasses()
{
    // Global slots, then the per-scene ones, then the later global ones; the order has no
    // effect on the result.
    for (int32_t i = 0; i <= kClusterInputManager; ++i)
        s_ManagerTable.m_ManagerClasses[i] = FindTypeByName(kManagerClassNames[i]);
    for (int32_t i = kOcclusionCullingSettings; i < kManagerCount; ++i)
        s_ManagerTable.m_ManagerClasses[i] = FindTypeByName(kManagerClassNames[i]);
    for (int32_t i = kRuntimeInitializeOnLoadManager; i < kGlobalManagerCount; ++i)
        s_ManagerTable.m_ManagerClasses[i] = FindTypeByName(kManagerClassNames[i]);
}

const char* GetManagerClassName(int32_t index)
{
    AssertManagerIndex(index);
    return kManagerClassNames[index];
}

Object* GetManagerByIndex(int32_t index)
{
    AssertManagerIndex(index);
    return s_ManagerTable.m_Managers[index];
}

Object* GetManagerPtrFromContext(int32_t index)
{
    AssertManagerIndex(index);
    return s_ManagerTable.m_Managers[index];
}

bool ManagerTableHasManager(int32_t index)
{
    AssertManagerIndex(index);
    return s_ManagerTable.m_Managers[index] != nullptr;
}

void SetManagerPtrInContext(int32_t index, Object* manager)
{
    AssertManagerIndex(index);
    s_ManagerTable.m_Managers[index] = manager;
}

ManagerTable& GetManagerTable()
{
    return s_ManagerTable;
}

bool IsWorldPlaying()
{
    return s_IsWorldPlaying;
}
