// The Metal calls of the engine's Metal device, on the platform's objects as opaque handles: the
// only way from the device to Metal (the platform layer implements them, one thin call each).
// "Owned" results carry a reference the caller releases; the others are borrowed. Every call
// takes a null handle and then does nothing and answers zero. The device's owning thread, except
// where a call says otherwise.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

struct ApiMetal
{
    // Objects: retain / release of any platform object, and a new object of a class the Metal
    // bundle handed out (owned).
    static void Retain(void* object);
    static void Release(void* object);
    static void* NewObjectOfClass(void* objectClass);
    // classNamed: on a framework bundle; null when the bundle or the class is missing.
    static void* ClassNamed(void* bundle, const char* name);

    // Pushes an autorelease pool for its scope; objects autoreleased meanwhile go when it ends.
    class AutoreleasePoolScope
    {
    public:
        AutoreleasePoolScope();
        ~AutoreleasePoolScope();
        AutoreleasePoolScope(const AutoreleasePoolScope&) = delete;
        AutoreleasePoolScope& operator=(const AutoreleasePoolScope&) = delete;

    private:
        alignas(8) unsigned char m_Storage[32];
    };

    // The device: its name (valid while the device lives), feature sets (MTLFeatureSet values),
    // sample counts and memoryless targets; whether a Metal protocol declares a selector.
    static const char* DeviceName(void* device);
    static bool DeviceSupportsFeatureSet(void* device, uint32_t featureSet);
    static bool DeviceSupportsSampleCount(void* device, int32_t count);
    static bool DeviceSupportsMemorylessRenderTargets(void* device);
    static bool ProtocolDeclaresSelector(const char* protocol, const char* selector);

    // Command buffers. A new one of the queue (owned); enqueue, commit, the two waits, and a
    // completed handler, which runs on a Metal thread once the buffer completed (added before
    // the commit). The waits may be called from any thread.
    static void* NewCommandBuffer(void* commandQueue);
    static void EnqueueCommandBuffer(void* commandBuffer);
    static void CommitCommandBuffer(void* commandBuffer);
    static void WaitUntilScheduled(void* commandBuffer);
    static void WaitUntilCompleted(void* commandBuffer);
    static void AddCompletedHandler(void* commandBuffer, std::function<void()> handler);

    // Encoders on a command buffer (owned; null when the buffer refuses one), and their end.
    static void* NewRenderCommandEncoder(void* commandBuffer, void* passDescriptor);
    static void* NewComputeCommandEncoder(void* commandBuffer);
    static void* NewBlitCommandEncoder(void* commandBuffer);
    static void EndEncoding(void* encoder);
    // The store action of a pass attachment left unknown, set on its render encoder.
    static void SetColorStoreAction(void* renderEncoder, uint32_t storeAction, int32_t index);
    static void SetDepthStoreAction(void* renderEncoder, uint32_t storeAction);
    static void SetStencilStoreAction(void* renderEncoder, uint32_t storeAction);

    // An attachment of a render pass descriptor (MTLRenderPassDescriptor made with
    // NewObjectOfClass): colour attachments 0 to 7, then kDepthAttachment and kStencilAttachment.
    // Textures are borrowed; the descriptor keeps those set on it.
    static constexpr int32_t kDepthAttachment = 8;
    static constexpr int32_t kStencilAttachment = 9;
    struct PassAttachment
    {
        void* texture = nullptr;
        void* resolveTexture = nullptr;
        uint32_t level = 0;
        uint32_t slice = 0;
        uint32_t depthPlane = 0;
        uint32_t loadAction = 0;
        uint32_t storeAction = 0;
        // Colour (RGBA), depth (clearColor[0]) or stencil (clearColor[0]) clear value.
        double clearColor[4] = {0, 0, 0, 1};
    };
    // False for an attachment index out of range.
    static bool GetPassAttachment(void* passDescriptor, int32_t index, PassAttachment& attachment);
    static bool SetPassAttachment(void* passDescriptor, int32_t index, const PassAttachment& attachment);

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
