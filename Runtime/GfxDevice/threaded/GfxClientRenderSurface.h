// The threaded client's render surface record: what AllocRenderSurface and
// CreateProxyRenderSurface hand out on a client. The main thread keeps the descriptive fields;
// the record points to the real device's surface, which the render thread allocates later and
// into which it copies the fields when it creates or registers it.
//
// The render thread writes only the real-surface pointer (release) and kDisplaySurface in the
// flags word (atomic or); the main thread reads both atomically. Everything else is main-thread
// data.
#pragma once
#include <atomic>
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/GfxDevice/GfxDevice.h"

struct alignas(16) GfxClientRenderSurface : RenderSurfaceBase
{
    std::atomic<RenderSurfaceBase*> realSurface{nullptr};
    // Copied with the base fields when records are aliased; a proxy's assigned value.
    uint32_t value = 0;
    // Usage while statistics are gathered: 0 untouched, 1 cleared, 2 drawn into, 3 left after use.
    uint32_t usage = 0;

    enum Usage : uint32_t
    {
        kUsageUntouched = 0,
        kUsageCleared = 1,
        kUsageDrawn = 2,
        kUsageLeft = 3,
    };

    RenderSurfaceBase* GetReal() const { return realSurface.load(std::memory_order_acquire); }
};

// The record behind a surface, or null for a surface that is no client record.
inline GfxClientRenderSurface* AsGfxClientSurface(RenderSurfaceBase* surface)
{
    return surface != nullptr && surface->clientSurface ? static_cast<GfxClientRenderSurface*>(surface) : nullptr;
}

// A record with the allocation defaults: sample count 1, mip count 1, two-dimensional, the
// client flag set.
GfxClientRenderSurface* NewGfxClientSurface(MemLabelIdentifier label, bool colorSurface);
void DeleteGfxClientSurface(MemLabelIdentifier label, GfxClientRenderSurface* record);

// The base fields of a surface, read without racing the render thread's flag update.
RenderSurfaceBase SnapshotRenderSurfaceBase(const RenderSurfaceBase& surface);

// Creation and texture registration: the record's base fields into its real surface, the client
// flag cleared there and the linked surface replaced by its real one.
void CopyGfxClientSurfaceToReal(const GfxClientRenderSurface& record, RenderSurfaceBase& real);

// Aliasing and proxy assignment: another surface's base fields into the record; the record
// stays a client record and keeps its real-surface pointer.
void CopyIntoGfxClientSurface(GfxClientRenderSurface& record, const RenderSurfaceBase& source);

// What the real device binds for a record: the real surface, after its linked surface was set
// to the real one of the record's link; null when the record has none.
RenderSurfaceBase* TranslateGfxClientSurface(RenderSurfaceBase* surface);

// The real device's surfaces for a setup: records by their real surfaces, a missing one by the
// real device's back buffer.
RenderTargetSetup TranslateGfxClientTargets(GfxDevice& real, const RenderTargetSetup& setup);

// The payload of the two platform creation commands: the format, then the record.
struct GfxCreateSurfacePayload
{
    uint32_t flags;
    uint32_t padding;
    RenderSurfaceBase* record;
};
static_assert(sizeof(GfxCreateSurfacePayload) == 16, "the creation payload is 16 bytes");

// The worker side of the surface, render-target and render-pass commands: reads and runs one;
// false when the id is not one of them.
class GfxDeviceWorker;
class ThreadedStreamBuffer;
bool RunGfxSurfaceCommand(GfxDeviceWorker& worker, GfxDevice& real, int32_t id, ThreadedStreamBuffer& stream);

// An argument on its way to the real device: surfaces become the real device's, the rest passes.
template<typename T>
T&& GfxClientRealArgument(T&& value)
{
    return static_cast<T&&>(value);
}
inline RenderSurfaceBase* GfxClientRealArgument(RenderSurfaceBase* surface)
{
    return GetRealRenderSurface(surface);
}
// By value, so that it wins over the pass-through for every kind of handle argument.
inline RenderSurfaceHandle GfxClientRealArgument(RenderSurfaceHandle surface)
{
    RenderSurfaceHandle handle;
    handle.object = GetRealRenderSurface(surface.object);
    return handle;
}
