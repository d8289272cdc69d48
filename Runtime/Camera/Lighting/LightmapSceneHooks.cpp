#include "Runtime/Camera/Lighting/LightmapSceneHooks.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/GIInterface.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Renderer/Renderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/LoadedObjectList.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/InitCleanup.h"

namespace
{
LightmapSceneRegistry* s_Registry = nullptr;

const char* LightmapsModeName(int32_t mode)
{
    return mode == 0 ? "Non-Directional" : "Directional";
}

template<class T>
T* FindFirstOf(Object* const* objects, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (objects[i] != nullptr && objects[i]->Is<T>())
            return static_cast<T*>(objects[i]);
    return nullptr;
}

template<class T>
T* Resolve(const HashMap<int32_t, int32_t>& map, int32_t sceneHandle)
{
    const int32_t* instanceID = map.FindValue(sceneHandle);
    Object* object = instanceID != nullptr ? InstanceIDMapFind(*instanceID) : nullptr;
    return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
}

void AppendSceneLighting(int32_t sceneHandle, LightmapSettings& current, LightmapSettings& loaded, const dynamic_array<Renderer*>& renderers)
{
    EnlightenSceneMapping& loadedMapping = loaded.GetEnlightenSceneMapping();
    const bool hasMapping = !loadedMapping.m_Systems.empty() || !loadedMapping.m_Probesets.empty();
    if (loaded.GetLightmaps().empty() && !hasMapping)
        return;
    if (loaded.GetLightmapsMode() != current.GetLightmapsMode())
        WarningStringMsg("The loaded level has a different lightmaps mode than the current one. Current: %s. Loaded: %s. Will use: %s.",
            LightmapsModeName(current.GetLightmapsMode()), LightmapsModeName(loaded.GetLightmapsMode()), LightmapsModeName(current.GetLightmapsMode()));
    EnlightenSceneMapping& currentMapping = current.GetEnlightenSceneMapping();
    ShiftLightmapIndices(renderers.data(), renderers.size(), MakeLightmapIndexShift(0, int32_t(current.GetLightmaps().size())),
        MakeLightmapIndexShift(0, int32_t(currentMapping.m_SystemAtlases.size())));
    current.AppendLightmaps(sceneHandle, loaded.GetLightmaps());
    if (hasMapping)
    {
        if (loadedMapping.m_SceneRanges.empty())
            loadedMapping.ResetSceneRanges(sceneHandle);
        currentMapping.AppendScene(sceneHandle, loadedMapping);
    }
}

void InitializeRegistry(void*)
{
    LightmapSceneRegistry::Initialize();
}

void CleanupRegistry(void*)
{
    LightmapSceneRegistry::Cleanup();
}

InitCleanupCallback s_LightmapSceneRegistryNode(&InitializeRegistry, &CleanupRegistry, 0);
} // namespace

LightmapSceneRegistry::LightmapSceneRegistry()
    : m_LightmapSettings(MemLabelIdentifier::HashMap)
    , m_RenderSettings(MemLabelIdentifier::HashMap)
{
}

void LightmapSceneRegistry::Initialize()
{
    if (s_Registry != nullptr)
        return;
    s_Registry = KESTU_NEW(LightmapSceneRegistry, MemLabelIdentifier::Resource);
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.afterSceneUnloaded.Register(&OnSceneUnloaded);
    callbacks.afterSceneLoaded.Register(&OnSceneLoaded);
    callbacks.activeSceneChanged.Register(&CopyLightmapSettingsToNewActiveScene);
    callbacks.runtimeStateCleanup.Register(&ResetSceneLightingRegistry);
}

void LightmapSceneRegistry::Cleanup()
{
    if (s_Registry == nullptr)
        return;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.afterSceneUnloaded.Unregister(&OnSceneUnloaded);
    callbacks.afterSceneLoaded.Unregister(&OnSceneLoaded);
    callbacks.activeSceneChanged.Unregister(&CopyLightmapSettingsToNewActiveScene);
    callbacks.runtimeStateCleanup.Unregister(&ResetSceneLightingRegistry);
    KESTU_DELETE(s_Registry, MemLabelIdentifier::Resource);
    s_Registry = nullptr;
}

LightmapSceneRegistry* LightmapSceneRegistry::Get()
{
    return s_Registry;
}

void LightmapSceneRegistry::Register(int32_t sceneHandle, LightmapSettings* lightmaps, RenderSettings* render)
{
    if (lightmaps != nullptr)
        m_LightmapSettings.FindOrInsert(sceneHandle) = lightmaps->GetInstanceID();
    if (render != nullptr)
        m_RenderSettings.FindOrInsert(sceneHandle) = render->GetInstanceID();
}

void LightmapSceneRegistry::Unregister(int32_t sceneHandle)
{
    m_LightmapSettings.Erase(sceneHandle);
    m_RenderSettings.Erase(sceneHandle);
}

void LightmapSceneRegistry::Clear()
{
    m_LightmapSettings.Clear();
    m_RenderSettings.Clear();
}

LightmapSettings* LightmapSceneRegistry::FindLightmapSettings(int32_t sceneHandle) const
{
    return Resolve<LightmapSettings>(m_LightmapSettings, sceneHandle);
}

RenderSettings* LightmapSceneRegistry::FindRenderSettings(int32_t sceneHandle) const
{
    return Resolve<RenderSettings>(m_RenderSettings, sceneHandle);
}

void ShiftLightmapIndices(Renderer* const* renderers, size_t count, uint64_t bakedShift, uint64_t realtimeShift)
{
    if (GetLightmapIndexShiftDelta(bakedShift) == 0 && GetLightmapIndexShiftDelta(realtimeShift) == 0)
        return;
    for (size_t i = 0; i < count; ++i)
    {
        BaseRendererData& data = renderers[i]->GetRendererData();
        data.lightmapIndex = ApplyLightmapIndexShift(data.lightmapIndex, bakedShift);
        data.dynamicLightmapIndex = ApplyLightmapIndexShift(data.dynamicLightmapIndex, realtimeShift);
    }
}

LightmapSettings* FindSceneLightmapSettings(Object* const* objects, size_t count)
{
    return FindFirstOf<LightmapSettings>(objects, count);
}

RenderSettings* FindSceneRenderSettings(Object* const* objects, size_t count)
{
    return FindFirstOf<RenderSettings>(objects, count);
}

void CollectLoadedRenderers(dynamic_array<Renderer*>& renderers)
{
    dynamic_array<Object*> candidates(MemLabelIdentifier::TempAlloc);
    Object::FindAllDerivedObjects(TypeOf<Renderer>(), candidates, false);
    renderers.reserve(renderers.size() + candidates.size());
    for (Object* object : candidates)
        if (!object->IsPersistent())
            renderers.push_back(static_cast<Renderer*>(object));
}

void OnSceneLoaded(int32_t sceneHandle, void* loadedObjects, int32_t mode)
{
    const LoadedObjectList* loaded = static_cast<const LoadedObjectList*>(loadedObjects);
    Object* const* objects = loaded != nullptr ? loaded->data() : nullptr;
    const size_t count = loaded != nullptr ? loaded->size() : 0;
    LightmapSettings* sceneLightmaps = FindSceneLightmapSettings(objects, count);
    if (LightmapSceneRegistry* registry = LightmapSceneRegistry::Get())
        registry->Register(sceneHandle, sceneLightmaps, FindSceneRenderSettings(objects, count));
    LightmapSettings* current = GetLightmapSettingsOrNull();
    if (mode == kSceneLoadSingle || mode == kSceneLoadFirstScene)
    {
        if (current != nullptr)
            current->ResetSceneRanges(sceneHandle);
    }
    else if (mode == kSceneLoadAdditive || mode == 5)
    {
        dynamic_array<Renderer*> renderers(MemLabelIdentifier::TempAlloc);
        for (size_t i = 0; i < count; ++i)
            if (objects[i] != nullptr && objects[i]->Is<Renderer>())
                renderers.push_back(static_cast<Renderer*>(objects[i]));
        if (current != nullptr && sceneLightmaps != nullptr && sceneLightmaps != current)
            AppendSceneLighting(sceneHandle, *current, *sceneLightmaps, renderers);
    }
    if (IEnlighten* gi = GetGIModule())
    {
        // The scene's own GI data, read before the mapping it is committed for is reconciled.
        basic_string folder;
        gi->GetGIDataFolder(sceneHandle, 0, folder);
        if (sceneLightmaps != nullptr && !folder.empty())
            gi->LoadGIData(sceneHandle, folder.c_str(), sceneLightmaps->GetEnlightenSceneMapping());
        else
            gi->LoadGIData(sceneHandle, "", EnlightenSceneMapping());
        gi->OnSceneLoaded(sceneHandle);
    }
}

void OnSceneUnloaded(int32_t sceneHandle)
{
    if (LightmapSceneRegistry* registry = LightmapSceneRegistry::Get())
        registry->Unregister(sceneHandle);
    LightmapSettings* current = GetLightmapSettingsOrNull();
    if (current == nullptr)
        return;
    EnlightenSceneMapping& mapping = current->GetEnlightenSceneMapping();
    uint64_t realtimeShift = kNoLightmapIndexShift;
    const int32_t range = EnlightenSceneMapping::FindSceneRange(mapping.m_SceneRanges, sceneHandle);
    if (range >= 0)
    {
        realtimeShift = mapping.RemoveScene(range);
        if (IEnlighten* gi = GetGIModule())
            gi->UpdateFromSceneMapping(sceneHandle, "", mapping);
    }
    const uint64_t bakedShift = current->RemoveSceneLightmaps(sceneHandle);
    dynamic_array<Renderer*> renderers(MemLabelIdentifier::TempAlloc);
    CollectLoadedRenderers(renderers);
    ShiftLightmapIndices(renderers.data(), renderers.size(), bakedShift, realtimeShift);
}

void CopyLightmapSettingsToNewActiveScene(Scene* previous, Scene* active)
{
    if (previous == nullptr || active == nullptr)
        return;
    Object* from = previous->GetLevelManager(kLightmapSettings);
    Object* to = active->GetLevelManager(kLightmapSettings);
    if (from != nullptr && to != nullptr && from->Is<LightmapSettings>() && to->Is<LightmapSettings>())
        static_cast<LightmapSettings*>(to)->CopyFrom(*static_cast<LightmapSettings*>(from));
}

void ResetSceneLightingRegistry()
{
    if (LightmapSceneRegistry* registry = LightmapSceneRegistry::Get())
        registry->Clear();
}
