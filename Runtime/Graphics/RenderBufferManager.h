// The pools of short-lived GPU resources: temporary render textures looked up by their whole
// descriptor, and device buffers looked up by size, usage and stride. A returned resource waits
// in the ring of its key, ordered by release, and is reused by the next request with that key;
// the sweeps destroy resources that stayed idle for longer than a given number of sweeps. Main
// thread only.
#pragma once
#include <cstdint>
#include "Runtime/Containers/HashMap.h"
#include "Runtime/GfxDevice/GfxBufferPool.h"
#include "Runtime/Graphics/RenderTexture.h"

class PoolAllocator;

class RenderBufferManager
{
public:
    // What the player's per-frame maintenance keeps: temporaries used within this many sweeps.
    static constexpr uint32_t kFramesToKeepEachFrame = 15;

    // Request flags of GetTempBuffer.
    enum RequestFlags : uint32_t
    {
        kRequestCube = 0x1,
        kRequestNoCreate = 0x2,           // descriptor flag 0x20: the surfaces are made at first use
        kRequestDepthOption = 0x4,        // descriptor flag 0x40
        kRequestRandomWrite = 0x10,
        kRequest2DArray = 0x20,
        kRequestDynamicallyScalable = 0x40,
        kRequestBindMS = 0x80,
        kRequestMipMap = 0x100,
        kRequestNoAutoGenerateMips = 0x200,
    };

    struct TextureEntry
    {
        TextureEntry* next;
        TextureEntry* previous;
        uint32_t lastRelease;
        int32_t instanceID;
    };

    RenderBufferManager();
    ~RenderBufferManager();
    RenderBufferManager(const RenderBufferManager&) = delete;
    RenderBufferManager& operator=(const RenderBufferManager&) = delete;

    // readWrite 1 is linear; anything else asks for sRGB reads and writes.
    RenderTexture* GetTempBuffer(int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat, int32_t readWrite, uint32_t requestFlags,
        int32_t antiAliasing, uint32_t memoryless = 0);
    RenderTexture* GetTempBufferFromSettings(int32_t width, int32_t height, int32_t volumeDepth, int32_t depthFormat, int32_t colorFormat,
        int32_t readWrite, uint32_t requestFlags, int32_t antiAliasing, uint32_t memoryless);
    // The descriptor is adjusted in place (sRGB, the current camera's size for sizes below 1, the
    // device's limits) and is the key. Null, silently, for a cube that is not square or not a
    // power of two, anti-aliasing below 1, or a size-less request without a current camera.
    RenderTexture* GetTempBufferDesc(RenderTextureDesc& desc);
    // Returns a temporary to its ring; it keeps its surfaces and contents. Null is ignored; a
    // texture not from the pool logs an error and changes nothing.
    void ReleaseTempBuffer(RenderTexture* texture);
    // One sweep of the textures and one of the buffers: idle ones older than maxAge sweeps go.
    void Update(uint32_t maxAge);
    // Destroys every temporary, idle or handed out, and every idle buffer.
    void Cleanup();
    // A pooled texture destroyed by other code leaves the pool.
    void ForgetTexture(RenderTexture& texture);

    // The device buffer pool (one per process); swept and cleaned up with the textures.
    GfxBufferPool& GetBufferPool() { return GetGfxBufferPool(); }
    // Written by the cameras before they render: 0 no stereo, 1 stereo, 2 single-pass stereo.
    void SetStereoTargetMode(int32_t mode) { m_StereoTargetMode = mode; }
    int32_t GetStereoTargetMode() const { return m_StereoTargetMode; }
    uint32_t GetCreatedCount() const { return m_CreatedCount; }
    // Pool textures handed back through ReleaseTempBuffer.
    uint32_t GetReleasedCount() const { return m_ReleasedCount; }
    uint32_t GetTextureUpdateCounter() const { return m_UpdateCounter; }
    size_t GetIdleTextureCount() const;
    size_t GetInUseTextureCount() const;

    // The size of the current camera's pixel rectangle, rounded; false when no camera is
    // current. The camera module installs it (null for none).
    typedef bool (*CurrentCameraPixelSizeFunction)(int32_t& width, int32_t& height);
    static void SetCurrentCameraPixelSizeFunction(CurrentCameraPixelSizeFunction function);

private:
    static void LinkAfter(TextureEntry* position, TextureEntry* entry);
    static void Unlink(TextureEntry* entry);
    void DestroyEntry(TextureEntry* entry);
    // The head of the key's ring, taken out of it (the node goes with the last entry).
    TextureEntry* TakeIdle(const RenderTextureDesc& key);

    PoolAllocator* m_TextureEntries;
    HashMap<RenderTextureDesc, TextureEntry*, RenderTextureDescHash> m_Textures;
    // Sentinel of the in-use list.
    TextureEntry m_InUse;
    int32_t m_StereoTargetMode = 0;
    uint32_t m_CreatedCount = 0;
    uint32_t m_ReleasedCount = 0;
    uint32_t m_UpdateCounter = 0;
};

// The process-wide manager (memory label Texture), made at engine start and destroyed at its
// clean-up; Get is only valid while it exists. A finished scene integration sweeps with age 0.
void CreateRenderBufferManager();
void DestroyRenderBufferManager();
bool RenderBufferManagerExists();
RenderBufferManager& GetRenderBufferManager();
