// A player data folder for tests and benchmarks: the build's classes with loadable stand-ins for
// the global managers this build registers without code, and the files written by the content
// builder.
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
// GraphicsSettings (30) and QualitySettings (47) have no code in this build: a stand-in below
// each makes objects of that class.
template<int32_t BaseClassID>
class ManagerStandIn : public GlobalGameManager
{
public:
    typedef GlobalGameManager Super;
    static TypeRecord s_TypeRecord;
    const TypeRecord* GetType() const override { return &s_TypeRecord; }
    ManagerStandIn(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
};
template<int32_t BaseClassID>
TypeRecord ManagerStandIn<BaseClassID>::s_TypeRecord;

template<int32_t BaseClassID>
void RegisterManagerStandIn(const char* name)
{
    TypeRegistrationDesc desc;
    desc.init.base = FindTypeByClassID(BaseClassID);
    desc.init.factory = &ProduceClassInstance<ManagerStandIn<BaseClassID>>;
    desc.init.className = name;
    desc.init.classNamespace = "";
    desc.init.module = "Core";
    desc.init.classID = 1000000 + BaseClassID;
    desc.init.size = int32_t(sizeof(ManagerStandIn<BaseClassID>));
    desc.type = &ManagerStandIn<BaseClassID>::s_TypeRecord;
    RegisterTypeInGlobalRegistry(desc);
}

inline void RegisterPlayerTestClasses()
{
    RegisterAllClasses();
    RegisterManagerStandIn<30>("GraphicsSettingsStandIn");
    RegisterManagerStandIn<47>("QualitySettingsStandIn");
    GetTypeRegistry().InitializeAllTypes();
}

// The classes a player data folder of the tests is written with: the build's own, with the
// stand-ins for the settings managers that this build does not register.
inline ContentBuildSettings PlayerTestContent(const std::string& folder, ContentPreset preset = kContentPresetMinimal)
{
    RegisterPlayerTestClasses();
    ContentBuildSettings settings;
    settings.outputFolder = folder;
    settings.preset = preset;
    const TypeRecord* graphics = FindTypeByClassID(30);
    if (graphics == nullptr || graphics->factory == nullptr)
        settings.slotTypes[kGraphicsSettings] = &ManagerStandIn<30>::s_TypeRecord;
    const TypeRecord* quality = FindTypeByClassID(47);
    if (quality == nullptr || quality->factory == nullptr)
        settings.slotTypes[kQualitySettings] = &ManagerStandIn<47>::s_TypeRecord;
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
