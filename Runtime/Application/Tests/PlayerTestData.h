// A player data folder for tests and benchmarks: the build's classes and the files written by
// the content builder.
#pragma once
#include <string>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Tools/ContentBuild/ContentBuilder.h"

namespace playertest
{
inline void RegisterPlayerTestClasses()
{
    RegisterAllClasses();
    GetTypeRegistry().InitializeAllTypes();
}

// The settings a player data folder of the tests is written with: the build's own classes.
inline ContentBuildSettings PlayerTestContent(const std::string& folder, ContentPreset preset = kContentPresetMinimal)
{
    RegisterPlayerTestClasses();
    ContentBuildSettings settings;
    settings.outputFolder = folder;
    settings.preset = preset;
    return settings;
}

// "globalgamemanagers" in folder with the first managerCount early managers (all six by
// default), and, when assets is set, "globalgamemanagers.assets" with its PreloadData; no scene.
// False when an object could not be made or a file not written.
inline bool WritePlayerData(const std::string& folder, int managerCount = 6, bool assets = true)
{
    static const int32_t kSlots[] = {kPlayerSettings, kInputManager, kBuildSettings, kGraphicsSettings, kQualitySettings, kRuntimeInitializeOnLoadManager};
    ContentBuildSettings settings = PlayerTestContent(folder);
    settings.managerSlots = 0;
    for (int i = 0; i < managerCount; ++i)
        settings.managerSlots |= 1u << kSlots[i];
    settings.managerAssets = assets;
    settings.scene = false;
    return BuildPlayerContent(settings);
}

} // namespace playertest
