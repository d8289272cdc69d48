// A player data folder for tests and benchmarks: the build's classes and a global managers file
// written by the content writer.
#pragma once
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/PreloadManager/PreloadData.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Tools/SerializedFileWriter/ContentFileWriter.h"

namespace playertest
{
inline void RegisterPlayerTestClasses()
{
    RegisterAllClasses();
    GetTypeRegistry().InitializeAllTypes();
}

// The early managers in loading order, with the class each file object has.
inline const TypeRecord* EarlyManagerType(int32_t slot)
{
    return FindTypeByName(GetManagerClassName(slot));
}

// "globalgamemanagers" in folder with the first managerCount early managers (all six by
// default), and, when assets is set, "globalgamemanagers.assets" with its PreloadData.
// False when an object could not be made or a file not written.
inline bool WritePlayerData(const std::string& folder, int managerCount = 6, bool assets = true)
{
    RegisterPlayerTestClasses();
    static const int32_t kSlots[] = {kPlayerSettings, kInputManager, kBuildSettings, kGraphicsSettings, kQualitySettings, kRuntimeInitializeOnLoadManager};
    CreatePersistentManager();
    std::vector<ContentFileObject> objects;
    for (int i = 0; i < managerCount; ++i)
    {
        Object* manager = ProduceContentObject(EarlyManagerType(kSlots[i]), kGlobalGameManagersPath, kSlots[i] + 1);
        if (manager == nullptr)
            return false;
        manager->Reset();
        objects.push_back({manager, kSlots[i] + 1});
    }
    const std::string managersPath = folder + "/" + kGlobalGameManagersPath;
    bool written = WriteContentFile(kGlobalGameManagersPath, managersPath.c_str(), objects.data(), objects.size());
    // A fresh BuildSettings carries a layout version older than the player reads; the file
    // says the data comes from a current builder.
    std::string bytes;
    if (written)
    {
        std::ifstream in(managersPath, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string oldVersion("\x05\0\0\0" "1.6.0", 9);
    const std::string::size_type at = bytes.find(oldVersion);
    if (at != std::string::npos)
        bytes.replace(at + 4, 5, "5.0.0");
    if (written)
        written = bool(std::ofstream(managersPath, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size())));
    if (assets)
    {
        Object* preload = ProduceContentObject(TypeOf<PreloadData>(), kGlobalGameManagersAssetsPath, 1);
        const ContentFileObject object = {preload, 1};
        const std::string assetsPath = folder + "/" + kGlobalGameManagersAssetsPath;
        written = WriteContentFile(kGlobalGameManagersAssetsPath, assetsPath.c_str(), &object, 1) && written;
        objects.push_back(object);
    }
    for (const ContentFileObject& object : objects)
        DestroySingleObject(object.object);
    DestroyPersistentManager();
    return written;
}

} // namespace playertest
