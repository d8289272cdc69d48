#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
RenderBufferManager* s_RenderBufferManager = nullptr;
}

void RenderBufferManager::Update(int32_t framesToKeep)
{
    // Nothing makes render textures, so the pool stays empty.
}

void RenderBufferManager::ReleaseAll()
{
    m_PooledCount = 0;
}

void CreateRenderBufferManager()
{
    if (s_RenderBufferManager == nullptr)
        s_RenderBufferManager = KESTU_NEW(RenderBufferManager, MemLabelIdentifier::Texture);
}

void DestroyRenderBufferManager()
{
    if (s_RenderBufferManager == nullptr)
        return;
    s_RenderBufferManager->ReleaseAll();
    KESTU_DELETE(s_RenderBufferManager, MemLabelIdentifier::Texture);
    s_RenderBufferManager = nullptr;
}

bool RenderBufferManagerExists()
{
    return s_RenderBufferManager != nullptr;
}

RenderBufferManager& GetRenderBufferManager()
{
    return *s_RenderBufferManager;
}
