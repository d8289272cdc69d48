#include "Runtime/Graphics/PerCameraIntermediateRenderers.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/Utilities/LazyStaticObject.h"

namespace
{
LazyStaticInstance<PerCameraIntermediateRendererMap> s_Registry(MemLabelIdentifier::Renderer, 0);

void DestroyList(IntermediateRenderers* list)
{
    KESTU_DELETE(list, MemLabelIdentifier::Renderer);
}
} // namespace

PerCameraIntermediateRendererMap::PerCameraIntermediateRendererMap() : m_Lists(MemLabelIdentifier::Renderer)
{
}

PerCameraIntermediateRendererMap::~PerCameraIntermediateRendererMap()
{
    for (auto& bucket : m_Lists)
        DestroyList(bucket.value);
}

PerCameraIntermediateRendererMap* GetPerCameraIntermediateRenderers()
{
    return s_Registry.Get();
}

IntermediateRenderers& PerCameraIntermediateRenderers::GetOrCreate(PerCameraIntermediateRendererMap& registry, int32_t cameraID)
{
    IntermediateRenderers*& list = registry.GetLists().FindOrInsert(cameraID);
    if (list == nullptr)
        list = KESTU_NEW(IntermediateRenderers, MemLabelIdentifier::Renderer);
    return *list;
}

IntermediateRenderers* PerCameraIntermediateRenderers::Find(const PerCameraIntermediateRendererMap& registry, int32_t cameraID)
{
    IntermediateRenderers* const* list = registry.GetLists().FindValue(cameraID);
    return list != nullptr ? *list : nullptr;
}

bool PerCameraIntermediateRenderers::Insert(PerCameraIntermediateRendererMap& registry, int32_t cameraID, IntermediateRenderers* list)
{
    if (list == nullptr)
        return false;
    return registry.GetLists().Insert(cameraID, list).second;
}

bool PerCameraIntermediateRenderers::Erase(PerCameraIntermediateRendererMap& registry, int32_t cameraID)
{
    return registry.GetLists().Erase(cameraID);
}

void PerCameraIntermediateRenderers::ClearFrom(PerCameraIntermediateRendererMap& registry, int32_t cameraID, size_t index)
{
    if (IntermediateRenderers* list = Find(registry, cameraID))
        list->Truncate(index);
}

void PerCameraIntermediateRenderers::ClearAll(PerCameraIntermediateRendererMap& registry)
{
    for (auto& bucket : registry.GetLists())
        bucket.value->Truncate(0);
}

void PerCameraIntermediateRenderers::Release(PerCameraIntermediateRendererMap& registry, int32_t cameraID)
{
    IntermediateRenderers* list = Find(registry, cameraID);
    if (list == nullptr)
        return;
    list->Truncate(0);
    Erase(registry, cameraID);
    DestroyList(list);
}
