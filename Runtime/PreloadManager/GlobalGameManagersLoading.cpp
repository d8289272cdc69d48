#include "Runtime/PreloadManager/GlobalGameManagersLoading.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/PreloadManager/PreloadData.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/FormatString.h"

namespace
{
// The object with that local identifier in that file, loaded when needed; null when there is
// no persistent manager or the file cannot produce it.
Object* LoadObjectFromFile(const char* path, int64_t localIdentifier)
{
    PersistentManager* manager = GetPersistentManagerPtr();
    if (manager == nullptr)
        return nullptr;
    const int32_t instanceID = manager->GetInstanceIDFromPathAndLocalID(path, localIdentifier);
    return PPtr<Object>(instanceID);
}

// Null when the object is missing or is not of the slot's class; an object of another class is
// reported, so that it never sits behind the slot's typed accessor.
Object* CheckManagerOfSlot(Object* object, int32_t index, const char* path)
{
    if (object == nullptr)
        return nullptr;
    const TypeRecord* expected = GetManagerTable().m_ManagerClasses[index];
    if (expected != nullptr && object->IsDerivedFrom(expected))
        return object;
    DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, object->GetInstanceID(),
        "The object with local identifier %d in %s is a %s, not a %s; manager slot %d stays empty.",
        index + 1, path, object->GetType()->className, GetManagerClassName(index), index);
    return nullptr;
}
}

basic_string LoadEarlyGlobalGameManagers(const char* path)
{
    static const int32_t kEarlyManagers[] = {kPlayerSettings, kInputManager, kBuildSettings, kGraphicsSettings, kQualitySettings, kRuntimeInitializeOnLoadManager};
    for (int32_t index : kEarlyManagers)
    {
        Object* object = CheckManagerOfSlot(LoadObjectFromFile(path, index + 1), index, path);
        SetManagerPtrInContext(index, object);
        if (object == nullptr)
            return FormatString("Failed to load %s (internal index #%i).\r\nMost likely data file is corrupted, or built with mismatching\r\neditor and platform support versions.",
                GetManagerClassName(index), index);
    }
    return basic_string();
}

basic_string LoadGlobalGameManagers(const char* path, const char* assetPath, uint32_t indexMask)
{
    const ManagerTable& table = GetManagerTable();
    for (int32_t index = 0; index < kGlobalManagerCount; ++index)
    {
        if ((indexMask & (1u << index)) == 0 || table.m_ManagerClasses[index] == nullptr)
            continue;
        SetManagerPtrInContext(index, CheckManagerOfSlot(LoadObjectFromFile(path, index + 1), index, path));
    }

    const dynamic_array<int32_t>* assets = GetPreloadDataAssets(LoadObjectFromFile(assetPath, 1));
    if (assets == nullptr)
        return basic_string("PreloadData is missing. It should always be there.");

    PersistentManager& manager = GetPersistentManager();
    {
        dynamic_array<int32_t> instanceIDs(MemLabelIdentifier::TempJobAlloc);
        instanceIDs.assign(assets->begin(), assets->end());
        manager.LoadObjects(instanceIDs.data(), instanceIDs.size());
    }
    if (manager.LoadFileCompletely(assetPath) != 0)
        return basic_string("PlayerInitEngineGraphics: Loading game manager assets failed");
    return basic_string();
}
