// A software Metal: a device, buffers and heaps, textures with pixel formats, mip levels,
// slices, sample counts, storage modes and CPU-side pixels, texture views, samplers, command
// queues, command buffers and their encoders. Render and compute encoders record every call
// (with what was bound at each draw) in their command log; render encoders also draw what they
// can run as it is recorded: the pipeline's own vertex and fragment functions, run by the shader
// runner (MetalShading.h), rasterised into the pass's attachments (MetalRaster.cpp); kernels
// and tessellation are recorded only. Blit encoders record their copies, fills and mipmap
// generation, which commit carries out in order on the CPU. The engine's own clears and copies
// write texture pixels directly.
// The device exists only while the simulator's softMetal switch is on (KITS_METAL=soft);
// otherwise MTLCreateSystemDefaultDevice answers null, as on hardware without Metal. Its name
// and feature sets come from the simulator's record.
//
// Command buffers: commit runs the blit work, presents the buffer's drawables (the buffer is
// scheduled), then the device's one "GPU" thread completes committed buffers in commit order,
// running their completed handlers there; with the simulator's metalSync (KITS_METAL_SYNC=1)
// commit completes at once on the committing thread. Tests may hold the GPU thread
// (kits::metal::SetGpuPaused).
//
// Descriptor classes are registered by name (the Metal framework bundle hands them out);
// MTLHeapDescriptor has neither "storageMode" nor "size" selectors, as on the oldest supported
// system (the C++ fields are there for the platform layer).
#pragma once
#include <algorithm>
#include <cstdint>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "Kits/Foundation/NSObject.h"
#include "Kits/Foundation/NSString.h"
#include "Kits/Foundation/NSURL.h"

namespace kits::metal::shading
{
class Function;
}

enum MTLPixelFormat : NSUInteger
{
    MTLPixelFormatInvalid = 0,
    MTLPixelFormatA8Unorm = 1,
    MTLPixelFormatR8Unorm = 10,
    MTLPixelFormatR8Unorm_sRGB = 11,
    MTLPixelFormatR8Snorm = 12,
    MTLPixelFormatR8Uint = 13,
    MTLPixelFormatR8Sint = 14,
    MTLPixelFormatR16Unorm = 20,
    MTLPixelFormatR16Snorm = 22,
    MTLPixelFormatR16Uint = 23,
    MTLPixelFormatR16Sint = 24,
    MTLPixelFormatR16Float = 25,
    MTLPixelFormatRG8Unorm = 30,
    MTLPixelFormatRG8Unorm_sRGB = 31,
    MTLPixelFormatRG8Snorm = 32,
    MTLPixelFormatRG8Uint = 33,
    MTLPixelFormatRG8Sint = 34,
    MTLPixelFormatB5G6R5Unorm = 40,
    MTLPixelFormatA1BGR5Unorm = 41,
    MTLPixelFormatABGR4Unorm = 42,
    MTLPixelFormatBGR5A1Unorm = 43,
    MTLPixelFormatR32Uint = 53,
    MTLPixelFormatR32Sint = 54,
    MTLPixelFormatR32Float = 55,
    MTLPixelFormatRG16Unorm = 60,
    MTLPixelFormatRG16Snorm = 62,
    MTLPixelFormatRG16Uint = 63,
    MTLPixelFormatRG16Sint = 64,
    MTLPixelFormatRG16Float = 65,
    MTLPixelFormatRGBA8Unorm = 70,
    MTLPixelFormatRGBA8Unorm_sRGB = 71,
    MTLPixelFormatRGBA8Snorm = 72,
    MTLPixelFormatRGBA8Uint = 73,
    MTLPixelFormatRGBA8Sint = 74,
    MTLPixelFormatBGRA8Unorm = 80,
    MTLPixelFormatBGRA8Unorm_sRGB = 81,
    MTLPixelFormatRGB10A2Unorm = 90,
    MTLPixelFormatRGB10A2Uint = 91,
    MTLPixelFormatRG11B10Float = 92,
    MTLPixelFormatRGB9E5Float = 93,
    MTLPixelFormatBGR10A2Unorm = 94,
    MTLPixelFormatRG32Uint = 103,
    MTLPixelFormatRG32Sint = 104,
    MTLPixelFormatRG32Float = 105,
    MTLPixelFormatRGBA16Unorm = 110,
    MTLPixelFormatRGBA16Snorm = 112,
    MTLPixelFormatRGBA16Uint = 113,
    MTLPixelFormatRGBA16Sint = 114,
    MTLPixelFormatRGBA16Float = 115,
    MTLPixelFormatRGBA32Uint = 123,
    MTLPixelFormatRGBA32Sint = 124,
    MTLPixelFormatRGBA32Float = 125,
    MTLPixelFormatPVRTC_RGB_2BPP = 160,
    MTLPixelFormatPVRTC_RGB_2BPP_sRGB = 161,
    MTLPixelFormatPVRTC_RGB_4BPP = 162,
    MTLPixelFormatPVRTC_RGB_4BPP_sRGB = 163,
    MTLPixelFormatPVRTC_RGBA_2BPP = 164,
    MTLPixelFormatPVRTC_RGBA_2BPP_sRGB = 165,
    MTLPixelFormatPVRTC_RGBA_4BPP = 166,
    MTLPixelFormatPVRTC_RGBA_4BPP_sRGB = 167,
    MTLPixelFormatEAC_R11Unorm = 170,
    MTLPixelFormatEAC_R11Snorm = 172,
    MTLPixelFormatEAC_RG11Unorm = 174,
    MTLPixelFormatEAC_RG11Snorm = 176,
    MTLPixelFormatEAC_RGBA8 = 178,
    MTLPixelFormatEAC_RGBA8_sRGB = 179,
    MTLPixelFormatETC2_RGB8 = 180,
    MTLPixelFormatETC2_RGB8_sRGB = 181,
    MTLPixelFormatETC2_RGB8A1 = 182,
    MTLPixelFormatETC2_RGB8A1_sRGB = 183,
    MTLPixelFormatASTC_4x4_sRGB = 186,
    MTLPixelFormatASTC_5x4_sRGB = 187,
    MTLPixelFormatASTC_5x5_sRGB = 188,
    MTLPixelFormatASTC_6x5_sRGB = 189,
    MTLPixelFormatASTC_6x6_sRGB = 190,
    MTLPixelFormatASTC_8x5_sRGB = 192,
    MTLPixelFormatASTC_8x6_sRGB = 193,
    MTLPixelFormatASTC_8x8_sRGB = 194,
    MTLPixelFormatASTC_10x5_sRGB = 195,
    MTLPixelFormatASTC_10x6_sRGB = 196,
    MTLPixelFormatASTC_10x8_sRGB = 197,
    MTLPixelFormatASTC_10x10_sRGB = 198,
    MTLPixelFormatASTC_12x10_sRGB = 199,
    MTLPixelFormatASTC_12x12_sRGB = 200,
    MTLPixelFormatASTC_4x4_LDR = 204,
    MTLPixelFormatASTC_5x4_LDR = 205,
    MTLPixelFormatASTC_5x5_LDR = 206,
    MTLPixelFormatASTC_6x5_LDR = 207,
    MTLPixelFormatASTC_6x6_LDR = 208,
    MTLPixelFormatASTC_8x5_LDR = 210,
    MTLPixelFormatASTC_8x6_LDR = 211,
    MTLPixelFormatASTC_8x8_LDR = 212,
    MTLPixelFormatASTC_10x5_LDR = 213,
    MTLPixelFormatASTC_10x6_LDR = 214,
    MTLPixelFormatASTC_10x8_LDR = 215,
    MTLPixelFormatASTC_10x10_LDR = 216,
    MTLPixelFormatASTC_12x10_LDR = 217,
    MTLPixelFormatASTC_12x12_LDR = 218,
    MTLPixelFormatGBGR422 = 240,
    MTLPixelFormatBGRG422 = 241,
    MTLPixelFormatDepth16Unorm = 250,
    MTLPixelFormatDepth32Float = 252,
    MTLPixelFormatStencil8 = 253,
    MTLPixelFormatDepth24Unorm_Stencil8 = 255,
    MTLPixelFormatDepth32Float_Stencil8 = 260,
    MTLPixelFormatX32_Stencil8 = 261,
    MTLPixelFormatX24_Stencil8 = 262,
    MTLPixelFormatBGRA10_XR = 552,
    MTLPixelFormatBGRA10_XR_sRGB = 553,
    MTLPixelFormatBGR10_XR = 554,
    MTLPixelFormatBGR10_XR_sRGB = 555,
};

enum MTLTextureType : NSUInteger
{
    MTLTextureType1D = 0,
    MTLTextureType1DArray = 1,
    MTLTextureType2D = 2,
    MTLTextureType2DArray = 3,
    MTLTextureType2DMultisample = 4,
    MTLTextureTypeCube = 5,
    MTLTextureTypeCubeArray = 6,
    MTLTextureType3D = 7,
};

enum MTLTextureUsage : NSUInteger
{
    MTLTextureUsageShaderRead = 1,
    MTLTextureUsageShaderWrite = 2,
    MTLTextureUsageRenderTarget = 4,
    MTLTextureUsagePixelFormatView = 0x10,
};

enum MTLStorageMode : NSUInteger
{
    MTLStorageModeShared = 0,
    MTLStorageModeManaged = 1,
    MTLStorageModePrivate = 2,
    MTLStorageModeMemoryless = 3,
};

enum MTLCPUCacheMode : NSUInteger
{
    MTLCPUCacheModeDefaultCache = 0,
    MTLCPUCacheModeWriteCombined = 1,
};

// Resource options: the CPU cache mode in bits 0-3, the storage mode in bits 4-7.
typedef NSUInteger MTLResourceOptions;
constexpr NSUInteger MTLResourceCPUCacheModeShift = 0;
constexpr NSUInteger MTLResourceStorageModeShift = 4;
constexpr MTLResourceOptions MTLResourceCPUCacheModeWriteCombined = MTLCPUCacheModeWriteCombined << MTLResourceCPUCacheModeShift;
constexpr MTLResourceOptions MTLResourceStorageModeShared = MTLStorageModeShared << MTLResourceStorageModeShift;
constexpr MTLResourceOptions MTLResourceStorageModePrivate = MTLStorageModePrivate << MTLResourceStorageModeShift;

enum MTLSamplerMinMagFilter : NSUInteger
{
    MTLSamplerMinMagFilterNearest = 0,
    MTLSamplerMinMagFilterLinear = 1,
};

enum MTLSamplerMipFilter : NSUInteger
{
    MTLSamplerMipFilterNotMipmapped = 0,
    MTLSamplerMipFilterNearest = 1,
    MTLSamplerMipFilterLinear = 2,
};

enum MTLSamplerAddressMode : NSUInteger
{
    MTLSamplerAddressModeClampToEdge = 0,
    MTLSamplerAddressModeMirrorClampToEdge = 1,
    MTLSamplerAddressModeRepeat = 2,
    MTLSamplerAddressModeMirrorRepeat = 3,
    MTLSamplerAddressModeClampToZero = 4,
};

struct MTLOrigin
{
    NSUInteger x = 0, y = 0, z = 0;
};

struct MTLSize
{
    NSUInteger width = 0, height = 0, depth = 0;
};

struct MTLRegion
{
    MTLOrigin origin;
    MTLSize size;
};

struct MTLViewport
{
    double originX = 0, originY = 0, width = 0, height = 0, znear = 0, zfar = 1;
};

struct MTLScissorRect
{
    NSUInteger x = 0, y = 0, width = 0, height = 0;
};

inline MTLRegion MTLRegionMake3D(NSUInteger x, NSUInteger y, NSUInteger z, NSUInteger width, NSUInteger height, NSUInteger depth)
{
    return MTLRegion{MTLOrigin{x, y, z}, MTLSize{width, height, depth}};
}

enum MTLPurgeableState : NSUInteger
{
    MTLPurgeableStateKeepCurrent = 1,
    MTLPurgeableStateNonVolatile = 2,
    MTLPurgeableStateVolatile = 3,
    MTLPurgeableStateEmpty = 4,
};

enum MTLCommandBufferStatus : NSUInteger
{
    MTLCommandBufferStatusNotEnqueued = 0,
    MTLCommandBufferStatusEnqueued = 1,
    MTLCommandBufferStatusCommitted = 2,
    MTLCommandBufferStatusScheduled = 3,
    MTLCommandBufferStatusCompleted = 4,
};

// The iOS feature sets supportsFeatureSet: answers for.
enum MTLFeatureSet : NSUInteger
{
    MTLFeatureSet_iOS_GPUFamily1_v1 = 0,
    MTLFeatureSet_iOS_GPUFamily2_v1 = 1,
    MTLFeatureSet_iOS_GPUFamily1_v2 = 2,
    MTLFeatureSet_iOS_GPUFamily2_v2 = 3,
    MTLFeatureSet_iOS_GPUFamily3_v1 = 4,
    MTLFeatureSet_iOS_GPUFamily1_v3 = 5,
    MTLFeatureSet_iOS_GPUFamily2_v3 = 6,
    MTLFeatureSet_iOS_GPUFamily3_v2 = 7,
    MTLFeatureSet_iOS_GPUFamily1_v4 = 8,
    MTLFeatureSet_iOS_GPUFamily2_v4 = 9,
    MTLFeatureSet_iOS_GPUFamily3_v3 = 10,
    MTLFeatureSet_iOS_GPUFamily4_v1 = 11,
    MTLFeatureSet_iOS_GPUFamily1_v5 = 12,
};

enum MTLLoadAction : NSUInteger
{
    MTLLoadActionDontCare = 0,
    MTLLoadActionLoad = 1,
    MTLLoadActionClear = 2,
};

enum MTLStoreAction : NSUInteger
{
    MTLStoreActionDontCare = 0,
    MTLStoreActionStore = 1,
    MTLStoreActionMultisampleResolve = 2,
    MTLStoreActionStoreAndMultisampleResolve = 3,
    MTLStoreActionUnknown = 4,
};

struct MTLClearColor
{
    double red = 0, green = 0, blue = 0, alpha = 1;
};

// Bytes of one pixel of an uncompressed format; 0 for block formats and formats this stand-in
// does not know.
uint32_t MTLPixelFormatBytesPerPixel(MTLPixelFormat format);

// How a format's pixels are stored: blocks of blockWidth x blockHeight pixels of blockBytes each
// (1 x 1 for uncompressed formats), at least minimumBlocks across and down in every level
// (PVRTC: 2). False for a format this stand-in does not know.
struct MTLPixelFormatLayout
{
    uint32_t blockWidth = 1;
    uint32_t blockHeight = 1;
    uint32_t blockBytes = 0;
    uint32_t minimumBlocks = 1;
};
bool MTLPixelFormatGetLayout(MTLPixelFormat format, MTLPixelFormatLayout& layout);

class MTLTextureDescriptor : public NSObject
{
    KITS_OBJC_CLASS(MTLTextureDescriptor, NSObject)

public:
    static kits::Ref<MTLTextureDescriptor> texture2DDescriptorWithPixelFormat(MTLPixelFormat format, NSUInteger width, NSUInteger height, bool mipmapped);

    MTLTextureType textureType = MTLTextureType2D;
    MTLPixelFormat pixelFormat = MTLPixelFormatRGBA8Unorm;
    NSUInteger width = 1;
    NSUInteger height = 1;
    NSUInteger depth = 1;
    NSUInteger mipmapLevelCount = 1;
    NSUInteger arrayLength = 1;
    NSUInteger sampleCount = 1;
    NSUInteger usage = MTLTextureUsageShaderRead;
    MTLStorageMode storageMode = MTLStorageModePrivate;
};

// The heap descriptor of the oldest system: no storageMode or size properties (selectors); the
// fields are what such a descriptor holds.
class MTLHeapDescriptor : public NSObject
{
    KITS_OBJC_CLASS(MTLHeapDescriptor, NSObject)

public:
    NSUInteger size = 0;
    MTLStorageMode storageMode = MTLStorageModePrivate;
};

class MTLDevice;
class MTLHeap;
class MTLTexture;

// A buffer: length bytes of CPU memory (contents is null for private storage). A buffer made by
// a heap counts against the heap's size until it is made aliasable.
class MTLBuffer : public NSObject
{
    KITS_OBJC_CLASS(MTLBuffer, NSObject)

public:
    MTLBuffer() = default;
    // heapShare: what the buffer takes of the heap it comes from.
    MTLBuffer(MTLDevice* device, NSUInteger length, MTLResourceOptions options, MTLHeap* heap = nullptr, NSUInteger heapShare = 0);
    ~MTLBuffer() override;

    MTLDevice* device() const { return m_Device; }
    NSUInteger length() const { return m_Length; }
    MTLStorageMode storageMode() const { return m_StorageMode; }
    MTLCPUCacheMode cpuCacheMode() const { return m_CacheMode; }
    // The memory the CPU writes; null for private storage.
    void* contents() { return m_StorageMode == MTLStorageModePrivate ? nullptr : m_Storage.data(); }
    // What the GPU reads (every storage mode).
    uint8_t* gpuBytes() { return m_Storage.data(); }
    void didModifyRange(NSRange) {}
    MTLHeap* heap() const { return m_Heap.get(); }
    // Gives its share of the heap back; the buffer's memory may then be reused.
    void makeAliasable();
    bool isAliasable() const { return m_Aliasable; }
    const std::string& label() const { return m_Label; }
    void setLabel(const char* label) { m_Label = label != nullptr ? label : ""; }

private:
    MTLDevice* m_Device = nullptr;
    NSUInteger m_Length = 0;
    MTLStorageMode m_StorageMode = MTLStorageModeShared;
    MTLCPUCacheMode m_CacheMode = MTLCPUCacheModeDefaultCache;
    std::vector<uint8_t> m_Storage;
    kits::Ref<MTLHeap> m_Heap;
    NSUInteger m_HeapShare = 0;
    bool m_Aliasable = false;
    std::string m_Label;
};

// A heap of size bytes that buffers are made from while their lengths fit.
class MTLHeap : public NSObject
{
    KITS_OBJC_CLASS(MTLHeap, NSObject)

public:
    MTLHeap() = default;
    MTLHeap(MTLDevice* device, const MTLHeapDescriptor* descriptor);

    NSUInteger size() const { return m_Size; }
    MTLStorageMode storageMode() const { return m_StorageMode; }
    NSUInteger usedSize() const { return m_Used; }
    // Null (with a message) when the length does not fit what is left.
    kits::Ref<MTLBuffer> newBufferWithLength(NSUInteger length, MTLResourceOptions options);
    MTLPurgeableState setPurgeableState(MTLPurgeableState state);
    MTLPurgeableState purgeableState() const { return m_PurgeableState; }
    const std::string& label() const { return m_Label; }
    void setLabel(const char* label) { m_Label = label != nullptr ? label : ""; }
    // A buffer of the heap made aliasable, or released while it was not.
    void giveBack(NSUInteger length) { m_Used -= std::min(m_Used, length); }

private:
    MTLDevice* m_Device = nullptr;
    NSUInteger m_Size = 0;
    NSUInteger m_Used = 0;
    MTLStorageMode m_StorageMode = MTLStorageModePrivate;
    MTLPurgeableState m_PurgeableState = MTLPurgeableStateNonVolatile;
    std::string m_Label;
};

class MTLFence : public NSObject
{
    KITS_OBJC_CLASS(MTLFence, NSObject)
};

class MTLSamplerDescriptor : public NSObject
{
    KITS_OBJC_CLASS(MTLSamplerDescriptor, NSObject)

public:
    MTLSamplerMinMagFilter minFilter = MTLSamplerMinMagFilterNearest;
    MTLSamplerMinMagFilter magFilter = MTLSamplerMinMagFilterNearest;
    MTLSamplerMipFilter mipFilter = MTLSamplerMipFilterNotMipmapped;
    NSUInteger maxAnisotropy = 1;
    MTLSamplerAddressMode sAddressMode = MTLSamplerAddressModeClampToEdge;
    MTLSamplerAddressMode tAddressMode = MTLSamplerAddressModeClampToEdge;
    MTLSamplerAddressMode rAddressMode = MTLSamplerAddressModeClampToEdge;
    std::string label;
};

// A copy of the descriptor it was made from.
class MTLSamplerState : public NSObject
{
    KITS_OBJC_CLASS(MTLSamplerState, NSObject)

public:
    MTLSamplerState() = default;
    explicit MTLSamplerState(const MTLSamplerDescriptor* descriptor);
    const MTLSamplerDescriptor& descriptor() const { return *m_Descriptor; }
    const std::string& label() const { return m_Descriptor->label; }

private:
    kits::Ref<MTLSamplerDescriptor> m_Descriptor = kits::New<MTLSamplerDescriptor>();
};

enum MTLCompareFunction : NSUInteger
{
    MTLCompareFunctionNever = 0,
    MTLCompareFunctionLess = 1,
    MTLCompareFunctionEqual = 2,
    MTLCompareFunctionLessEqual = 3,
    MTLCompareFunctionGreater = 4,
    MTLCompareFunctionNotEqual = 5,
    MTLCompareFunctionGreaterEqual = 6,
    MTLCompareFunctionAlways = 7,
};

enum MTLStencilOperation : NSUInteger
{
    MTLStencilOperationKeep = 0,
    MTLStencilOperationZero = 1,
    MTLStencilOperationReplace = 2,
    MTLStencilOperationIncrementClamp = 3,
    MTLStencilOperationDecrementClamp = 4,
    MTLStencilOperationInvert = 5,
    MTLStencilOperationIncrementWrap = 6,
    MTLStencilOperationDecrementWrap = 7,
};

// One face's stencil test (MTLCompareFunction, MTLStencilOperation codes).
class MTLStencilDescriptor : public NSObject
{
    KITS_OBJC_CLASS(MTLStencilDescriptor, NSObject)

public:
    NSUInteger stencilCompareFunction = MTLCompareFunctionAlways;
    NSUInteger stencilFailureOperation = MTLStencilOperationKeep;
    NSUInteger depthFailureOperation = MTLStencilOperationKeep;
    NSUInteger depthStencilPassOperation = MTLStencilOperationKeep;
    uint32_t readMask = 0xFFFFFFFF;
    uint32_t writeMask = 0xFFFFFFFF;
};

// Depth compare (MTLCompareFunction), depth write and the two faces' stencil tests
// (null: none).
class MTLDepthStencilDescriptor : public NSObject
{
    KITS_OBJC_CLASS(MTLDepthStencilDescriptor, NSObject)

public:
    NSUInteger depthCompareFunction = MTLCompareFunctionAlways;
    bool depthWriteEnabled = false;
    kits::Ref<MTLStencilDescriptor> frontFaceStencil;
    kits::Ref<MTLStencilDescriptor> backFaceStencil;
    std::string label;
};

// A copy of the descriptor it was made from (its stencil descriptors copied too).
class MTLDepthStencilState : public NSObject
{
    KITS_OBJC_CLASS(MTLDepthStencilState, NSObject)

public:
    MTLDepthStencilState() = default;
    explicit MTLDepthStencilState(const MTLDepthStencilDescriptor* descriptor);
    const MTLDepthStencilDescriptor& descriptor() const { return *m_Descriptor; }

private:
    kits::Ref<MTLDepthStencilDescriptor> m_Descriptor = kits::New<MTLDepthStencilDescriptor>();
};

// One attachment of a render pass (textures retained).
class MTLRenderPassAttachmentDescriptor : public NSObject
{
    KITS_OBJC_CLASS(MTLRenderPassAttachmentDescriptor, NSObject)

public:
    kits::Ref<MTLTexture> texture;
    NSUInteger level = 0;
    NSUInteger slice = 0;
    NSUInteger depthPlane = 0;
    kits::Ref<MTLTexture> resolveTexture;
    MTLLoadAction loadAction = MTLLoadActionDontCare;
    MTLStoreAction storeAction = MTLStoreActionDontCare;
};

class MTLRenderPassColorAttachmentDescriptor : public MTLRenderPassAttachmentDescriptor
{
    KITS_OBJC_CLASS(MTLRenderPassColorAttachmentDescriptor, MTLRenderPassAttachmentDescriptor)

public:
    MTLClearColor clearColor;
};

class MTLRenderPassDepthAttachmentDescriptor : public MTLRenderPassAttachmentDescriptor
{
    KITS_OBJC_CLASS(MTLRenderPassDepthAttachmentDescriptor, MTLRenderPassAttachmentDescriptor)

public:
    double clearDepth = 1.0;
};

class MTLRenderPassStencilAttachmentDescriptor : public MTLRenderPassAttachmentDescriptor
{
    KITS_OBJC_CLASS(MTLRenderPassStencilAttachmentDescriptor, MTLRenderPassAttachmentDescriptor)

public:
    uint32_t clearStencil = 0;
};

// Where a vertex buffer layout advances: 0 once (constant), 1 per vertex, 2 per instance,
// 3 per patch, 4 per patch control point.
enum MTLVertexStepFunction : NSUInteger
{
    MTLVertexStepFunctionConstant = 0,
    MTLVertexStepFunctionPerVertex = 1,
    MTLVertexStepFunctionPerInstance = 2,
    MTLVertexStepFunctionPerPatch = 3,
    MTLVertexStepFunctionPerPatchControlPoint = 4,
};

// 31 vertex attributes (format 0: none) and 31 buffer layouts (stride 0: none).
class MTLVertexDescriptor : public NSObject
{
    KITS_OBJC_CLASS(MTLVertexDescriptor, NSObject)

public:
    static constexpr NSUInteger kSlotCount = 31;
    struct Attribute
    {
        NSUInteger format = 0;
        NSUInteger offset = 0;
        NSUInteger bufferIndex = 0;
    };
    struct Layout
    {
        NSUInteger stride = 0;
        MTLVertexStepFunction stepFunction = MTLVertexStepFunctionPerVertex;
        NSUInteger stepRate = 1;
    };
    static kits::Ref<MTLVertexDescriptor> vertexDescriptor();
    Attribute attributes[kSlotCount];
    Layout layouts[kSlotCount];
};

// Eight colour attachments, depth and stencil, each made with the descriptor.
class MTLRenderPassDescriptor : public NSObject
{
    KITS_OBJC_CLASS(MTLRenderPassDescriptor, NSObject)

public:
    static constexpr NSUInteger kColorAttachmentCount = 8;
    MTLRenderPassDescriptor();
    MTLRenderPassColorAttachmentDescriptor* colorAttachment(NSUInteger index) const
    {
        return index < kColorAttachmentCount ? m_Colors[index].get() : nullptr;
    }
    MTLRenderPassDepthAttachmentDescriptor* depthAttachment() const { return m_Depth.get(); }
    MTLRenderPassStencilAttachmentDescriptor* stencilAttachment() const { return m_Stencil.get(); }

private:
    kits::Ref<MTLRenderPassColorAttachmentDescriptor> m_Colors[kColorAttachmentCount];
    kits::Ref<MTLRenderPassDepthAttachmentDescriptor> m_Depth;
    kits::Ref<MTLRenderPassStencilAttachmentDescriptor> m_Stencil;
};

// A texture's pixels live on the CPU: every slice (array element, cube face) holds its levels
// from the largest, each level its depth images, each image rows of blocks (bytesPerRow for
// level 0). One sample each (a multisampled texture keeps its resolved value). Memoryless
// textures have no pixels. A texture may alias memory another object owns (CoreVideo), which it
// keeps alive; a view shares its parent's pixels from a first level and slice on. Live textures
// can be found by label (kits::metal::FindTextureLabelled).
class MTLTexture : public NSObject
{
    KITS_OBJC_CLASS(MTLTexture, NSObject)

public:
    MTLTexture();
    MTLTexture(MTLDevice* device, const MTLTextureDescriptor* descriptor, uint8_t* externalBytes = nullptr, NSUInteger externalBytesPerRow = 0, NSObject* owner = nullptr);
    // A view of the parent's levels and slices in another pixel format of the same block layout.
    MTLTexture(MTLTexture* parent, MTLPixelFormat format, MTLTextureType type, NSRange levels, NSRange slices);
    ~MTLTexture() override;

    MTLDevice* device() const { return m_Device; }
    MTLTextureType textureType() const { return m_Type; }
    MTLPixelFormat pixelFormat() const { return m_PixelFormat; }
    NSUInteger width() const { return m_Width; }
    NSUInteger height() const { return m_Height; }
    NSUInteger depth() const { return m_Depth; }
    NSUInteger mipmapLevelCount() const { return m_MipmapLevelCount; }
    NSUInteger arrayLength() const { return m_ArrayLength; }
    NSUInteger sampleCount() const { return m_SampleCount; }
    NSUInteger usage() const { return m_Usage; }
    MTLStorageMode storageMode() const { return m_StorageMode; }
    bool framebufferOnly() const { return m_FramebufferOnly; }
    void setFramebufferOnly(bool value) { m_FramebufferOnly = value; }
    MTLTexture* parentTexture() const { return m_Parent.get(); }
    // Cube faces times array elements: what slice indices run over.
    NSUInteger sliceCount() const;

    const std::string& label() const { return m_Label; }
    void setLabel(const char* label);
    // Answers the previous state; KeepCurrent only asks.
    MTLPurgeableState setPurgeableState(MTLPurgeableState state);
    MTLPurgeableState purgeableState() const { return m_PurgeableState; }

    // Pixel access of level 0, slice 0 (null / 0 for memoryless textures).
    uint8_t* bytes() { return m_Bytes; }
    const uint8_t* bytes() const { return m_Bytes; }
    NSUInteger bytesPerRow() const { return m_BytesPerRow; }
    // The size of a level, its rows and images of blocks, and where its first image of a slice
    // starts (null for a level or slice out of range, and without pixels).
    MTLSize levelSize(NSUInteger level) const;
    NSUInteger levelBytesPerRow(NSUInteger level) const;
    NSUInteger levelBytesPerImage(NSUInteger level) const;
    uint8_t* imageBytes(NSUInteger slice, NSUInteger level);
    // Writes (reads) a region of a level and slice; rows bytesPerRow and images bytesPerImage
    // apart in the caller's memory. Block formats take whole blocks; PVRTC whole levels only,
    // with both strides 0. A region outside the level is refused with a message.
    void replaceRegion(MTLRegion region, NSUInteger level, NSUInteger slice, const void* bytes, NSUInteger bytesPerRow, NSUInteger bytesPerImage);
    void getBytes(void* bytes, NSUInteger bytesPerRow, NSUInteger bytesPerImage, MTLRegion region, NSUInteger level, NSUInteger slice) const;
    // A view (null, with a message, when the layouts differ or the ranges leave the texture).
    kits::Ref<MTLTexture> newTextureViewWithPixelFormat(MTLPixelFormat format);
    kits::Ref<MTLTexture> newTextureViewWithPixelFormat(MTLPixelFormat format, MTLTextureType type, NSRange levels, NSRange slices);
    // Fills every pixel with the colour (RGBA, 0..1), encoded in the texture's format.
    void fill(const float color[4]);
    // Fills depth (Depth32Float) or stencil (Stencil8) textures.
    void fillDepth(float depth);
    void fillStencil(uint8_t stencil);
    // Copies source pixels of the same format, scaled with nearest sampling to this size
    // (vertically flipped when asked); false when the formats differ or either has no pixels.
    bool copyScaledFrom(const MTLTexture* source, bool flipVertically);
    // The same into a rectangle of this texture (clipped to it); the pixels outside stay.
    bool copyScaledFrom(const MTLTexture* source, bool flipVertically, MTLRegion into);
    // The pixel at (x, y) from the top as 0xRRGGBBAA (8-bit formats only; 0 outside).
    uint32_t pixelRGBA(NSUInteger x, NSUInteger y) const;

private:
    // Checks a region of a level and slice; the error for the caller's message, or null.
    const char* checkRegion(const MTLRegion& region, NSUInteger level, NSUInteger slice, MTLPixelFormatLayout& layout) const;
    NSUInteger sliceBytes() const;

    MTLDevice* m_Device = nullptr;
    MTLTextureType m_Type = MTLTextureType2D;
    MTLPixelFormat m_PixelFormat = MTLPixelFormatInvalid;
    NSUInteger m_Width = 0, m_Height = 0, m_Depth = 1, m_MipmapLevelCount = 1, m_ArrayLength = 1, m_SampleCount = 1;
    NSUInteger m_Usage = 0;
    MTLStorageMode m_StorageMode = MTLStorageModePrivate;
    bool m_FramebufferOnly = false;
    std::string m_Label;
    MTLPurgeableState m_PurgeableState = MTLPurgeableStateNonVolatile;
    std::vector<uint8_t> m_Storage;
    uint8_t* m_Bytes = nullptr;
    NSUInteger m_BytesPerRow = 0;
    kits::Ref<NSObject> m_Owner;
    // A view: the parent's first level and slice it starts at.
    kits::Ref<MTLTexture> m_Parent;
    NSUInteger m_FirstLevel = 0;
    NSUInteger m_FirstSlice = 0;
};

// Something a command buffer can present once it is committed.
class MTLDrawable : public NSObject
{
    KITS_OBJC_CLASS(MTLDrawable, NSObject)

public:
    virtual void present() {}
};

class MTLCommandQueue;
class MTLCommandBuffer;
class MetalGpu;

namespace kits::metal
{
// An object bound at an index of an encoder, with its offset (buffers).
struct BoundObject
{
    kits::Ref<NSObject> object;
    NSUInteger offset = 0;
};

// What an encoder had bound at one stage: buffers, textures and samplers by index.
struct BoundStage
{
    std::map<NSUInteger, BoundObject> buffers;
    std::map<NSUInteger, BoundObject> textures;
    std::map<NSUInteger, BoundObject> samplers;
};

// One recorded encoder call: the selector, its numbers and its objects in the order of the
// call (an absent object is a null entry), and for draws and dispatches what was bound then
// (stage 0 vertex or compute, 1 fragment).
struct CommandRecord
{
    std::string call;
    std::vector<NSUInteger> values;
    std::vector<kits::Ref<NSObject>> objects;
    BoundStage bound[2];
};
}

// An encoder writes into its command buffer from its creation until endEncoding; a buffer has at
// most one open encoder. The command buffer keeps its encoders, and each encoder its log.
class MTLCommandEncoder : public NSObject
{
    KITS_OBJC_CLASS(MTLCommandEncoder, NSObject)

public:
    explicit MTLCommandEncoder(MTLCommandBuffer* commandBuffer = nullptr) : m_CommandBuffer(commandBuffer) {}
    MTLCommandBuffer* commandBuffer() const { return m_CommandBuffer; }
    const std::string& label() const { return m_Label; }
    void setLabel(const char* label) { m_Label = label != nullptr ? label : ""; }
    // A second end is refused with a message.
    virtual void endEncoding();
    bool ended() const { return m_Ended; }
    // The calls recorded, in order (endEncoding is not one).
    const std::vector<kits::metal::CommandRecord>& commands() const { return m_Commands; }

protected:
    // False (with a message naming the call) once the encoder has ended.
    bool open(const char* call) const;
    kits::metal::CommandRecord& record(const char* call, std::vector<NSUInteger> values, std::vector<kits::Ref<NSObject>> objects);
    // Binds at an index of a table (buffers 31, textures 128, samplers 16 slots), recording the
    // call; an index out of the table is refused with a message.
    void bind(const char* call, int32_t stage, int32_t table, NSObject* object, NSUInteger offset, NSUInteger index);
    void bindRange(const char* call, int32_t stage, int32_t table, NSObject* const* objects, NSRange range);
    // A new offset for the buffer bound at the index (refused with a message where none is); a
    // run of buffers with their offsets.
    void bindOffset(const char* call, int32_t stage, NSUInteger offset, NSUInteger index);
    void bindBuffers(const char* call, int32_t stage, MTLBuffer* const* buffers, const NSUInteger* offsets, NSRange range);
    // A draw or dispatch: recorded with what is bound now.
    // Null once the encoder has ended.
    kits::metal::CommandRecord* recordWork(const char* call, std::vector<NSUInteger> values);

private:
    MTLCommandBuffer* m_CommandBuffer;
    std::string m_Label;
    bool m_Ended = false;
    std::vector<kits::metal::CommandRecord> m_Commands;
    kits::metal::BoundStage m_Bound[2];
};

enum MTLPrimitiveType : NSUInteger
{
    MTLPrimitiveTypePoint = 0,
    MTLPrimitiveTypeLine = 1,
    MTLPrimitiveTypeLineStrip = 2,
    MTLPrimitiveTypeTriangle = 3,
    MTLPrimitiveTypeTriangleStrip = 4,
};

enum MTLIndexType : NSUInteger
{
    MTLIndexTypeUInt16 = 0,
    MTLIndexTypeUInt32 = 1,
};

enum MTLCullMode : NSUInteger
{
    MTLCullModeNone = 0,
    MTLCullModeFront = 1,
    MTLCullModeBack = 2,
};

enum MTLWinding : NSUInteger
{
    MTLWindingClockwise = 0,
    MTLWindingCounterClockwise = 1,
};

enum MTLTriangleFillMode : NSUInteger
{
    MTLTriangleFillModeFill = 0,
    MTLTriangleFillModeLines = 1,
};

enum MTLDepthClipMode : NSUInteger
{
    MTLDepthClipModeClip = 0,
    MTLDepthClipModeClamp = 1,
};

// Keeps the pass it was made for; store actions left unknown (deferred) are settled through the
// three setters before the encoder ends. Bindings and draws are recorded, and the draws the
// software GPU can run are drawn into the pass's attachments as they are recorded
// (MetalRaster.cpp); ending the encoder resolves multisampled colour attachments whose store
// action resolves.
class MTLRenderCommandEncoder : public MTLCommandEncoder
{
    KITS_OBJC_CLASS(MTLRenderCommandEncoder, MTLCommandEncoder)

public:
    MTLRenderCommandEncoder() = default;
    MTLRenderCommandEncoder(MTLCommandBuffer* commandBuffer, MTLRenderPassDescriptor* pass);
    void endEncoding() override;
    MTLRenderPassDescriptor* passDescriptor() const { return m_Pass.get(); }
    void setColorStoreAction(MTLStoreAction action, NSUInteger index);
    void setDepthStoreAction(MTLStoreAction action);
    void setStencilStoreAction(MTLStoreAction action);

    void setVertexBuffer(MTLBuffer* buffer, NSUInteger offset, NSUInteger index);
    void setFragmentBuffer(MTLBuffer* buffer, NSUInteger offset, NSUInteger index);
    void setVertexBufferOffset(NSUInteger offset, NSUInteger index);
    void setFragmentBufferOffset(NSUInteger offset, NSUInteger index);
    void setVertexBuffers(MTLBuffer* const* buffers, const NSUInteger* offsets, NSRange range);
    void setFragmentBuffers(MTLBuffer* const* buffers, const NSUInteger* offsets, NSRange range);
    void setVertexTexture(MTLTexture* texture, NSUInteger index);
    void setVertexTextures(MTLTexture* const* textures, NSRange range);
    void setFragmentTexture(MTLTexture* texture, NSUInteger index);
    void setFragmentTextures(MTLTexture* const* textures, NSRange range);
    void setVertexSamplerState(MTLSamplerState* sampler, NSUInteger index);
    void setVertexSamplerStates(MTLSamplerState* const* samplers, NSRange range);
    void setFragmentSamplerState(MTLSamplerState* sampler, NSUInteger index);
    void setFragmentSamplerStates(MTLSamplerState* const* samplers, NSRange range);
    // Recorded with the whole-pixel origin and size; a scissor reaching past the pass's first
    // attachment is refused with a message. Both read back as last set (the full target at first).
    void setViewport(const MTLViewport& viewport);
    void setScissorRect(const MTLScissorRect& rect);
    const MTLViewport& viewport() const { return m_Viewport; }
    const MTLScissorRect& scissorRect() const { return m_Scissor; }
    // Per-draw state, recorded: the pipeline and depth-stencil states as objects, the numbers as
    // values (floats as their bit patterns).
    void setRenderPipelineState(NSObject* pipelineState);
    void setDepthStencilState(MTLDepthStencilState* state);
    void setStencilReferenceValue(uint32_t value);
    void setCullMode(NSUInteger cullMode);
    void setFrontFacingWinding(NSUInteger winding);
    void setDepthBias(float depthBias, float slopeScale, float clamp);
    void setDepthClipMode(NSUInteger mode);
    void setTriangleFillMode(NSUInteger mode);
    // drawPrimitives:vertexStart:vertexCount: (one instance) and ...:instanceCount:
    void drawPrimitives(NSUInteger primitiveType, NSUInteger vertexStart, NSUInteger vertexCount);
    void drawPrimitives(NSUInteger primitiveType, NSUInteger vertexStart, NSUInteger vertexCount, NSUInteger instanceCount);
    // drawIndexedPrimitives:indexCount:indexType:indexBuffer:indexBufferOffset:instanceCount:
    // (values: type, count, index type, offset, instances; objects: the index buffer).
    void drawIndexedPrimitives(NSUInteger primitiveType, NSUInteger indexCount, NSUInteger indexType, MTLBuffer* indexBuffer, NSUInteger indexBufferOffset,
                               NSUInteger instanceCount);
    // The indirect forms: the arguments buffer is the last object.
    void drawPrimitivesIndirect(NSUInteger primitiveType, MTLBuffer* indirectBuffer, NSUInteger indirectBufferOffset);
    void drawIndexedPrimitivesIndirect(NSUInteger primitiveType, NSUInteger indexType, MTLBuffer* indexBuffer, NSUInteger indexBufferOffset, MTLBuffer* indirectBuffer,
                                       NSUInteger indirectBufferOffset);
    // Tessellation (MetalStageInput.cpp): the factor buffer (values: offset, instance stride;
    // object: the buffer), the factor scale (its bit pattern) and drawPatches:patchStart:
    // patchCount:patchIndexBuffer:patchIndexBufferOffset:instanceCount:baseInstance: (values:
    // control points, start, count, index offset, instances, base instance; object: the index
    // buffer or null).
    void setTessellationFactorBuffer(MTLBuffer* buffer, NSUInteger offset, NSUInteger instanceStride);
    void setTessellationFactorScale(float scale);
    void drawPatches(NSUInteger controlPoints, NSUInteger patchStart, NSUInteger patchCount, MTLBuffer* patchIndexBuffer, NSUInteger patchIndexBufferOffset,
                     NSUInteger instanceCount, NSUInteger baseInstance);

private:
    kits::Ref<MTLRenderPassDescriptor> m_Pass;
    MTLViewport m_Viewport;
    MTLScissorRect m_Scissor;
    NSUInteger m_TargetWidth = 0;
    NSUInteger m_TargetHeight = 0;
};

namespace kits::metal
{
// Draws a recorded draw into the pass's attachments when its pipeline is one the software GPU
// can run (MetalRaster.cpp); other draws stay recorded only.
void RasteriseDraw(MTLRenderCommandEncoder& encoder, const CommandRecord& draw);
// The pipelines whose draws stayed recorded only, once each: "vertex/fragment: reason".
std::vector<std::string> UndrawnPipelines();
}

class MTLComputeCommandEncoder : public MTLCommandEncoder
{
    KITS_OBJC_CLASS(MTLComputeCommandEncoder, MTLCommandEncoder)

public:
    using MTLCommandEncoder::MTLCommandEncoder;
    void setBuffer(MTLBuffer* buffer, NSUInteger offset, NSUInteger index);
    void setBufferOffset(NSUInteger offset, NSUInteger index);
    void setBuffers(MTLBuffer* const* buffers, const NSUInteger* offsets, NSRange range);
    void setTexture(MTLTexture* texture, NSUInteger index);
    void setTextures(MTLTexture* const* textures, NSRange range);
    void setSamplerState(MTLSamplerState* sampler, NSUInteger index);
    void setSamplerStates(MTLSamplerState* const* samplers, NSRange range);
    // Compute work (MetalCompute.cpp): recorded with what is bound, no kernel runs.
    void setComputePipelineState(NSObject* pipelineState);
    // Values: the groups, then the threads per group.
    void dispatchThreadgroups(MTLSize groups, MTLSize threadsPerGroup);
    // Values: the offset, then the threads per group; the arguments buffer is the last object.
    void dispatchThreadgroupsWithIndirectBuffer(MTLBuffer* indirectBuffer, NSUInteger indirectBufferOffset, MTLSize threadsPerGroup);
    // The grid region a stage-input kernel reads (values: origin, then size; MetalStageInput.cpp).
    void setStageInRegion(MTLRegion region);
};

// Copies, fills and mipmap generation, recorded and carried out in order when the command
// buffer is committed. Copies between textures need formats of one block layout.
class MTLBlitCommandEncoder : public MTLCommandEncoder
{
    KITS_OBJC_CLASS(MTLBlitCommandEncoder, MTLCommandEncoder)

public:
    using MTLCommandEncoder::MTLCommandEncoder;
    void copyFromBuffer(MTLBuffer* source, NSUInteger sourceOffset, MTLBuffer* destination, NSUInteger destinationOffset, NSUInteger size);
    void copyFromTexture(MTLTexture* source, NSUInteger sourceSlice, NSUInteger sourceLevel, MTLOrigin sourceOrigin, MTLSize sourceSize, MTLTexture* destination,
                         NSUInteger destinationSlice, NSUInteger destinationLevel, MTLOrigin destinationOrigin);
    void copyFromBuffer(MTLBuffer* source, NSUInteger sourceOffset, NSUInteger sourceBytesPerRow, NSUInteger sourceBytesPerImage, MTLSize sourceSize,
                        MTLTexture* destination, NSUInteger destinationSlice, NSUInteger destinationLevel, MTLOrigin destinationOrigin);
    void copyFromTexture(MTLTexture* source, NSUInteger sourceSlice, NSUInteger sourceLevel, MTLOrigin sourceOrigin, MTLSize sourceSize, MTLBuffer* destination,
                         NSUInteger destinationOffset, NSUInteger destinationBytesPerRow, NSUInteger destinationBytesPerImage);
    // Every level below the first from the one above it, averaging 2 x 2 pixels (8-bit channel
    // formats; others are left as they are).
    void generateMipmapsForTexture(MTLTexture* texture);
    void fillBuffer(MTLBuffer* buffer, NSRange range, uint8_t value);
    void synchronizeResource(NSObject*) {}

private:
    friend class MTLCommandBuffer;
    std::vector<std::function<void()>> m_Work;
};

// Status and the wait operations may be used from any thread; the rest on the encoding thread.
class MTLCommandBuffer : public NSObject
{
    KITS_OBJC_CLASS(MTLCommandBuffer, NSObject)

public:
    explicit MTLCommandBuffer(MTLCommandQueue* queue = nullptr);

    MTLCommandQueue* commandQueue() const { return m_Queue.get(); }
    MTLCommandBufferStatus status() const { return m_Status.load(std::memory_order_acquire); }
    const std::string& label() const { return m_Label; }
    void setLabel(const char* label) { m_Label = label != nullptr ? label : ""; }

    // New encoders (owned by the caller); null with a message while another encoder is open,
    // after commit, or (render) without a pass.
    kits::Ref<MTLRenderCommandEncoder> renderCommandEncoderWithDescriptor(MTLRenderPassDescriptor* pass);
    kits::Ref<MTLComputeCommandEncoder> computeCommandEncoder();
    kits::Ref<MTLBlitCommandEncoder> blitCommandEncoder();
    // The encoders made so far, in order.
    const std::vector<kits::Ref<MTLCommandEncoder>>& encoders() const { return m_Encoders; }

    // The drawable is presented when the buffer is scheduled (a null drawable is ignored).
    void presentDrawable(MTLDrawable* drawable);
    // Refused with a message once the buffer is committed.
    void addCompletedHandler(std::function<void(MTLCommandBuffer*)> handler);
    void enqueue();
    // Runs the blit work, schedules the buffer (its drawables are presented) and hands it to
    // the GPU thread, which
    // completes it after every buffer committed before it (at once with metalSync). A second
    // commit, or a commit while an encoder is open, is refused with a message.
    void commit();
    void waitUntilScheduled();
    // Returns once the buffer completed and its handlers ran; at once for an uncommitted buffer.
    void waitUntilCompleted();
    // The buffer's place in the order of every commit of the process (1 for the first; 0 before
    // its commit).
    uint64_t commitIndex() const { return m_CommitIndex; }
    // Seconds on a steady clock: when the GPU thread was handed the buffer, and when it completed
    // it (before its handlers run); 0 until then.
    double GPUStartTime() const { return m_GPUStartTime; }
    double GPUEndTime() const { return m_GPUEndTime; }

private:
    friend class MetalGpu;
    // The GPU thread's: the handlers, then the status, then the waiters.
    void complete();
    bool hasOpenEncoder() const;
    template<typename Encoder, typename... Arguments>
    kits::Ref<Encoder> addEncoder(const char* caller, Arguments... arguments);

    // Retained: the buffer may complete after its queue's last other owner let go.
    kits::Ref<MTLCommandQueue> m_Queue;
    std::atomic<MTLCommandBufferStatus> m_Status{MTLCommandBufferStatusNotEnqueued};
    std::string m_Label;
    uint64_t m_CommitIndex = 0;
    double m_GPUStartTime = 0;
    double m_GPUEndTime = 0;
    std::vector<kits::Ref<MTLCommandEncoder>> m_Encoders;
    std::vector<kits::Ref<MTLDrawable>> m_Drawables;
    std::vector<std::function<void(MTLCommandBuffer*)>> m_CompletedHandlers;
};

class MTLCommandQueue : public NSObject
{
    KITS_OBJC_CLASS(MTLCommandQueue, NSObject)

public:
    explicit MTLCommandQueue(MTLDevice* device = nullptr) : m_Device(device) {}
    MTLDevice* device() const { return m_Device; }
    // A new command buffer owned by the caller.
    kits::Ref<MTLCommandBuffer> commandBuffer();
    // Buffers of this queue committed, and completed (any thread).
    uint64_t committedBuffers() const { return m_Committed.load(std::memory_order_acquire); }
    uint64_t completedBuffers() const { return m_Completed.load(std::memory_order_acquire); }
    void noteCommitted() { m_Committed.fetch_add(1, std::memory_order_acq_rel); }
    void noteCompleted() { m_Completed.fetch_add(1, std::memory_order_acq_rel); }

private:
    MTLDevice* m_Device;
    std::atomic<uint64_t> m_Committed{0};
    std::atomic<uint64_t> m_Completed{0};
};

// Compiling: the options (fast math on by default), and the functions a library
// finds in its source. The stand-in reads the source without compiling it: a
// line starting with "#error" fails the compile (with the line in the failure
// reason), "#warning" makes a library with an error object; every function
// qualified "vertex", "fragment" or "kernel" is an entry point. A vertex
// function's attributes are the [[attribute(n)]] members of its [[stage_in]]
// struct; those inside a member of type patch_control_point<T> are
// control-point data, the others per-patch data when the function carries
// [[patch(triangle|quad, n)]].
class MTLCompileOptions : public NSObject
{
    KITS_OBJC_CLASS(MTLCompileOptions, NSObject)

public:
    bool fastMathEnabled = true;
};

enum MTLFunctionType : NSUInteger
{
    MTLFunctionTypeVertex = 1,
    MTLFunctionTypeFragment = 2,
    MTLFunctionTypeKernel = 3,
};

enum MTLPatchType : NSUInteger
{
    MTLPatchTypeNone = 0,
    MTLPatchTypeTriangle = 1,
    MTLPatchTypeQuad = 2,
};

// MTLDataType codes of the attribute types the stand-in reads.
enum MTLDataType : NSUInteger
{
    MTLDataTypeNone = 0,
    MTLDataTypeFloat = 3,
    MTLDataTypeFloat2 = 4,
    MTLDataTypeFloat3 = 5,
    MTLDataTypeFloat4 = 6,
    MTLDataTypeHalf = 16,
    MTLDataTypeHalf2 = 17,
    MTLDataTypeHalf3 = 18,
    MTLDataTypeHalf4 = 19,
    MTLDataTypeInt = 29,
    MTLDataTypeInt2 = 30,
    MTLDataTypeInt3 = 31,
    MTLDataTypeInt4 = 32,
    MTLDataTypeUInt = 33,
    MTLDataTypeUInt2 = 34,
    MTLDataTypeUInt3 = 35,
    MTLDataTypeUInt4 = 36,
};

class MTLVertexAttribute : public NSObject
{
    KITS_OBJC_CLASS(MTLVertexAttribute, NSObject)

public:
    std::string name;
    NSUInteger attributeIndex = 0;
    MTLDataType attributeType = MTLDataTypeNone;
    bool isPatchData = false;
    bool isPatchControlPointData = false;
};

class MTLFunction : public NSObject
{
    KITS_OBJC_CLASS(MTLFunction, NSObject)

public:
    std::string name;
    std::string label;
    MTLFunctionType functionType = MTLFunctionTypeVertex;
    MTLPatchType patchType = MTLPatchTypeNone;
    NSUInteger patchControlPointCount = 0;
    // The vertex function's inputs (also its stageInputAttributes).
    std::vector<kits::Ref<MTLVertexAttribute>> vertexAttributes;
    const std::vector<kits::Ref<MTLVertexAttribute>>& stageInputAttributes() const { return vertexAttributes; }
    // The library's text and the function's parameter list.
    std::string source;
    std::string parameters;
    // The function as the software GPU runs it (MetalShading.h), compiled on first use; null
    // with the reason when the shader runner does not read it. Any thread.
    std::shared_ptr<const kits::metal::shading::Function> runnable(std::string& failure) const;

private:
    mutable std::mutex m_RunnableMutex;
    mutable bool m_RunnableCompiled = false;
    mutable std::shared_ptr<const kits::metal::shading::Function> m_Runnable;
    mutable std::string m_RunnableFailure;
};

class MTLLibrary : public NSObject
{
    KITS_OBJC_CLASS(MTLLibrary, NSObject)

public:
    std::vector<std::string> functionNames() const;
    // A new function (owned), null when the library has none of the name.
    kits::Ref<MTLFunction> newFunctionWithName(const char* name) const;
    bool fastMathEnabled = true;
    std::vector<kits::Ref<MTLFunction>> functions;
};

enum MTLBlendFactor : NSUInteger
{
    MTLBlendFactorZero = 0,
    MTLBlendFactorOne = 1,
    MTLBlendFactorSourceColor = 2,
    MTLBlendFactorOneMinusSourceColor = 3,
    MTLBlendFactorSourceAlpha = 4,
    MTLBlendFactorOneMinusSourceAlpha = 5,
    MTLBlendFactorDestinationColor = 6,
    MTLBlendFactorOneMinusDestinationColor = 7,
    MTLBlendFactorDestinationAlpha = 8,
    MTLBlendFactorOneMinusDestinationAlpha = 9,
    MTLBlendFactorSourceAlphaSaturated = 10,
    MTLBlendFactorBlendColor = 11,
    MTLBlendFactorOneMinusBlendColor = 12,
    MTLBlendFactorBlendAlpha = 13,
    MTLBlendFactorOneMinusBlendAlpha = 14,
};

enum MTLBlendOperation : NSUInteger
{
    MTLBlendOperationAdd = 0,
    MTLBlendOperationSubtract = 1,
    MTLBlendOperationReverseSubtract = 2,
    MTLBlendOperationMin = 3,
    MTLBlendOperationMax = 4,
};

// The blending of one colour attachment of a pipeline (MTLBlendFactor,
// MTLBlendOperation codes).
class MTLRenderPipelineColorAttachmentDescriptor : public NSObject
{
    KITS_OBJC_CLASS(MTLRenderPipelineColorAttachmentDescriptor, NSObject)

public:
    MTLPixelFormat pixelFormat = MTLPixelFormatInvalid;
    bool blendingEnabled = false;
    NSUInteger rgbBlendOperation = 0;
    NSUInteger alphaBlendOperation = 0;
    NSUInteger sourceRGBBlendFactor = 1;
    NSUInteger sourceAlphaBlendFactor = 1;
    NSUInteger destinationRGBBlendFactor = 0;
    NSUInteger destinationAlphaBlendFactor = 0;
    NSUInteger writeMask = 0xf;
};

class MTLRenderPipelineDescriptor : public NSObject
{
    KITS_OBJC_CLASS(MTLRenderPipelineDescriptor, NSObject)

public:
    static constexpr NSUInteger kColorAttachmentCount = 8;
    MTLRenderPipelineDescriptor();
    MTLRenderPipelineColorAttachmentDescriptor* colorAttachment(NSUInteger index) const
    {
        return index < kColorAttachmentCount ? m_Colors[index].get() : nullptr;
    }
    // Stores a copy (a null one resets the attachment).
    void setColorAttachment(NSUInteger index, const MTLRenderPipelineColorAttachmentDescriptor* attachment);

    std::string label;
    kits::Ref<MTLFunction> vertexFunction;
    kits::Ref<MTLFunction> fragmentFunction;
    kits::Ref<MTLVertexDescriptor> vertexDescriptor;
    MTLPixelFormat depthAttachmentPixelFormat = MTLPixelFormatInvalid;
    MTLPixelFormat stencilAttachmentPixelFormat = MTLPixelFormatInvalid;
    NSUInteger sampleCount = 1;
    bool alphaToCoverageEnabled = false;
    NSUInteger tessellationPartitionMode = 0;
    NSUInteger maxTessellationFactor = 16;
    bool tessellationFactorScaleEnabled = false;
    NSUInteger tessellationFactorFormat = 0;
    NSUInteger tessellationControlPointIndexType = 0;
    NSUInteger tessellationFactorStepFunction = 0;
    NSUInteger tessellationOutputWindingOrder = 0;

private:
    kits::Ref<MTLRenderPipelineColorAttachmentDescriptor> m_Colors[kColorAttachmentCount];
};

// A copy of the descriptor it was made from.
class MTLRenderPipelineState : public NSObject
{
    KITS_OBJC_CLASS(MTLRenderPipelineState, NSObject)

public:
    MTLRenderPipelineState() = default;
    explicit MTLRenderPipelineState(const MTLRenderPipelineDescriptor* descriptor);
    const MTLRenderPipelineDescriptor& descriptor() const { return *m_Descriptor; }
    const std::string& label() const { return m_Descriptor->label; }

private:
    kits::Ref<MTLRenderPipelineDescriptor> m_Descriptor = kits::New<MTLRenderPipelineDescriptor>();
};

namespace kits::metal {
// One library the device made: its options and the names of its functions, in
// source order.
struct LibraryRecord
{
    bool fastMathEnabled = true;
    std::vector<std::string> functionNames;
    std::vector<MTLFunctionType> functionTypes;
    std::string source;
};
// Every library made in the process, in order (any thread); the simulator's
// metal report prints each as it is made.
std::vector<LibraryRecord> LibraryLog();
// A draw of a committed command buffer (its place in the order of commits): the call and its
// values, the functions and colour attachment 0's blending of the pipeline state set then
// (empty names without one), the label of the fragment stage's texture 0 and the leading
// floats of the vertex stage's buffer 0 (the constant buffer a program reads first).
struct DrawRecord
{
    uint64_t commitIndex = 0;
    std::string call;
    std::vector<NSUInteger> values;
    std::string vertexFunction;
    std::string fragmentFunction;
    bool blending = false;
    NSUInteger sourceRGBBlendFactor = 0;
    NSUInteger destinationRGBBlendFactor = 0;
    std::string fragmentTexture0;
    // The first floats (at most 32) of the vertex stage's buffer 0 from its bound offset.
    std::vector<float> vertexBuffer0;
};
// Every draw committed in the process while the metal report is on, in order (any thread).
std::vector<DrawRecord> DrawLog();
void NoteCommittedDraws(const MTLCommandBuffer* buffer);
}

class MTLComputePipelineDescriptor;
class MTLComputePipelineState;

class MTLDevice : public NSObject
{
    KITS_OBJC_CLASS(MTLDevice, NSObject)

public:
    // The simulator's metalDeviceName.
    const char* name() const;
    // Whether the simulator's metalFeatureSets lists the set.
    bool supportsFeatureSet(NSUInteger featureSet) const;
    // Null when the description is invalid (zero size, unknown format, a sample count the
    // device refuses, or memoryless storage for a shader-writable texture); the reason is logged.
    kits::Ref<MTLTexture> newTextureWithDescriptor(const MTLTextureDescriptor* descriptor);
    kits::Ref<MTLCommandQueue> newCommandQueue();
    // Null (with a message) for length 0.
    kits::Ref<MTLBuffer> newBufferWithLength(NSUInteger length, MTLResourceOptions options);
    // The heap's size is the descriptor's, rounded up to 256 bytes; null for size 0.
    kits::Ref<MTLHeap> newHeapWithDescriptor(const MTLHeapDescriptor* descriptor);
    // What a buffer of the length takes of a heap: the length rounded up to 256, aligned to 256.
    MTLSize heapBufferSizeAndAlignWithLength(NSUInteger length, MTLResourceOptions options) const;
    kits::Ref<MTLSamplerState> newSamplerStateWithDescriptor(const MTLSamplerDescriptor* descriptor);
    kits::Ref<MTLDepthStencilState> newDepthStencilStateWithDescriptor(const MTLDepthStencilDescriptor* descriptor);
    kits::Ref<MTLFence> newFence();
    // newLibraryWithSource:options:error: null with an error for a failed
    // compile; a library compiled with warnings also sets the error.
    kits::Ref<MTLLibrary> newLibraryWithSource(const std::string& source, const MTLCompileOptions* options, kits::Ref<NSError>* error);
    // newRenderPipelineStateWithDescriptor:error: refused (null, with an error)
    // without a vertex function of the vertex type, with a fragment function of
    // another type, or when an input the vertex function reads has no attribute
    // format in the vertex descriptor.
    kits::Ref<MTLRenderPipelineState> newRenderPipelineStateWithDescriptor(const MTLRenderPipelineDescriptor* descriptor, kits::Ref<NSError>* error);
    // Compute pipeline states (MetalCompute.h): refused (null, with an error) without a kernel
    // function.
    kits::Ref<MTLComputePipelineState> newComputePipelineStateWithFunction(MTLFunction* function, kits::Ref<NSError>* error);
    kits::Ref<MTLComputePipelineState> newComputePipelineStateWithDescriptor(const MTLComputePipelineDescriptor* descriptor, NSUInteger options, kits::Ref<NSError>* error);
    uint64_t pipelinesCreated() const { return m_PipelinesCreated; }
    bool supportsTextureSampleCount(NSUInteger count) const;
    // The sample counts the device accepts (1, 2 and 4 by default); tests narrow them.
    void setSupportedSampleCounts(std::vector<NSUInteger> counts) { m_SampleCounts = std::move(counts); }
    // Memoryless render targets (every device of this stand-in has them).
    bool supportsMemorylessRenderTargets() const { return true; }
    uint64_t texturesCreated() const { return m_TexturesCreated; }
    uint64_t buffersCreated() const { return m_BuffersCreated; }
    uint64_t samplersCreated() const { return m_SamplersCreated; }

private:
    std::vector<NSUInteger> m_SampleCounts = {1, 2, 4};
    uint64_t m_TexturesCreated = 0;
    uint64_t m_BuffersCreated = 0;
    uint64_t m_SamplersCreated = 0;
    std::atomic<uint64_t> m_PipelinesCreated{0};
};

// The system's default device (a new reference owned by the caller), or null when the
// simulator has no Metal. Exported so that a lookup in the running program finds it.
extern "C" MTLDevice* MTLCreateSystemDefaultDevice();

// Whether the protocol (MTLRenderCommandEncoder, MTLTexture, MTLFunction) declares the
// selector; the system's protocols grow with its versions, this one is the newest.
bool MTLProtocolDeclaresSelector(const char* protocol, const char* selector);

namespace kits::metal
{
// The one device the simulator has (created on first use while Metal is on; dropped by the
// simulator's reset, which also waits until the GPU thread has completed every buffer).
MTLDevice* SharedDevice();

// While paused the GPU thread completes no buffer except those CompletePausedBuffers lets
// through (counted across pauses); resuming lets the rest go. Main thread of a test.
void SetGpuPaused(bool paused);
void CompletePausedBuffers(uint64_t count);
// Returns once every committed buffer has completed (resumes a paused GPU thread first).
void WaitUntilGpuIdle();
// Command buffers committed in the process, of every queue.
uint64_t CommittedCommandBufferCount();
// The calls of every encoder of the buffer named call (all calls when null), in order.
std::vector<const CommandRecord*> CommandLog(const MTLCommandBuffer* buffer, const char* call = nullptr);
// A live texture (not a view) whose label is the text, the one made last when several are; null
// when none is. Any thread.
kits::Ref<MTLTexture> FindTextureLabelled(const std::string& label);
}
