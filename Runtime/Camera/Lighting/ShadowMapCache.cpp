#include "Runtime/Camera/Lighting/ShadowMapCache.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/RenderBufferManager.h"

namespace
{
void ReleaseShadowMap(RenderTexture* texture)
{
    if (texture != nullptr && RenderBufferManagerExists())
        GetRenderBufferManager().ReleaseTempBuffer(texture);
}
} // namespace

ShadowMapCache* ShadowMapCache::Create()
{
    return KESTU_NEW(ShadowMapCache, MemLabelIdentifier::Shadow);
}

void ShadowMapCache::Destroy(ShadowMapCache* cache)
{
    if (cache != nullptr)
        KESTU_DELETE(cache, MemLabelIdentifier::Shadow);
}

void ShadowMapCache::Clear(ShadowMapCache* cache)
{
    if (cache == nullptr)
        return;
    for (const auto& entry : cache->m_Entries)
        ReleaseShadowMap(entry.second.shadowMap);
    cache->m_Entries.clear();
}

const CachedShadowMap* ShadowMapCache::Find(const ShadowMapCache* cache, int32_t lightInstanceID)
{
    if (cache == nullptr)
        return nullptr;
    const auto found = cache->m_Entries.find(lightInstanceID);
    return found != cache->m_Entries.end() ? &found->second : nullptr;
}

bool ShadowMapCache::Insert(ShadowMapCache* cache, const CachedShadowMap& result, int32_t lightInstanceID)
{
    if (cache == nullptr)
    {
        ReleaseShadowMap(result.shadowMap);
        return false;
    }
    if (!cache->m_Entries.emplace(lightInstanceID, result).second)
    {
        ReleaseShadowMap(result.shadowMap);
        return false;
    }
    return true;
}
