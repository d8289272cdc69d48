#include "Runtime/GfxDevice/threaded/GfxClientRenderSurface.h"
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include "Runtime/Allocator/MemoryMacros.h"

static_assert(std::is_standard_layout_v<RenderSurfaceBase>, "the base fields are copied in two byte runs around the flags word");

RenderSurfaceBase* GetRealRenderSurface(RenderSurfaceBase* surface)
{
    if (GfxClientRenderSurface* record = AsGfxClientSurface(surface))
        return record->GetReal();
    return surface;
}

GfxClientRenderSurface* NewGfxClientSurface(MemLabelIdentifier label, bool colorSurface)
{
    void* memory = KESTU_MALLOC_ALIGNED(label, sizeof(GfxClientRenderSurface), alignof(GfxClientRenderSurface));
    if (memory == nullptr)
        return nullptr;
    std::memset(memory, 0, sizeof(GfxClientRenderSurface));
    GfxClientRenderSurface* record = new (memory) GfxClientRenderSurface();
    record->samples = 1;
    record->mipCount = 1;
    record->dimension = kTexDim2D;
    record->colorSurface = colorSurface;
    record->backBuffer = false;
    record->clientSurface = true;
    return record;
}

void DeleteGfxClientSurface(MemLabelIdentifier label, GfxClientRenderSurface* record)
{
    if (record == nullptr)
        return;
    record->~GfxClientRenderSurface();
    KESTU_FREE(label, record);
}

RenderSurfaceBase SnapshotRenderSurfaceBase(const RenderSurfaceBase& surface)
{
    constexpr size_t flagsAt = offsetof(RenderSurfaceBase, flags);
    constexpr size_t restAt = flagsAt + sizeof(uint32_t);
    RenderSurfaceBase copy;
    std::memcpy(static_cast<void*>(&copy), &surface, flagsAt);
    std::memcpy(reinterpret_cast<uint8_t*>(&copy) + restAt, reinterpret_cast<const uint8_t*>(&surface) + restAt, sizeof(RenderSurfaceBase) - restAt);
    copy.flags = LoadRenderSurfaceFlags(surface);
    return copy;
}

void CopyGfxClientSurfaceToReal(const GfxClientRenderSurface& record, RenderSurfaceBase& real)
{
    RenderSurfaceBase fields = SnapshotRenderSurfaceBase(record);
    fields.clientSurface = false;
    fields.resolveTarget = GetRealRenderSurface(fields.resolveTarget);
    real = fields;
}

void CopyIntoGfxClientSurface(GfxClientRenderSurface& record, const RenderSurfaceBase& source)
{
    RenderSurfaceBase fields = SnapshotRenderSurfaceBase(source);
    fields.clientSurface = true;
    static_cast<RenderSurfaceBase&>(record) = fields;
}

RenderSurfaceBase* TranslateGfxClientSurface(RenderSurfaceBase* surface)
{
    GfxClientRenderSurface* record = AsGfxClientSurface(surface);
    if (record == nullptr)
        return surface;
    RenderSurfaceBase* real = record->GetReal();
    if (real != nullptr)
        real->resolveTarget = GetRealRenderSurface(record->resolveTarget);
    return real;
}

RenderTargetSetup TranslateGfxClientTargets(GfxDevice& real, const RenderTargetSetup& setup)
{
    RenderTargetSetup translated = setup;
    const int32_t count = std::clamp(setup.colorCount, 0, RenderTargetSetup::kMaxColorAttachments);
    for (int32_t i = 0; i < count; ++i)
    {
        RenderSurfaceBase* color = TranslateGfxClientSurface(setup.color[i]);
        translated.color[i] = color != nullptr ? color : real.GetBackBufferColorSurface(0);
    }
    RenderSurfaceBase* depth = TranslateGfxClientSurface(setup.depth);
    translated.depth = depth != nullptr ? depth : real.GetBackBufferDepthSurface();
    return translated;
}
