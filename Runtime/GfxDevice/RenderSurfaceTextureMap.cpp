#include "Runtime/GfxDevice/RenderSurfaceTextureMap.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Containers/HashMap.h"

namespace
{
typedef HashMap<const RenderSurfaceBase*, RenderTexture*> RenderSurfaceOwnerMap;
RenderSurfaceOwnerMap* s_RenderSurfaceOwners = nullptr;
}

namespace RenderSurfaceTextureMap
{
void Create()
{
    if (s_RenderSurfaceOwners == nullptr)
        s_RenderSurfaceOwners = KESTU_NEW(RenderSurfaceOwnerMap, MemLabelIdentifier::GfxDevice, MemLabelIdentifier::GfxDevice);
}

void Destroy()
{
    if (s_RenderSurfaceOwners != nullptr)
        KESTU_DELETE(s_RenderSurfaceOwners, MemLabelIdentifier::GfxDevice);
    s_RenderSurfaceOwners = nullptr;
}

bool Exists()
{
    return s_RenderSurfaceOwners != nullptr;
}

void Insert(const RenderSurfaceBase* surface, RenderTexture* texture)
{
    if (s_RenderSurfaceOwners != nullptr && surface != nullptr)
        (*s_RenderSurfaceOwners)[surface] = texture;
}

void Remove(const RenderSurfaceBase* surface)
{
    if (s_RenderSurfaceOwners != nullptr)
        s_RenderSurfaceOwners->Erase(surface);
}

RenderTexture* Find(const RenderSurfaceBase* surface)
{
    if (s_RenderSurfaceOwners == nullptr)
        return nullptr;
    const auto found = s_RenderSurfaceOwners->Find(surface);
    return found != s_RenderSurfaceOwners->end() ? found->value : nullptr;
}
}
