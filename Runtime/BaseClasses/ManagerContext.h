// The manager table: every engine-wide singleton stored as an asset, and the four managers a
// scene carries, are reached through one fixed table of 24 slots. The loaders fill the slots
// (Runtime/BaseClasses/GameManager.h), managers clear themselves out when destroyed. The table
// does not own the managers; the object registry does. Main-thread state, no lock.
//
// The index is a constant at every call site and is not validated (asserted in debug builds).
#pragma once
#include <cstdint>

class Object;
struct TypeRecord;

enum ManagerIndex : int32_t
{
    kPlayerSettings = 0,
    kInputManager = 1,
    kTagManager = 2,
    kAudioManager = 3,
    kScriptMapper = 4,
    kMonoManager = 5,
    kGraphicsSettings = 6,
    kTimeManager = 7,
    kDelayedCallManager = 8,
    kPhysicsManager = 9,
    kBuildSettings = 10,
    kQualitySettings = 11,
    kResourceManager = 12,
    kNavMeshProjectSettings = 13,
    kPhysics2DSettings = 14,
    kClusterInputManager = 15,
    kRuntimeInitializeOnLoadManager = 16,
    kKestuConnectSettings = 17,
    kStreamingManager = 18,
    kVFXManager = 19,
    kGlobalManagerCount = 20, // slots 0-19 come from the global managers file
    kOcclusionCullingSettings = 20,
    kRenderSettings = 21,
    kLightmapSettings = 22,
    kNavMeshSettings = 23,
    kManagerCount = 24,
};

struct ManagerTable
{
    Object* m_Managers[kManagerCount];
    // The class that belongs in each slot; null when the build does not register it.
    const TypeRecord* m_ManagerClasses[kManagerCount];

    // Looks every slot's class name up in the type registry (exact, case-sensitive). Runs once
    // at engine start, after the classes are registered and numbered.
    static void InitializeClasses();
};

// The class name that belongs in a slot ("TimeManager" for 7).
const char* GetManagerClassName(int32_t index);

Object* GetManagerByIndex(int32_t index);
// The same read, for callers that expect the slot may be empty.
Object* GetManagerPtrFromContext(int32_t index);
bool ManagerTableHasManager(int32_t index);
// Stores a pointer or null; the object's class is not tested here.
void SetManagerPtrInContext(int32_t index, Object* manager);
// The 24 manager pointers followed by the 24 class records, for code that scans all slots.
ManagerTable& GetManagerTable();

// True from program start; nothing in the player changes it.
bool IsWorldPlaying();
