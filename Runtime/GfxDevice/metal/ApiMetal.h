// The Metal calls of the engine's Metal device, on the platform's objects as opaque handles: the
// only way from the device to Metal (the platform layer implements them, one thin call each).
// "Owned" results carry a reference the caller releases; the others are borrowed. Every call
// takes a null handle and then does nothing and answers zero. The device's owning thread, except
// where a call says otherwise.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include "Runtime/GfxDevice/metal/ApiMetalEnums.h"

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
    // setViewport: (depth range 0 to 1) and setScissorRect: of a render encoder, in pixels.
    static void SetViewport(void* renderEncoder, int32_t x, int32_t y, int32_t width, int32_t height);
    static void SetScissorRect(void* renderEncoder, uint32_t x, uint32_t y, uint32_t width, uint32_t height);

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
        // MTLTextureType, depth, levels, array length and MTLTextureUsage.
        uint32_t textureType = 0;
        uint32_t depth = 0;
        uint32_t mipCount = 0;
        uint32_t arrayLength = 0;
        uint32_t usage = 0;
        // Made for rendering only: its pixels cannot be read.
        bool framebufferOnly = false;
    };
    // False for a null texture.
    static bool GetTextureInfo(void* texture, TextureInfo& info);
    // Clears every pixel (colour RGBA 0..1, depth, stencil by the texture's format).
    static void ClearColor(void* texture, const float color[4]);
    static void ClearDepth(void* texture, float depth);
    static void ClearStencil(void* texture, int32_t stencil);
    // Copies the source onto the destination, scaled; false when the formats differ.
    static bool CopyTexture(void* destination, void* source);
    struct Region;
    // The same into a rectangle of the destination (from its top-left corner).
    static bool CopyTextureIntoRect(void* destination, void* source, const Region& rect);

    // Labels of buffers, textures, heaps and encoders (null: none).
    static void SetLabel(void* object, const char* label);
    // A texture's label while it lives; null for none (or an empty one).
    static const char* GetTextureLabel(void* texture);

    // Scratch memory and buffers. Resource options: CPU cache mode in bits 0-3 (1 write-combined),
    // storage mode (MTLStorageMode) in bits 4-7.
    static constexpr uint64_t kResourceWriteCombined = 1;
    static constexpr uint64_t kResourceStoragePrivate = uint64_t(mtl::MTLStorageModePrivate) << mtl::MTLResourceStorageModeShift;
    // A new buffer of the device (owned); null when Metal makes none.
    static void* NewBuffer(void* device, uint64_t length, uint64_t options);
    // Null for private storage.
    static void* BufferContents(void* buffer);
    static uint64_t BufferLength(void* buffer);
    static uint32_t BufferStorageMode(void* buffer);
    // Heaps: a heap descriptor (from the descriptor class) given its size and storage mode, the
    // size a buffer of the length takes in a heap, a heap (owned), a buffer of the heap (owned,
    // null when it does not fit), whether a buffer was made by a heap, making a heap buffer's
    // memory reusable, the heap's purgeable state (MTLPurgeableState), and a fence (owned).
    static void SetHeapDescriptor(void* heapDescriptor, uint64_t size, uint32_t storageMode);
    static uint64_t HeapBufferSize(void* device, uint64_t length, uint64_t options);
    static void* NewHeap(void* device, void* heapDescriptor);
    static void* NewHeapBuffer(void* heap, uint64_t length, uint64_t options);
    static bool IsHeapBuffer(void* buffer);
    static void MakeAliasable(void* buffer);
    static void SetHeapPurgeableState(void* heap, uint32_t state);
    static void* NewFence(void* device);
    // MTLCommandBufferStatus (0 not enqueued, 1 enqueued, 2 committed, 3 scheduled, 4 completed).
    static uint32_t CommandBufferStatus(void* commandBuffer);

    // Textures. A texture descriptor (from the descriptor class) is filled from a description
    // and a texture made from it (owned, null when Metal refuses it).
    struct TextureDescription
    {
        uint32_t textureType = mtl::MTLTextureType2D;
        uint32_t pixelFormat = mtl::MTLPixelFormatInvalid;
        uint32_t width = 1;
        uint32_t height = 1;
        uint32_t depth = 1;
        uint32_t mipCount = 1;
        uint32_t arrayLength = 1;
        uint32_t sampleCount = 1;
        uint64_t usage = mtl::MTLTextureUsageShaderRead;
        uint64_t resourceOptions = 0;
    };
    static void SetTextureDescriptor(void* textureDescriptor, const TextureDescription& description);
    static void* NewTexture(void* device, void* textureDescriptor);
    // texture2DDescriptorWithPixelFormat:width:height:mipmapped: and newTextureWithDescriptor:.
    static void* New2DTexture(void* device, uint32_t pixelFormat, uint32_t width, uint32_t height, bool mipmapped);
    struct Region
    {
        uint32_t x = 0, y = 0, z = 0;
        uint32_t width = 0, height = 0, depth = 1;
    };
    // replaceRegion:mipmapLevel:slice:withBytes:bytesPerRow:bytesPerImage:.
    static void ReplaceRegion(void* texture, const Region& region, uint32_t level, uint32_t slice, const void* bytes, uint32_t bytesPerRow, uint32_t bytesPerImage);
    // Reading back: getBytes:bytesPerRow:bytesPerImage:fromRegion:mipmapLevel:slice:, and the
    // blit of a texture region into a buffer (rows bytesPerRow, images bytesPerImage apart).
    static void GetBytes(void* texture, void* bytes, uint32_t bytesPerRow, uint32_t bytesPerImage, const Region& region, uint32_t level, uint32_t slice);
    static void BlitCopyTextureToBuffer(void* blitEncoder, void* source, uint32_t sourceSlice, uint32_t sourceLevel, const Region& sourceRegion, void* destination,
                                        uint64_t destinationOffset, uint32_t bytesPerRow, uint32_t bytesPerImage);
    // GPUStartTime and GPUEndTime of a command buffer, in seconds (any thread; zeroes for null).
    static void GetCommandBufferGpuTimes(void* commandBuffer, double& start, double& end);
    // A view in another pixel format (owned): of everything, or of levels and slices.
    static void* NewTextureView(void* texture, uint32_t pixelFormat);
    static void* NewTextureView(void* texture, uint32_t pixelFormat, uint32_t textureType, uint32_t firstLevel, uint32_t levels, uint32_t firstSlice, uint32_t slices);

    // Vertex descriptors (from the descriptor class): an attribute's MTLVertexFormat, offset and
    // buffer index, a buffer layout's stride, MTLVertexStepFunction and step rate, by slot
    // (0 to 30; others are refused).
    struct VertexAttribute
    {
        uint32_t format = 0;
        uint32_t offset = 0;
        uint32_t bufferIndex = 0;
    };
    struct VertexLayout
    {
        uint32_t stride = 0;
        uint32_t stepFunction = 1;
        uint32_t stepRate = 1;
    };
    static bool SetVertexAttribute(void* vertexDescriptor, uint32_t index, const VertexAttribute& attribute);
    static bool SetVertexLayout(void* vertexDescriptor, uint32_t index, const VertexLayout& layout);
    static bool GetVertexAttribute(void* vertexDescriptor, uint32_t index, VertexAttribute& attribute);
    static bool GetVertexLayout(void* vertexDescriptor, uint32_t index, VertexLayout& layout);

    // Samplers: a sampler descriptor (from the descriptor class) filled with filters (MTLSampler-
    // MinMagFilter, MTLSamplerMipFilter), maximum anisotropy (0 leaves the default), address
    // modes and label, and a sampler state made from it (owned).
    struct SamplerDescription
    {
        uint32_t minFilter = 0;
        uint32_t magFilter = 0;
        uint32_t mipFilter = 0;
        uint32_t maxAnisotropy = 0;
        uint32_t addressS = 0;
        uint32_t addressT = 0;
        uint32_t addressR = 0;
        const char* label = nullptr;
    };
    static void SetSamplerDescriptor(void* samplerDescriptor, const SamplerDescription& description);
    static void* NewSamplerState(void* device, void* samplerDescriptor);

    // Blit encoder work: copies between buffers and between texture regions, mipmaps from the
    // first level.
    static void BlitCopyBuffer(void* blitEncoder, void* source, uint64_t sourceOffset, void* destination, uint64_t destinationOffset, uint64_t size);
    static void BlitCopyTexture(void* blitEncoder, void* source, uint32_t sourceSlice, uint32_t sourceLevel, const Region& sourceRegion, void* destination,
                                uint32_t destinationSlice, uint32_t destinationLevel, uint32_t destinationX, uint32_t destinationY, uint32_t destinationZ);
    static void BlitGenerateMipmaps(void* blitEncoder, void* texture);

    // Texture and sampler bindings of an encoder: kind 0 a compute encoder, 1 the vertex and 2
    // the fragment stage of a render encoder. One slot, or count slots from first.
    static void SetEncoderTexture(void* encoder, int32_t kind, void* texture, uint32_t index);
    static void SetEncoderTextures(void* encoder, int32_t kind, void* const* textures, uint32_t first, uint32_t count);
    static void SetEncoderSamplerState(void* encoder, int32_t kind, void* sampler, uint32_t index);
    static void SetEncoderSamplerStates(void* encoder, int32_t kind, void* const* samplers, uint32_t first, uint32_t count);

    // A buffer binding of an encoder (kinds as for textures).
    static void SetEncoderBuffer(void* encoder, int32_t kind, void* buffer, uint64_t offset, uint32_t index);
    // A new offset for the buffer bound at the index (setVertexBufferOffset:atIndex: and the
    // fragment and compute forms), and a run of buffers with their offsets.
    static void SetEncoderBufferOffset(void* encoder, int32_t kind, uint64_t offset, uint32_t index);
    static void SetEncoderBuffers(void* encoder, int32_t kind, void* const* buffers, const uint64_t* offsets, uint32_t first, uint32_t count);

    // Depth-stencil states: a depth-stencil descriptor (with a stencil descriptor per face, from
    // the stencil descriptor class; a face without stencil is none) and the state made from it
    // (owned). Compare functions and stencil operations are Metal's codes.
    struct StencilFaceDescription
    {
        bool enabled = false;
        uint32_t compare = 7;
        uint32_t failOperation = 0;
        uint32_t depthFailOperation = 0;
        uint32_t passOperation = 0;
        uint32_t readMask = 0xFF;
        uint32_t writeMask = 0xFF;
    };
    struct DepthStencilDescription
    {
        uint32_t depthCompare = 7;
        bool depthWrite = false;
        StencilFaceDescription front;
        StencilFaceDescription back;
        const char* label = nullptr;
    };
    static void SetDepthStencilDescriptor(void* depthStencilDescriptor, void* stencilDescriptorClass, const DepthStencilDescription& description);
    static void* NewDepthStencilState(void* device, void* depthStencilDescriptor);

    // A render encoder's per-draw state (Metal's codes).
    static void SetRenderPipelineState(void* renderEncoder, void* pipelineState);
    static void SetDepthStencilState(void* renderEncoder, void* depthStencilState);
    static void SetStencilReferenceValue(void* renderEncoder, uint32_t value);
    static void SetCullMode(void* renderEncoder, uint32_t cullMode);
    static void SetFrontFacingWinding(void* renderEncoder, uint32_t winding);
    static void SetDepthBias(void* renderEncoder, float depthBias, float slopeScale, float clamp);
    // False where the encoder does not respond to setDepthClipMode:.
    static bool SetDepthClipMode(void* renderEncoder, uint32_t mode);
    static void SetTriangleFillMode(void* renderEncoder, uint32_t mode);

    // Draws of a render encoder (primitive and index types are Metal's codes).
    static void DrawPrimitives(void* renderEncoder, uint32_t primitiveType, uint64_t vertexStart, uint64_t vertexCount, uint64_t instanceCount);
    static void DrawIndexedPrimitives(void* renderEncoder, uint32_t primitiveType, uint64_t indexCount, uint32_t indexType, void* indexBuffer, uint64_t indexBufferOffset,
                                      uint64_t instanceCount);
    static void DrawPrimitivesIndirect(void* renderEncoder, uint32_t primitiveType, void* indirectBuffer, uint64_t indirectBufferOffset);
    static void DrawIndexedPrimitivesIndirect(void* renderEncoder, uint32_t primitiveType, uint32_t indexType, void* indexBuffer, uint64_t indexBufferOffset, void* indirectBuffer,
                                              uint64_t indirectBufferOffset);

    // Compiling. What an error object of Metal said: its localized description
    // (null when absent: "<unknown>") and failure reason (empty when absent),
    // cut to the buffers.
    struct ErrorText
    {
        bool present = false;
        char description[256] = {};
        char failureReason[2048] = {};
    };
    // newLibraryWithSource:options:error: with a compile options object of the
    // class (owned: the library; null when the compile failed). Source: length
    // bytes of ASCII text.
    static void* NewLibraryWithSource(void* device, void* compileOptionsClass, const char* source, size_t length, bool fastMath, ErrorText& error);
    // newFunctionWithName: (owned), null when the library has none of the name.
    static void* NewFunctionWithName(void* library, const char* name);
    // A function's MTLFunctionType (1 vertex, 2 fragment, 3 kernel),
    // MTLPatchType and control points per patch; false for null.
    struct FunctionInfo
    {
        uint32_t functionType = 0;
        uint32_t patchType = 0;
        uint32_t patchControlPointCount = 0;
    };
    static bool GetFunctionInfo(void* function, FunctionInfo& info);
    // Its vertexAttributes (the same as its stageInputAttributes here), up to
    // count of them; answers how many it has.
    struct FunctionAttribute
    {
        uint32_t attributeIndex = 0;
        uint32_t dataType = 0;
        bool patchData = false;
        bool patchControlPointData = false;
    };
    static uint32_t GetFunctionAttributes(void* function, FunctionAttribute* attributes, uint32_t count);

    // Render pipelines: a pipeline descriptor (from the descriptor class) gets
    // its colour attachments (MTLBlendOperation, MTLBlendFactor codes) and the
    // rest, then a state (owned, null with the error when Metal refuses it).
    // Functions and the vertex descriptor are borrowed; the descriptor keeps
    // them.
    struct PipelineColorAttachment
    {
        uint32_t pixelFormat = 0;
        bool blendingEnabled = false;
        uint32_t rgbBlendOperation = 0;
        uint32_t alphaBlendOperation = 0;
        uint32_t sourceRGBBlendFactor = 1;
        uint32_t destinationRGBBlendFactor = 0;
        uint32_t sourceAlphaBlendFactor = 1;
        uint32_t destinationAlphaBlendFactor = 0;
        uint32_t writeMask = 0xf;
    };
    struct PipelineDescription
    {
        void* vertexFunction = nullptr;
        void* fragmentFunction = nullptr;
        void* vertexDescriptor = nullptr;
        const char* label = nullptr;
        uint32_t depthPixelFormat = 0;
        uint32_t stencilPixelFormat = 0;
        uint32_t sampleCount = 1;
        bool alphaToCoverage = false;
        bool tessellated = false;
        uint32_t tessellationPartitionMode = 0;
        uint32_t maxTessellationFactor = 16;
        uint32_t tessellationFactorStepFunction = 0;
        uint32_t tessellationOutputWindingOrder = 0;
    };
    static void SetPipelineColorAttachment(void* pipelineDescriptor, uint32_t index, const PipelineColorAttachment& attachment);
    static void SetPipelineDescriptor(void* pipelineDescriptor, const PipelineDescription& description);
    static void* NewRenderPipelineState(void* device, void* pipelineDescriptor, ErrorText& error);

    // Compute (ApiMetalCompute.cpp). A compute pipeline state (owned) for the function: with a
    // descriptor of the class, labelled as given (null: none), else from the function alone.
    static void* NewComputePipelineState(void* device, void* descriptorClass, void* function, const char* label, ErrorText& error);
    static uint32_t GetMaxTotalThreadsPerThreadgroup(void* computePipelineState);
    static void SetComputePipelineState(void* computeEncoder, void* computePipelineState);
    static void DispatchThreadgroups(void* computeEncoder, const uint32_t groups[3], const uint32_t threadsPerGroup[3]);
    static void DispatchThreadgroupsIndirect(void* computeEncoder, void* indirectBuffer, uint64_t offset, const uint32_t threadsPerGroup[3]);

    // Tessellation (ApiMetalTessellation.cpp). A stage input: attributes (MTLVertexFormat codes)
    // at their attribute indices, buffer layouts (MTLStepFunction codes) at their buffer indices,
    // and for indexed kernels the index type (MTLIndexType) and the index buffer's index.
    struct StageInputAttribute
    {
        uint32_t index = 0;
        uint32_t format = 0;
        uint32_t offset = 0;
        uint32_t bufferIndex = 0;
    };
    struct StageInputLayout
    {
        uint32_t bufferIndex = 0;
        uint32_t stride = 0;
        uint32_t stepFunction = 0;
        uint32_t stepRate = 1;
    };
    struct StageInputDescription
    {
        StageInputAttribute attributes[14];
        uint32_t attributeCount = 0;
        StageInputLayout layouts[4];
        uint32_t layoutCount = 0;
        bool indexed = false;
        uint32_t indexType = 0;
        uint32_t indexBufferIndex = 0;
    };
    // A compute pipeline state (owned) of the function fed by the stage input, through a
    // descriptor of the class; null with the error when Metal refuses it.
    static void* NewStageInputComputePipelineState(void* device, void* descriptorClass, void* function, const StageInputDescription& stageInput, ErrorText& error);
    static void SetStageInRegion(void* computeEncoder, const uint32_t origin[3], const uint32_t size[3]);
    static void SetTessellationFactorBuffer(void* renderEncoder, void* buffer, uint64_t offset, uint32_t instanceStride);
    static void SetTessellationFactorScale(void* renderEncoder, float scale);
    // drawPatches with no patch index buffer.
    static void DrawPatches(void* renderEncoder, uint32_t controlPoints, uint32_t patchStart, uint32_t patchCount, uint32_t instanceCount, uint32_t baseInstance);
};
