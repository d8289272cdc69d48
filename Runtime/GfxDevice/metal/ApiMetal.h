// The Metal calls of the engine's Metal device, on the platform's objects as opaque handles
// (the platform layer implements them). Main thread or the device's owning thread.
#pragma once
#include <cstdint>

struct ApiMetal
{
    // retain / release of any platform object (null does nothing).
    static void Retain(void* object);
    static void Release(void* object);
    // classNamed: on a framework bundle; null when the bundle or the class is missing.
    static void* ClassNamed(void* bundle, const char* name);
    // A new command buffer of the queue, owned by the caller; null without a queue.
    static void* NewCommandBuffer(void* commandQueue);
    static void CommitCommandBuffer(void* commandBuffer);
    // Returns once the committed buffer has completed.
    static void WaitUntilCompleted(void* commandBuffer);
    static bool DeviceSupportsSampleCount(void* device, int32_t count);
    static bool DeviceSupportsMemorylessRenderTargets(void* device);

    struct TextureInfo
    {
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t pixelFormat = 0;
        uint32_t storageMode = 0;
        uint32_t sampleCount = 0;
    };
    // False for a null texture.
    static bool GetTextureInfo(void* texture, TextureInfo& info);
    // Clears every pixel (colour RGBA 0..1, depth, stencil by the texture's format).
    static void ClearColor(void* texture, const float color[4]);
    static void ClearDepth(void* texture, float depth);
    static void ClearStencil(void* texture, int32_t stencil);
    // Copies the source onto the destination, scaled; false when the formats differ.
    static bool CopyTexture(void* destination, void* source);
};
