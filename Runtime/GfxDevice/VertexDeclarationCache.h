// The per-device cache that builds each vertex layout's declaration once: an ordered map when one
// thread talks to the device, a lock-free double cache when the main thread and the render
// thread both ask.
#pragma once
#include <map>
#include "Runtime/GfxDevice/GfxDoubleCache.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"

class VertexDeclarationCache
{
public:
    // Threaded when the threading mode is 2 to 5: the main thread and the render thread both ask.
    explicit VertexDeclarationCache(bool threaded);
    virtual ~VertexDeclarationCache();

    virtual VertexDeclaration* CreateVertexDecl(const VertexChannelsInfo& key) = 0;
    virtual void DestroyVertexDecl(VertexDeclaration* declaration) = 0;

    // The declaration of the key, created on its first request.
    VertexDeclaration* GetVertexDecl(const VertexChannelsInfo& key);
    // Destroys every declaration (the back end's device destructor calls it).
    void Clear();

    bool IsThreaded() const { return m_Threaded; }
    const GfxDoubleCache<VertexChannelsInfo, VertexDeclaration>& GetDoubleCache() const { return m_DoubleCache; }

private:
    std::map<VertexChannelsInfo, VertexDeclaration*, VertexChannelsInfoLess> m_Map;
    bool m_Threaded;
    GfxDoubleCache<VertexChannelsInfo, VertexDeclaration> m_DoubleCache;
};

// Whether the threading mode makes caches threaded.
bool IsThreadedVertexDeclarationCacheMode(int32_t threadingMode);

// The declarations of the OpenGL ES and Metal devices (memory label GfxDevice) keep their key.
class VertexDeclarationGLES : public VertexDeclaration
{
public:
    explicit VertexDeclarationGLES(const VertexChannelsInfo& key) : VertexDeclaration(key), channels(key) {}
    VertexChannelsInfo channels;
};

class VertexDeclarationMetal : public VertexDeclaration
{
public:
    explicit VertexDeclarationMetal(const VertexChannelsInfo& key) : VertexDeclaration(key), channels(key) {}
    VertexChannelsInfo channels;
};

template<typename Declaration>
class VertexDeclarationCacheOf : public VertexDeclarationCache
{
public:
    using VertexDeclarationCache::VertexDeclarationCache;
    ~VertexDeclarationCacheOf() override { Clear(); }
    VertexDeclaration* CreateVertexDecl(const VertexChannelsInfo& key) override
    {
        return KESTU_NEW(Declaration, MemLabelIdentifier::GfxDevice, key);
    }
    void DestroyVertexDecl(VertexDeclaration* declaration) override
    {
        if (declaration != nullptr)
            KESTU_DELETE(declaration, MemLabelIdentifier::GfxDevice);
    }
};
using VertexDeclarationCacheGLES = VertexDeclarationCacheOf<VertexDeclarationGLES>;
using VertexDeclarationCacheMetal = VertexDeclarationCacheOf<VertexDeclarationMetal>;
