// What the download, upload and certificate handlers share: the counted release, and the
// weak handle to a managed wrapper with the hooks around its replacement.
#pragma once
#include <atomic>
#include <cstdint>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Scripting/ScriptingGCHandle.h"

// Drops one reference; at zero the handler is destroyed and freed (label WebRequest).
template<class Handler>
void ReleaseWebRequestHandler(std::atomic<int32_t>& count, Handler* handler)
{
    if (count.fetch_sub(1, std::memory_order_acq_rel) == 1)
        KESTU_DELETE(handler, MemLabelIdentifier::WebRequest);
}

// Releases the current weak handle (after the before-replaced hook) and, for a wrapper, takes a
// weak handle to it (then the attached hook).
template<class Handler>
void AttachManagedWrapper(Handler& handler, ScriptingGCHandle& handle, ScriptingObjectPtr wrapper)
{
    if (handle.HasTarget())
    {
        handler.OnBeforeManagedWrapperReplaced();
        handle.Release();
    }
    if (wrapper != nullptr)
    {
        handle.AcquireWeak(wrapper);
        handler.OnManagedWrapperAttached();
    }
}
