// The engine's Metal calls over the platform's Metal.
#include "Runtime/GfxDevice/metal/ApiMetal.h"
#include <cstdio>
#include <new>
#include <vector>
#include "Kits/Foundation/NSBundle.h"
#include "Kits/Metal/Metal.h"

namespace
{
template<typename T>
T* ApiMetalAs(void* object)
{
    return kits::Cast<T>(static_cast<kits::objc::Object*>(object));
}

MTLTexture* ApiMetalTexture(void* texture)
{
    return ApiMetalAs<MTLTexture>(texture);
}

MTLRenderPassAttachmentDescriptor* ApiMetalPassAttachment(void* passDescriptor, int32_t index)
{
    MTLRenderPassDescriptor* pass = ApiMetalAs<MTLRenderPassDescriptor>(passDescriptor);
    if (pass == nullptr || index < 0)
        return nullptr;
    if (index == ApiMetal::kDepthAttachment)
        return pass->depthAttachment();
    if (index == ApiMetal::kStencilAttachment)
        return pass->stencilAttachment();
    return pass->colorAttachment(NSUInteger(index));
}

// The device spells Metal's enumerations itself; they are Metal's.
constexpr bool SameEnumerationsMetal()
{
    const uint64_t pairs[][2] = {
        {mtl::MTLPixelFormatInvalid, MTLPixelFormatInvalid},
        {mtl::MTLPixelFormatA8Unorm, MTLPixelFormatA8Unorm},
        {mtl::MTLPixelFormatR8Unorm, MTLPixelFormatR8Unorm},
        {mtl::MTLPixelFormatR8Unorm_sRGB, MTLPixelFormatR8Unorm_sRGB},
        {mtl::MTLPixelFormatR16Unorm, MTLPixelFormatR16Unorm},
        {mtl::MTLPixelFormatR16Float, MTLPixelFormatR16Float},
        {mtl::MTLPixelFormatRG8Unorm, MTLPixelFormatRG8Unorm},
        {mtl::MTLPixelFormatRG8Unorm_sRGB, MTLPixelFormatRG8Unorm_sRGB},
        {mtl::MTLPixelFormatB5G6R5Unorm, MTLPixelFormatB5G6R5Unorm},
        {mtl::MTLPixelFormatA1BGR5Unorm, MTLPixelFormatA1BGR5Unorm},
        {mtl::MTLPixelFormatABGR4Unorm, MTLPixelFormatABGR4Unorm},
        {mtl::MTLPixelFormatR32Uint, MTLPixelFormatR32Uint},
        {mtl::MTLPixelFormatR32Float, MTLPixelFormatR32Float},
        {mtl::MTLPixelFormatRG16Unorm, MTLPixelFormatRG16Unorm},
        {mtl::MTLPixelFormatRG16Float, MTLPixelFormatRG16Float},
        {mtl::MTLPixelFormatRGBA8Unorm, MTLPixelFormatRGBA8Unorm},
        {mtl::MTLPixelFormatRGBA8Unorm_sRGB, MTLPixelFormatRGBA8Unorm_sRGB},
        {mtl::MTLPixelFormatBGRA8Unorm, MTLPixelFormatBGRA8Unorm},
        {mtl::MTLPixelFormatBGRA8Unorm_sRGB, MTLPixelFormatBGRA8Unorm_sRGB},
        {mtl::MTLPixelFormatRGB10A2Unorm, MTLPixelFormatRGB10A2Unorm},
        {mtl::MTLPixelFormatRG11B10Float, MTLPixelFormatRG11B10Float},
        {mtl::MTLPixelFormatRGB9E5Float, MTLPixelFormatRGB9E5Float},
        {mtl::MTLPixelFormatRG32Uint, MTLPixelFormatRG32Uint},
        {mtl::MTLPixelFormatRG32Float, MTLPixelFormatRG32Float},
        {mtl::MTLPixelFormatRGBA16Unorm, MTLPixelFormatRGBA16Unorm},
        {mtl::MTLPixelFormatRGBA16Uint, MTLPixelFormatRGBA16Uint},
        {mtl::MTLPixelFormatRGBA16Float, MTLPixelFormatRGBA16Float},
        {mtl::MTLPixelFormatRGBA32Uint, MTLPixelFormatRGBA32Uint},
        {mtl::MTLPixelFormatRGBA32Float, MTLPixelFormatRGBA32Float},
        {mtl::MTLPixelFormatPVRTC_RGB_2BPP, MTLPixelFormatPVRTC_RGB_2BPP},
        {mtl::MTLPixelFormatPVRTC_RGB_2BPP_sRGB, MTLPixelFormatPVRTC_RGB_2BPP_sRGB},
        {mtl::MTLPixelFormatPVRTC_RGB_4BPP, MTLPixelFormatPVRTC_RGB_4BPP},
        {mtl::MTLPixelFormatPVRTC_RGB_4BPP_sRGB, MTLPixelFormatPVRTC_RGB_4BPP_sRGB},
        {mtl::MTLPixelFormatPVRTC_RGBA_2BPP, MTLPixelFormatPVRTC_RGBA_2BPP},
        {mtl::MTLPixelFormatPVRTC_RGBA_2BPP_sRGB, MTLPixelFormatPVRTC_RGBA_2BPP_sRGB},
        {mtl::MTLPixelFormatPVRTC_RGBA_4BPP, MTLPixelFormatPVRTC_RGBA_4BPP},
        {mtl::MTLPixelFormatPVRTC_RGBA_4BPP_sRGB, MTLPixelFormatPVRTC_RGBA_4BPP_sRGB},
        {mtl::MTLPixelFormatEAC_R11Unorm, MTLPixelFormatEAC_R11Unorm},
        {mtl::MTLPixelFormatEAC_R11Snorm, MTLPixelFormatEAC_R11Snorm},
        {mtl::MTLPixelFormatEAC_RG11Unorm, MTLPixelFormatEAC_RG11Unorm},
        {mtl::MTLPixelFormatEAC_RG11Snorm, MTLPixelFormatEAC_RG11Snorm},
        {mtl::MTLPixelFormatEAC_RGBA8, MTLPixelFormatEAC_RGBA8},
        {mtl::MTLPixelFormatEAC_RGBA8_sRGB, MTLPixelFormatEAC_RGBA8_sRGB},
        {mtl::MTLPixelFormatETC2_RGB8, MTLPixelFormatETC2_RGB8},
        {mtl::MTLPixelFormatETC2_RGB8_sRGB, MTLPixelFormatETC2_RGB8_sRGB},
        {mtl::MTLPixelFormatETC2_RGB8A1, MTLPixelFormatETC2_RGB8A1},
        {mtl::MTLPixelFormatETC2_RGB8A1_sRGB, MTLPixelFormatETC2_RGB8A1_sRGB},
        {mtl::MTLPixelFormatASTC_4x4_sRGB, MTLPixelFormatASTC_4x4_sRGB},
        {mtl::MTLPixelFormatASTC_5x5_sRGB, MTLPixelFormatASTC_5x5_sRGB},
        {mtl::MTLPixelFormatASTC_6x6_sRGB, MTLPixelFormatASTC_6x6_sRGB},
        {mtl::MTLPixelFormatASTC_8x8_sRGB, MTLPixelFormatASTC_8x8_sRGB},
        {mtl::MTLPixelFormatASTC_10x10_sRGB, MTLPixelFormatASTC_10x10_sRGB},
        {mtl::MTLPixelFormatASTC_12x12_sRGB, MTLPixelFormatASTC_12x12_sRGB},
        {mtl::MTLPixelFormatASTC_4x4_LDR, MTLPixelFormatASTC_4x4_LDR},
        {mtl::MTLPixelFormatASTC_5x5_LDR, MTLPixelFormatASTC_5x5_LDR},
        {mtl::MTLPixelFormatASTC_6x6_LDR, MTLPixelFormatASTC_6x6_LDR},
        {mtl::MTLPixelFormatASTC_8x8_LDR, MTLPixelFormatASTC_8x8_LDR},
        {mtl::MTLPixelFormatASTC_10x10_LDR, MTLPixelFormatASTC_10x10_LDR},
        {mtl::MTLPixelFormatASTC_12x12_LDR, MTLPixelFormatASTC_12x12_LDR},
        {mtl::MTLPixelFormatGBGR422, MTLPixelFormatGBGR422},
        {mtl::MTLPixelFormatDepth32Float, MTLPixelFormatDepth32Float},
        {mtl::MTLPixelFormatStencil8, MTLPixelFormatStencil8},
        {mtl::MTLPixelFormatDepth32Float_Stencil8, MTLPixelFormatDepth32Float_Stencil8},
        {mtl::MTLPixelFormatBGRA10_XR, MTLPixelFormatBGRA10_XR},
        {mtl::MTLPixelFormatBGRA10_XR_sRGB, MTLPixelFormatBGRA10_XR_sRGB},
        {mtl::MTLPixelFormatBGR10_XR, MTLPixelFormatBGR10_XR},
        {mtl::MTLPixelFormatBGR10_XR_sRGB, MTLPixelFormatBGR10_XR_sRGB},
        {mtl::MTLTextureType1D, MTLTextureType1D},
        {mtl::MTLTextureType1DArray, MTLTextureType1DArray},
        {mtl::MTLTextureType2D, MTLTextureType2D},
        {mtl::MTLTextureType2DArray, MTLTextureType2DArray},
        {mtl::MTLTextureType2DMultisample, MTLTextureType2DMultisample},
        {mtl::MTLTextureTypeCube, MTLTextureTypeCube},
        {mtl::MTLTextureTypeCubeArray, MTLTextureTypeCubeArray},
        {mtl::MTLTextureType3D, MTLTextureType3D},
        {mtl::MTLTextureUsageShaderRead, MTLTextureUsageShaderRead},
        {mtl::MTLTextureUsageShaderWrite, MTLTextureUsageShaderWrite},
        {mtl::MTLTextureUsageRenderTarget, MTLTextureUsageRenderTarget},
        {mtl::MTLTextureUsagePixelFormatView, MTLTextureUsagePixelFormatView},
        {mtl::MTLStorageModeShared, MTLStorageModeShared},
        {mtl::MTLStorageModeManaged, MTLStorageModeManaged},
        {mtl::MTLStorageModePrivate, MTLStorageModePrivate},
        {mtl::MTLStorageModeMemoryless, MTLStorageModeMemoryless},
        {mtl::MTLResourceStorageModeShift, MTLResourceStorageModeShift},
        {mtl::MTLLoadActionDontCare, MTLLoadActionDontCare},
        {mtl::MTLLoadActionLoad, MTLLoadActionLoad},
        {mtl::MTLLoadActionClear, MTLLoadActionClear},
        {mtl::MTLStoreActionDontCare, MTLStoreActionDontCare},
        {mtl::MTLStoreActionStore, MTLStoreActionStore},
        {mtl::MTLStoreActionMultisampleResolve, MTLStoreActionMultisampleResolve},
        {mtl::MTLStoreActionStoreAndMultisampleResolve, MTLStoreActionStoreAndMultisampleResolve},
        {mtl::MTLStoreActionUnknown, MTLStoreActionUnknown},
        {mtl::MTLCompareFunctionNever, MTLCompareFunctionNever},
        {mtl::MTLCompareFunctionLess, MTLCompareFunctionLess},
        {mtl::MTLCompareFunctionEqual, MTLCompareFunctionEqual},
        {mtl::MTLCompareFunctionLessEqual, MTLCompareFunctionLessEqual},
        {mtl::MTLCompareFunctionGreater, MTLCompareFunctionGreater},
        {mtl::MTLCompareFunctionNotEqual, MTLCompareFunctionNotEqual},
        {mtl::MTLCompareFunctionGreaterEqual, MTLCompareFunctionGreaterEqual},
        {mtl::MTLCompareFunctionAlways, MTLCompareFunctionAlways},
        {mtl::MTLBlendFactorZero, MTLBlendFactorZero},
        {mtl::MTLBlendFactorOne, MTLBlendFactorOne},
        {mtl::MTLBlendFactorSourceColor, MTLBlendFactorSourceColor},
        {mtl::MTLBlendFactorOneMinusSourceColor, MTLBlendFactorOneMinusSourceColor},
        {mtl::MTLBlendFactorSourceAlpha, MTLBlendFactorSourceAlpha},
        {mtl::MTLBlendFactorOneMinusSourceAlpha, MTLBlendFactorOneMinusSourceAlpha},
        {mtl::MTLBlendFactorDestinationColor, MTLBlendFactorDestinationColor},
        {mtl::MTLBlendFactorOneMinusDestinationColor, MTLBlendFactorOneMinusDestinationColor},
        {mtl::MTLBlendFactorDestinationAlpha, MTLBlendFactorDestinationAlpha},
        {mtl::MTLBlendFactorOneMinusDestinationAlpha, MTLBlendFactorOneMinusDestinationAlpha},
        {mtl::MTLBlendFactorSourceAlphaSaturated, MTLBlendFactorSourceAlphaSaturated},
        {mtl::MTLCullModeNone, MTLCullModeNone},
        {mtl::MTLCullModeFront, MTLCullModeFront},
        {mtl::MTLCullModeBack, MTLCullModeBack},
        {mtl::MTLWindingClockwise, MTLWindingClockwise},
        {mtl::MTLWindingCounterClockwise, MTLWindingCounterClockwise},
        {mtl::MTLTriangleFillModeFill, MTLTriangleFillModeFill},
        {mtl::MTLTriangleFillModeLines, MTLTriangleFillModeLines},
        {mtl::MTLDepthClipModeClip, MTLDepthClipModeClip},
        {mtl::MTLDepthClipModeClamp, MTLDepthClipModeClamp},
        {mtl::MTLPrimitiveTypePoint, MTLPrimitiveTypePoint},
        {mtl::MTLPrimitiveTypeLine, MTLPrimitiveTypeLine},
        {mtl::MTLPrimitiveTypeLineStrip, MTLPrimitiveTypeLineStrip},
        {mtl::MTLPrimitiveTypeTriangle, MTLPrimitiveTypeTriangle},
        {mtl::MTLPrimitiveTypeTriangleStrip, MTLPrimitiveTypeTriangleStrip},
        {mtl::MTLIndexTypeUInt16, MTLIndexTypeUInt16},
        {mtl::MTLIndexTypeUInt32, MTLIndexTypeUInt32},
        {mtl::MTLSamplerMinMagFilterNearest, MTLSamplerMinMagFilterNearest},
        {mtl::MTLSamplerMinMagFilterLinear, MTLSamplerMinMagFilterLinear},
        {mtl::MTLSamplerMipFilterNotMipmapped, MTLSamplerMipFilterNotMipmapped},
        {mtl::MTLSamplerMipFilterNearest, MTLSamplerMipFilterNearest},
        {mtl::MTLSamplerMipFilterLinear, MTLSamplerMipFilterLinear},
        {mtl::MTLSamplerAddressModeClampToEdge, MTLSamplerAddressModeClampToEdge},
        {mtl::MTLSamplerAddressModeRepeat, MTLSamplerAddressModeRepeat},
        {mtl::MTLSamplerAddressModeMirrorRepeat, MTLSamplerAddressModeMirrorRepeat},
    };
    for (const auto& pair : pairs)
        if (pair[0] != pair[1])
            return false;
    return true;
}
static_assert(SameEnumerationsMetal(), "the device's Metal enumerations are Metal's");

static_assert(sizeof(kits::objc::AutoreleasePool) <= 32 && alignof(kits::objc::AutoreleasePool) <= 8, "the pool fits the scope's storage");
}

ApiMetal::AutoreleasePoolScope::AutoreleasePoolScope()
{
    new (m_Storage) kits::objc::AutoreleasePool();
}

ApiMetal::AutoreleasePoolScope::~AutoreleasePoolScope()
{
    std::launder(reinterpret_cast<kits::objc::AutoreleasePool*>(m_Storage))->~AutoreleasePool();
}

void* ApiMetal::NewObjectOfClass(void* objectClass)
{
    kits::objc::Class* cls = static_cast<kits::objc::Class*>(objectClass);
    return cls != nullptr ? cls->createInstance().leak() : nullptr;
}

const char* ApiMetal::DeviceName(void* device)
{
    MTLDevice* mtlDevice = ApiMetalAs<MTLDevice>(device);
    return mtlDevice != nullptr ? mtlDevice->name() : nullptr;
}

bool ApiMetal::DeviceSupportsFeatureSet(void* device, uint32_t featureSet)
{
    MTLDevice* mtlDevice = ApiMetalAs<MTLDevice>(device);
    return mtlDevice != nullptr && mtlDevice->supportsFeatureSet(featureSet);
}

bool ApiMetal::ProtocolDeclaresSelector(const char* protocol, const char* selector)
{
    return MTLProtocolDeclaresSelector(protocol, selector);
}

void ApiMetal::EnqueueCommandBuffer(void* commandBuffer)
{
    if (MTLCommandBuffer* buffer = ApiMetalAs<MTLCommandBuffer>(commandBuffer))
        buffer->enqueue();
}

void ApiMetal::WaitUntilScheduled(void* commandBuffer)
{
    if (MTLCommandBuffer* buffer = ApiMetalAs<MTLCommandBuffer>(commandBuffer))
        buffer->waitUntilScheduled();
}

void ApiMetal::WaitUntilCompleted(void* commandBuffer)
{
    if (MTLCommandBuffer* buffer = ApiMetalAs<MTLCommandBuffer>(commandBuffer))
        buffer->waitUntilCompleted();
}

void ApiMetal::AddCompletedHandler(void* commandBuffer, std::function<void()> handler)
{
    if (MTLCommandBuffer* buffer = ApiMetalAs<MTLCommandBuffer>(commandBuffer))
        buffer->addCompletedHandler([handler = std::move(handler)](MTLCommandBuffer*) { handler(); });
}

void* ApiMetal::NewRenderCommandEncoder(void* commandBuffer, void* passDescriptor)
{
    MTLCommandBuffer* buffer = ApiMetalAs<MTLCommandBuffer>(commandBuffer);
    return buffer != nullptr ? buffer->renderCommandEncoderWithDescriptor(ApiMetalAs<MTLRenderPassDescriptor>(passDescriptor)).leak() : nullptr;
}

void* ApiMetal::NewComputeCommandEncoder(void* commandBuffer)
{
    MTLCommandBuffer* buffer = ApiMetalAs<MTLCommandBuffer>(commandBuffer);
    return buffer != nullptr ? buffer->computeCommandEncoder().leak() : nullptr;
}

void* ApiMetal::NewBlitCommandEncoder(void* commandBuffer)
{
    MTLCommandBuffer* buffer = ApiMetalAs<MTLCommandBuffer>(commandBuffer);
    return buffer != nullptr ? buffer->blitCommandEncoder().leak() : nullptr;
}

void ApiMetal::EndEncoding(void* encoder)
{
    if (MTLCommandEncoder* mtlEncoder = ApiMetalAs<MTLCommandEncoder>(encoder))
        mtlEncoder->endEncoding();
}

void ApiMetal::SetColorStoreAction(void* renderEncoder, uint32_t storeAction, int32_t index)
{
    if (MTLRenderCommandEncoder* encoder = ApiMetalAs<MTLRenderCommandEncoder>(renderEncoder); encoder != nullptr && index >= 0)
        encoder->setColorStoreAction(MTLStoreAction(storeAction), NSUInteger(index));
}

void ApiMetal::SetDepthStoreAction(void* renderEncoder, uint32_t storeAction)
{
    if (MTLRenderCommandEncoder* encoder = ApiMetalAs<MTLRenderCommandEncoder>(renderEncoder))
        encoder->setDepthStoreAction(MTLStoreAction(storeAction));
}

void ApiMetal::SetViewport(void* renderEncoder, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (MTLRenderCommandEncoder* encoder = ApiMetalAs<MTLRenderCommandEncoder>(renderEncoder))
        encoder->setViewport(MTLViewport{double(x), double(y), double(width), double(height), 0.0, 1.0});
}

void ApiMetal::SetScissorRect(void* renderEncoder, uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
    if (MTLRenderCommandEncoder* encoder = ApiMetalAs<MTLRenderCommandEncoder>(renderEncoder))
        encoder->setScissorRect(MTLScissorRect{x, y, width, height});
}

void ApiMetal::SetStencilStoreAction(void* renderEncoder, uint32_t storeAction)
{
    if (MTLRenderCommandEncoder* encoder = ApiMetalAs<MTLRenderCommandEncoder>(renderEncoder))
        encoder->setStencilStoreAction(MTLStoreAction(storeAction));
}

bool ApiMetal::GetPassAttachment(void* passDescriptor, int32_t index, PassAttachment& attachment)
{
    MTLRenderPassAttachmentDescriptor* source = ApiMetalPassAttachment(passDescriptor, index);
    if (source == nullptr)
        return false;
    attachment.texture = source->texture.get();
    attachment.resolveTexture = source->resolveTexture.get();
    attachment.level = uint32_t(source->level);
    attachment.slice = uint32_t(source->slice);
    attachment.depthPlane = uint32_t(source->depthPlane);
    attachment.loadAction = uint32_t(source->loadAction);
    attachment.storeAction = uint32_t(source->storeAction);
    if (MTLRenderPassColorAttachmentDescriptor* color = kits::Cast<MTLRenderPassColorAttachmentDescriptor>(source))
    {
        attachment.clearColor[0] = color->clearColor.red;
        attachment.clearColor[1] = color->clearColor.green;
        attachment.clearColor[2] = color->clearColor.blue;
        attachment.clearColor[3] = color->clearColor.alpha;
    }
    else if (MTLRenderPassDepthAttachmentDescriptor* depth = kits::Cast<MTLRenderPassDepthAttachmentDescriptor>(source))
        attachment.clearColor[0] = depth->clearDepth;
    else if (MTLRenderPassStencilAttachmentDescriptor* stencil = kits::Cast<MTLRenderPassStencilAttachmentDescriptor>(source))
        attachment.clearColor[0] = double(stencil->clearStencil);
    return true;
}

bool ApiMetal::SetPassAttachment(void* passDescriptor, int32_t index, const PassAttachment& attachment)
{
    MTLRenderPassAttachmentDescriptor* target = ApiMetalPassAttachment(passDescriptor, index);
    if (target == nullptr)
        return false;
    target->texture = kits::Ref<MTLTexture>(ApiMetalTexture(attachment.texture));
    target->resolveTexture = kits::Ref<MTLTexture>(ApiMetalTexture(attachment.resolveTexture));
    target->level = attachment.level;
    target->slice = attachment.slice;
    target->depthPlane = attachment.depthPlane;
    target->loadAction = MTLLoadAction(attachment.loadAction);
    target->storeAction = MTLStoreAction(attachment.storeAction);
    if (MTLRenderPassColorAttachmentDescriptor* color = kits::Cast<MTLRenderPassColorAttachmentDescriptor>(target))
        color->clearColor = {attachment.clearColor[0], attachment.clearColor[1], attachment.clearColor[2], attachment.clearColor[3]};
    else if (MTLRenderPassDepthAttachmentDescriptor* depth = kits::Cast<MTLRenderPassDepthAttachmentDescriptor>(target))
        depth->clearDepth = attachment.clearColor[0];
    else if (MTLRenderPassStencilAttachmentDescriptor* stencil = kits::Cast<MTLRenderPassStencilAttachmentDescriptor>(target))
        stencil->clearStencil = uint32_t(attachment.clearColor[0]);
    return true;
}

void ApiMetal::Retain(void* object)
{
    if (object != nullptr)
        static_cast<kits::objc::Object*>(object)->retain();
}

void ApiMetal::Release(void* object)
{
    if (object != nullptr)
        static_cast<kits::objc::Object*>(object)->release();
}

void* ApiMetal::ClassNamed(void* bundle, const char* name)
{
    NSBundle* metalBundle = ApiMetalAs<NSBundle>(bundle);
    return metalBundle != nullptr ? metalBundle->classNamed(name) : nullptr;
}

void* ApiMetal::NewCommandBuffer(void* commandQueue)
{
    MTLCommandQueue* queue = ApiMetalAs<MTLCommandQueue>(commandQueue);
    return queue != nullptr ? queue->commandBuffer().leak() : nullptr;
}

void ApiMetal::CommitCommandBuffer(void* commandBuffer)
{
    if (MTLCommandBuffer* buffer = ApiMetalAs<MTLCommandBuffer>(commandBuffer))
        buffer->commit();
}

bool ApiMetal::DeviceSupportsSampleCount(void* device, int32_t count)
{
    MTLDevice* mtlDevice = ApiMetalAs<MTLDevice>(device);
    return mtlDevice != nullptr && count > 0 && mtlDevice->supportsTextureSampleCount(NSUInteger(count));
}

bool ApiMetal::DeviceSupportsMemorylessRenderTargets(void* device)
{
    MTLDevice* mtlDevice = ApiMetalAs<MTLDevice>(device);
    return mtlDevice != nullptr && mtlDevice->supportsMemorylessRenderTargets();
}

bool ApiMetal::GetTextureInfo(void* texture, TextureInfo& info)
{
    const MTLTexture* mtlTexture = ApiMetalTexture(texture);
    if (mtlTexture == nullptr)
        return false;
    info.width = uint32_t(mtlTexture->width());
    info.height = uint32_t(mtlTexture->height());
    info.pixelFormat = uint32_t(mtlTexture->pixelFormat());
    info.storageMode = uint32_t(mtlTexture->storageMode());
    info.sampleCount = uint32_t(mtlTexture->sampleCount());
    info.textureType = uint32_t(mtlTexture->textureType());
    info.depth = uint32_t(mtlTexture->depth());
    info.mipCount = uint32_t(mtlTexture->mipmapLevelCount());
    info.arrayLength = uint32_t(mtlTexture->arrayLength());
    info.usage = uint32_t(mtlTexture->usage());
    info.framebufferOnly = mtlTexture->framebufferOnly();
    return true;
}

void ApiMetal::ClearColor(void* texture, const float color[4])
{
    if (MTLTexture* mtlTexture = ApiMetalTexture(texture))
        mtlTexture->fill(color);
}

void ApiMetal::ClearDepth(void* texture, float depth)
{
    if (MTLTexture* mtlTexture = ApiMetalTexture(texture))
        mtlTexture->fillDepth(depth);
}

void ApiMetal::ClearStencil(void* texture, int32_t stencil)
{
    if (MTLTexture* mtlTexture = ApiMetalTexture(texture))
        mtlTexture->fillStencil(uint8_t(stencil));
}

bool ApiMetal::CopyTexture(void* destination, void* source)
{
    MTLTexture* to = ApiMetalTexture(destination);
    return to != nullptr && to->copyScaledFrom(ApiMetalTexture(source), false);
}

bool ApiMetal::CopyTextureIntoRect(void* destination, void* source, const Region& rect)
{
    MTLTexture* to = ApiMetalTexture(destination);
    return to != nullptr && to->copyScaledFrom(ApiMetalTexture(source), false, MTLRegion{MTLOrigin{rect.x, rect.y, 0}, MTLSize{rect.width, rect.height, 1}});
}

void ApiMetal::SetLabel(void* object, const char* label)
{
    kits::objc::Object* target = static_cast<kits::objc::Object*>(object);
    if (MTLBuffer* buffer = kits::Cast<MTLBuffer>(target))
        buffer->setLabel(label);
    else if (MTLTexture* texture = kits::Cast<MTLTexture>(target))
        texture->setLabel(label);
    else if (MTLHeap* heap = kits::Cast<MTLHeap>(target))
        heap->setLabel(label);
    else if (MTLCommandEncoder* encoder = kits::Cast<MTLCommandEncoder>(target))
        encoder->setLabel(label);
    else if (MTLFunction* function = kits::Cast<MTLFunction>(target))
        function->label = label != nullptr ? label : "";
}

const char* ApiMetal::GetTextureLabel(void* texture)
{
    MTLTexture* mtlTexture = ApiMetalTexture(texture);
    return mtlTexture != nullptr && !mtlTexture->label().empty() ? mtlTexture->label().c_str() : nullptr;
}

void* ApiMetal::NewBuffer(void* device, uint64_t length, uint64_t options)
{
    MTLDevice* mtlDevice = ApiMetalAs<MTLDevice>(device);
    return mtlDevice != nullptr ? mtlDevice->newBufferWithLength(NSUInteger(length), MTLResourceOptions(options)).leak() : nullptr;
}

void* ApiMetal::BufferContents(void* buffer)
{
    MTLBuffer* mtlBuffer = ApiMetalAs<MTLBuffer>(buffer);
    return mtlBuffer != nullptr ? mtlBuffer->contents() : nullptr;
}

uint64_t ApiMetal::BufferLength(void* buffer)
{
    MTLBuffer* mtlBuffer = ApiMetalAs<MTLBuffer>(buffer);
    return mtlBuffer != nullptr ? mtlBuffer->length() : 0;
}

uint32_t ApiMetal::BufferStorageMode(void* buffer)
{
    MTLBuffer* mtlBuffer = ApiMetalAs<MTLBuffer>(buffer);
    return mtlBuffer != nullptr ? uint32_t(mtlBuffer->storageMode()) : 0;
}

void ApiMetal::SetHeapDescriptor(void* heapDescriptor, uint64_t size, uint32_t storageMode)
{
    if (MTLHeapDescriptor* descriptor = ApiMetalAs<MTLHeapDescriptor>(heapDescriptor))
    {
        descriptor->size = NSUInteger(size);
        descriptor->storageMode = MTLStorageMode(storageMode);
    }
}

uint64_t ApiMetal::HeapBufferSize(void* device, uint64_t length, uint64_t options)
{
    MTLDevice* mtlDevice = ApiMetalAs<MTLDevice>(device);
    return mtlDevice != nullptr ? mtlDevice->heapBufferSizeAndAlignWithLength(NSUInteger(length), MTLResourceOptions(options)).width : 0;
}

void* ApiMetal::NewHeap(void* device, void* heapDescriptor)
{
    MTLDevice* mtlDevice = ApiMetalAs<MTLDevice>(device);
    return mtlDevice != nullptr ? mtlDevice->newHeapWithDescriptor(ApiMetalAs<MTLHeapDescriptor>(heapDescriptor)).leak() : nullptr;
}

void* ApiMetal::NewHeapBuffer(void* heap, uint64_t length, uint64_t options)
{
    MTLHeap* mtlHeap = ApiMetalAs<MTLHeap>(heap);
    return mtlHeap != nullptr ? mtlHeap->newBufferWithLength(NSUInteger(length), MTLResourceOptions(options)).leak() : nullptr;
}

bool ApiMetal::IsHeapBuffer(void* buffer)
{
    MTLBuffer* mtlBuffer = ApiMetalAs<MTLBuffer>(buffer);
    return mtlBuffer != nullptr && mtlBuffer->heap() != nullptr;
}

void ApiMetal::MakeAliasable(void* buffer)
{
    if (MTLBuffer* mtlBuffer = ApiMetalAs<MTLBuffer>(buffer))
        mtlBuffer->makeAliasable();
}

void ApiMetal::SetHeapPurgeableState(void* heap, uint32_t state)
{
    if (MTLHeap* mtlHeap = ApiMetalAs<MTLHeap>(heap))
        mtlHeap->setPurgeableState(MTLPurgeableState(state));
}

void* ApiMetal::NewFence(void* device)
{
    MTLDevice* mtlDevice = ApiMetalAs<MTLDevice>(device);
    return mtlDevice != nullptr ? mtlDevice->newFence().leak() : nullptr;
}

uint32_t ApiMetal::CommandBufferStatus(void* commandBuffer)
{
    MTLCommandBuffer* buffer = ApiMetalAs<MTLCommandBuffer>(commandBuffer);
    return buffer != nullptr ? uint32_t(buffer->status()) : 0;
}

void ApiMetal::SetTextureDescriptor(void* textureDescriptor, const TextureDescription& description)
{
    MTLTextureDescriptor* descriptor = ApiMetalAs<MTLTextureDescriptor>(textureDescriptor);
    if (descriptor == nullptr)
        return;
    descriptor->textureType = MTLTextureType(description.textureType);
    descriptor->pixelFormat = MTLPixelFormat(description.pixelFormat);
    descriptor->width = description.width;
    descriptor->height = description.height;
    descriptor->depth = description.depth;
    descriptor->mipmapLevelCount = description.mipCount;
    descriptor->arrayLength = description.arrayLength;
    descriptor->sampleCount = description.sampleCount;
    descriptor->usage = NSUInteger(description.usage);
    descriptor->storageMode = MTLStorageMode((description.resourceOptions >> MTLResourceStorageModeShift) & 0xF);
}

void* ApiMetal::NewTexture(void* device, void* textureDescriptor)
{
    MTLDevice* mtlDevice = ApiMetalAs<MTLDevice>(device);
    return mtlDevice != nullptr ? mtlDevice->newTextureWithDescriptor(ApiMetalAs<MTLTextureDescriptor>(textureDescriptor)).leak() : nullptr;
}

void* ApiMetal::New2DTexture(void* device, uint32_t pixelFormat, uint32_t width, uint32_t height, bool mipmapped)
{
    MTLDevice* mtlDevice = ApiMetalAs<MTLDevice>(device);
    if (mtlDevice == nullptr)
        return nullptr;
    kits::Ref<MTLTextureDescriptor> descriptor = MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(MTLPixelFormat(pixelFormat), width, height, mipmapped);
    return mtlDevice->newTextureWithDescriptor(descriptor.get()).leak();
}

void ApiMetal::ReplaceRegion(void* texture, const Region& region, uint32_t level, uint32_t slice, const void* bytes, uint32_t bytesPerRow, uint32_t bytesPerImage)
{
    if (MTLTexture* mtlTexture = ApiMetalTexture(texture))
        mtlTexture->replaceRegion(MTLRegionMake3D(region.x, region.y, region.z, region.width, region.height, region.depth), level, slice, bytes, bytesPerRow, bytesPerImage);
}

void* ApiMetal::NewTextureView(void* texture, uint32_t pixelFormat)
{
    MTLTexture* mtlTexture = ApiMetalTexture(texture);
    return mtlTexture != nullptr ? mtlTexture->newTextureViewWithPixelFormat(MTLPixelFormat(pixelFormat)).leak() : nullptr;
}

void* ApiMetal::NewTextureView(void* texture, uint32_t pixelFormat, uint32_t textureType, uint32_t firstLevel, uint32_t levels, uint32_t firstSlice, uint32_t slices)
{
    MTLTexture* mtlTexture = ApiMetalTexture(texture);
    return mtlTexture != nullptr ? mtlTexture->newTextureViewWithPixelFormat(MTLPixelFormat(pixelFormat), MTLTextureType(textureType), NSMakeRange(firstLevel, levels),
                                                                             NSMakeRange(firstSlice, slices))
                                       .leak()
                                 : nullptr;
}

bool ApiMetal::SetVertexAttribute(void* vertexDescriptor, uint32_t index, const VertexAttribute& attribute)
{
    MTLVertexDescriptor* descriptor = ApiMetalAs<MTLVertexDescriptor>(vertexDescriptor);
    if (descriptor == nullptr || index >= MTLVertexDescriptor::kSlotCount)
        return false;
    descriptor->attributes[index] = {attribute.format, attribute.offset, attribute.bufferIndex};
    return true;
}

bool ApiMetal::SetVertexLayout(void* vertexDescriptor, uint32_t index, const VertexLayout& layout)
{
    MTLVertexDescriptor* descriptor = ApiMetalAs<MTLVertexDescriptor>(vertexDescriptor);
    if (descriptor == nullptr || index >= MTLVertexDescriptor::kSlotCount)
        return false;
    descriptor->layouts[index] = {layout.stride, MTLVertexStepFunction(layout.stepFunction), layout.stepRate};
    return true;
}

bool ApiMetal::GetVertexAttribute(void* vertexDescriptor, uint32_t index, VertexAttribute& attribute)
{
    MTLVertexDescriptor* descriptor = ApiMetalAs<MTLVertexDescriptor>(vertexDescriptor);
    if (descriptor == nullptr || index >= MTLVertexDescriptor::kSlotCount)
        return false;
    const MTLVertexDescriptor::Attribute& source = descriptor->attributes[index];
    attribute = {uint32_t(source.format), uint32_t(source.offset), uint32_t(source.bufferIndex)};
    return true;
}

bool ApiMetal::GetVertexLayout(void* vertexDescriptor, uint32_t index, VertexLayout& layout)
{
    MTLVertexDescriptor* descriptor = ApiMetalAs<MTLVertexDescriptor>(vertexDescriptor);
    if (descriptor == nullptr || index >= MTLVertexDescriptor::kSlotCount)
        return false;
    const MTLVertexDescriptor::Layout& source = descriptor->layouts[index];
    layout = {uint32_t(source.stride), uint32_t(source.stepFunction), uint32_t(source.stepRate)};
    return true;
}

void ApiMetal::SetSamplerDescriptor(void* samplerDescriptor, const SamplerDescription& description)
{
    MTLSamplerDescriptor* descriptor = ApiMetalAs<MTLSamplerDescriptor>(samplerDescriptor);
    if (descriptor == nullptr)
        return;
    descriptor->minFilter = MTLSamplerMinMagFilter(description.minFilter);
    descriptor->magFilter = MTLSamplerMinMagFilter(description.magFilter);
    descriptor->mipFilter = MTLSamplerMipFilter(description.mipFilter);
    if (description.maxAnisotropy != 0)
        descriptor->maxAnisotropy = description.maxAnisotropy;
    descriptor->sAddressMode = MTLSamplerAddressMode(description.addressS);
    descriptor->tAddressMode = MTLSamplerAddressMode(description.addressT);
    descriptor->rAddressMode = MTLSamplerAddressMode(description.addressR);
    descriptor->label = description.label != nullptr ? description.label : "";
}

void* ApiMetal::NewSamplerState(void* device, void* samplerDescriptor)
{
    MTLDevice* mtlDevice = ApiMetalAs<MTLDevice>(device);
    return mtlDevice != nullptr ? mtlDevice->newSamplerStateWithDescriptor(ApiMetalAs<MTLSamplerDescriptor>(samplerDescriptor)).leak() : nullptr;
}

void ApiMetal::BlitCopyBuffer(void* blitEncoder, void* source, uint64_t sourceOffset, void* destination, uint64_t destinationOffset, uint64_t size)
{
    if (MTLBlitCommandEncoder* encoder = ApiMetalAs<MTLBlitCommandEncoder>(blitEncoder))
        encoder->copyFromBuffer(ApiMetalAs<MTLBuffer>(source), NSUInteger(sourceOffset), ApiMetalAs<MTLBuffer>(destination), NSUInteger(destinationOffset), NSUInteger(size));
}

void ApiMetal::BlitCopyTexture(void* blitEncoder, void* source, uint32_t sourceSlice, uint32_t sourceLevel, const Region& sourceRegion, void* destination,
                               uint32_t destinationSlice, uint32_t destinationLevel, uint32_t destinationX, uint32_t destinationY, uint32_t destinationZ)
{
    if (MTLBlitCommandEncoder* encoder = ApiMetalAs<MTLBlitCommandEncoder>(blitEncoder))
        encoder->copyFromTexture(ApiMetalTexture(source), sourceSlice, sourceLevel, MTLOrigin{sourceRegion.x, sourceRegion.y, sourceRegion.z},
                                 MTLSize{sourceRegion.width, sourceRegion.height, sourceRegion.depth}, ApiMetalTexture(destination), destinationSlice, destinationLevel,
                                 MTLOrigin{destinationX, destinationY, destinationZ});
}

void ApiMetal::BlitGenerateMipmaps(void* blitEncoder, void* texture)
{
    if (MTLBlitCommandEncoder* encoder = ApiMetalAs<MTLBlitCommandEncoder>(blitEncoder))
        encoder->generateMipmapsForTexture(ApiMetalTexture(texture));
}

namespace
{
template<typename Compute, typename Vertex, typename Fragment>
void ApiMetalBind(void* encoder, int32_t kind, Compute compute, Vertex vertex, Fragment fragment)
{
    if (kind == 0)
    {
        if (MTLComputeCommandEncoder* computeEncoder = ApiMetalAs<MTLComputeCommandEncoder>(encoder))
            compute(*computeEncoder);
    }
    else if (MTLRenderCommandEncoder* renderEncoder = ApiMetalAs<MTLRenderCommandEncoder>(encoder))
    {
        if (kind == 1)
            vertex(*renderEncoder);
        else if (kind == 2)
            fragment(*renderEncoder);
    }
}

// The handles as the kit's objects (nulls kept).
template<typename T>
std::vector<T*> ApiMetalObjects(void* const* handles, uint32_t count)
{
    std::vector<T*> objects(count, nullptr);
    for (uint32_t i = 0; handles != nullptr && i < count; ++i)
        objects[i] = ApiMetalAs<T>(handles[i]);
    return objects;
}
}

void ApiMetal::SetEncoderTexture(void* encoder, int32_t kind, void* texture, uint32_t index)
{
    MTLTexture* t = ApiMetalTexture(texture);
    ApiMetalBind(
        encoder, kind, [&](MTLComputeCommandEncoder& e) { e.setTexture(t, index); }, [&](MTLRenderCommandEncoder& e) { e.setVertexTexture(t, index); },
        [&](MTLRenderCommandEncoder& e) { e.setFragmentTexture(t, index); });
}

void ApiMetal::SetEncoderBuffer(void* encoder, int32_t kind, void* buffer, uint64_t offset, uint32_t index)
{
    MTLBuffer* b = ApiMetalAs<MTLBuffer>(buffer);
    ApiMetalBind(
        encoder, kind, [&](MTLComputeCommandEncoder& e) { e.setBuffer(b, offset, index); }, [&](MTLRenderCommandEncoder& e) { e.setVertexBuffer(b, offset, index); },
        [&](MTLRenderCommandEncoder& e) { e.setFragmentBuffer(b, offset, index); });
}

void ApiMetal::SetEncoderBufferOffset(void* encoder, int32_t kind, uint64_t offset, uint32_t index)
{
    ApiMetalBind(
        encoder, kind, [&](MTLComputeCommandEncoder& e) { e.setBufferOffset(offset, index); }, [&](MTLRenderCommandEncoder& e) { e.setVertexBufferOffset(offset, index); },
        [&](MTLRenderCommandEncoder& e) { e.setFragmentBufferOffset(offset, index); });
}

void ApiMetal::SetEncoderBuffers(void* encoder, int32_t kind, void* const* buffers, const uint64_t* offsets, uint32_t first, uint32_t count)
{
    const std::vector<MTLBuffer*> b = ApiMetalObjects<MTLBuffer>(buffers, count);
    const std::vector<NSUInteger> o(offsets, offsets + count);
    const NSRange range{first, count};
    ApiMetalBind(
        encoder, kind, [&](MTLComputeCommandEncoder& e) { e.setBuffers(b.data(), o.data(), range); },
        [&](MTLRenderCommandEncoder& e) { e.setVertexBuffers(b.data(), o.data(), range); },
        [&](MTLRenderCommandEncoder& e) { e.setFragmentBuffers(b.data(), o.data(), range); });
}

void ApiMetal::SetDepthStencilDescriptor(void* depthStencilDescriptor, void* stencilDescriptorClass, const DepthStencilDescription& description)
{
    MTLDepthStencilDescriptor* descriptor = ApiMetalAs<MTLDepthStencilDescriptor>(depthStencilDescriptor);
    if (descriptor == nullptr)
        return;
    descriptor->depthCompareFunction = description.depthCompare;
    descriptor->depthWriteEnabled = description.depthWrite;
    descriptor->label = description.label != nullptr ? description.label : "";
    const StencilFaceDescription* faces[2] = {&description.front, &description.back};
    kits::Ref<MTLStencilDescriptor>* targets[2] = {&descriptor->frontFaceStencil, &descriptor->backFaceStencil};
    for (int face = 0; face < 2; ++face)
    {
        *targets[face] = nullptr;
        if (!faces[face]->enabled)
            continue;
        void* made = NewObjectOfClass(stencilDescriptorClass);
        MTLStencilDescriptor* stencil = ApiMetalAs<MTLStencilDescriptor>(made);
        if (stencil == nullptr)
        {
            Release(made);
            continue;
        }
        stencil->stencilCompareFunction = faces[face]->compare;
        stencil->stencilFailureOperation = faces[face]->failOperation;
        stencil->depthFailureOperation = faces[face]->depthFailOperation;
        stencil->depthStencilPassOperation = faces[face]->passOperation;
        stencil->readMask = faces[face]->readMask;
        stencil->writeMask = faces[face]->writeMask;
        *targets[face] = kits::Ref<MTLStencilDescriptor>(stencil);
        Release(made);
    }
}

void* ApiMetal::NewDepthStencilState(void* device, void* depthStencilDescriptor)
{
    MTLDevice* mtlDevice = ApiMetalAs<MTLDevice>(device);
    return mtlDevice != nullptr ? mtlDevice->newDepthStencilStateWithDescriptor(ApiMetalAs<MTLDepthStencilDescriptor>(depthStencilDescriptor)).leak() : nullptr;
}

void ApiMetal::SetRenderPipelineState(void* renderEncoder, void* pipelineState)
{
    if (MTLRenderCommandEncoder* encoder = ApiMetalAs<MTLRenderCommandEncoder>(renderEncoder))
        encoder->setRenderPipelineState(ApiMetalAs<MTLRenderPipelineState>(pipelineState));
}

void ApiMetal::SetDepthStencilState(void* renderEncoder, void* depthStencilState)
{
    if (MTLRenderCommandEncoder* encoder = ApiMetalAs<MTLRenderCommandEncoder>(renderEncoder))
        encoder->setDepthStencilState(ApiMetalAs<MTLDepthStencilState>(depthStencilState));
}

void ApiMetal::SetStencilReferenceValue(void* renderEncoder, uint32_t value)
{
    if (MTLRenderCommandEncoder* encoder = ApiMetalAs<MTLRenderCommandEncoder>(renderEncoder))
        encoder->setStencilReferenceValue(value);
}

void ApiMetal::SetCullMode(void* renderEncoder, uint32_t cullMode)
{
    if (MTLRenderCommandEncoder* encoder = ApiMetalAs<MTLRenderCommandEncoder>(renderEncoder))
        encoder->setCullMode(cullMode);
}

void ApiMetal::SetFrontFacingWinding(void* renderEncoder, uint32_t winding)
{
    if (MTLRenderCommandEncoder* encoder = ApiMetalAs<MTLRenderCommandEncoder>(renderEncoder))
        encoder->setFrontFacingWinding(winding);
}

void ApiMetal::SetDepthBias(void* renderEncoder, float depthBias, float slopeScale, float clamp)
{
    if (MTLRenderCommandEncoder* encoder = ApiMetalAs<MTLRenderCommandEncoder>(renderEncoder))
        encoder->setDepthBias(depthBias, slopeScale, clamp);
}

bool ApiMetal::SetDepthClipMode(void* renderEncoder, uint32_t mode)
{
    MTLRenderCommandEncoder* encoder = ApiMetalAs<MTLRenderCommandEncoder>(renderEncoder);
    if (encoder == nullptr || !MTLProtocolDeclaresSelector("MTLRenderCommandEncoder", "setDepthClipMode:"))
        return false;
    encoder->setDepthClipMode(mode);
    return true;
}

void ApiMetal::SetTriangleFillMode(void* renderEncoder, uint32_t mode)
{
    if (MTLRenderCommandEncoder* encoder = ApiMetalAs<MTLRenderCommandEncoder>(renderEncoder))
        encoder->setTriangleFillMode(mode);
}

void ApiMetal::DrawPrimitives(void* renderEncoder, uint32_t primitiveType, uint64_t vertexStart, uint64_t vertexCount, uint64_t instanceCount)
{
    if (MTLRenderCommandEncoder* encoder = ApiMetalAs<MTLRenderCommandEncoder>(renderEncoder))
        encoder->drawPrimitives(primitiveType, vertexStart, vertexCount, instanceCount);
}

void ApiMetal::DrawIndexedPrimitives(void* renderEncoder, uint32_t primitiveType, uint64_t indexCount, uint32_t indexType, void* indexBuffer, uint64_t indexBufferOffset,
                                     uint64_t instanceCount)
{
    if (MTLRenderCommandEncoder* encoder = ApiMetalAs<MTLRenderCommandEncoder>(renderEncoder))
        encoder->drawIndexedPrimitives(primitiveType, indexCount, indexType, ApiMetalAs<MTLBuffer>(indexBuffer), indexBufferOffset, instanceCount);
}

void ApiMetal::DrawPrimitivesIndirect(void* renderEncoder, uint32_t primitiveType, void* indirectBuffer, uint64_t indirectBufferOffset)
{
    if (MTLRenderCommandEncoder* encoder = ApiMetalAs<MTLRenderCommandEncoder>(renderEncoder))
        encoder->drawPrimitivesIndirect(primitiveType, ApiMetalAs<MTLBuffer>(indirectBuffer), indirectBufferOffset);
}

void ApiMetal::DrawIndexedPrimitivesIndirect(void* renderEncoder, uint32_t primitiveType, uint32_t indexType, void* indexBuffer, uint64_t indexBufferOffset, void* indirectBuffer,
                                             uint64_t indirectBufferOffset)
{
    if (MTLRenderCommandEncoder* encoder = ApiMetalAs<MTLRenderCommandEncoder>(renderEncoder))
        encoder->drawIndexedPrimitivesIndirect(primitiveType, indexType, ApiMetalAs<MTLBuffer>(indexBuffer), indexBufferOffset, ApiMetalAs<MTLBuffer>(indirectBuffer),
                                               indirectBufferOffset);
}

void ApiMetal::SetEncoderTextures(void* encoder, int32_t kind, void* const* textures, uint32_t first, uint32_t count)
{
    const std::vector<MTLTexture*> t = ApiMetalObjects<MTLTexture>(textures, count);
    const NSRange range = NSMakeRange(first, count);
    ApiMetalBind(
        encoder, kind, [&](MTLComputeCommandEncoder& e) { e.setTextures(t.data(), range); }, [&](MTLRenderCommandEncoder& e) { e.setVertexTextures(t.data(), range); },
        [&](MTLRenderCommandEncoder& e) { e.setFragmentTextures(t.data(), range); });
}

void ApiMetal::SetEncoderSamplerState(void* encoder, int32_t kind, void* sampler, uint32_t index)
{
    MTLSamplerState* state = ApiMetalAs<MTLSamplerState>(sampler);
    ApiMetalBind(
        encoder, kind, [&](MTLComputeCommandEncoder& e) { e.setSamplerState(state, index); }, [&](MTLRenderCommandEncoder& e) { e.setVertexSamplerState(state, index); },
        [&](MTLRenderCommandEncoder& e) { e.setFragmentSamplerState(state, index); });
}

void ApiMetal::SetEncoderSamplerStates(void* encoder, int32_t kind, void* const* samplers, uint32_t first, uint32_t count)
{
    const std::vector<MTLSamplerState*> states = ApiMetalObjects<MTLSamplerState>(samplers, count);
    const NSRange range = NSMakeRange(first, count);
    ApiMetalBind(
        encoder, kind, [&](MTLComputeCommandEncoder& e) { e.setSamplerStates(states.data(), range); },
        [&](MTLRenderCommandEncoder& e) { e.setVertexSamplerStates(states.data(), range); },
        [&](MTLRenderCommandEncoder& e) { e.setFragmentSamplerStates(states.data(), range); });
}

// Also the compute calls' (ApiMetalCompute.cpp).
void ApiMetalErrorText(const NSError* error, ApiMetal::ErrorText& text)
{
    text = ApiMetal::ErrorText();
    if (error == nullptr)
        return;
    text.present = true;
    kits::Ref<NSString> description = error->localizedDescription();
    kits::Ref<NSString> reason = error->localizedFailureReason();
    std::snprintf(text.description, sizeof(text.description), "%s", description != nullptr ? description->UTF8String() : "<unknown>");
    std::snprintf(text.failureReason, sizeof(text.failureReason), "%s", reason != nullptr ? reason->UTF8String() : "");
}

void* ApiMetal::NewLibraryWithSource(void* device, void* compileOptionsClass, const char* source, size_t length, bool fastMath, ErrorText& error)
{
    error = ErrorText();
    MTLDevice* mtlDevice = ApiMetalAs<MTLDevice>(device);
    if (mtlDevice == nullptr || source == nullptr)
        return nullptr;
    kits::Ref<MTLCompileOptions> options = kits::Adopt(ApiMetalAs<MTLCompileOptions>(NewObjectOfClass(compileOptionsClass)));
    if (options != nullptr)
        options->fastMathEnabled = fastMath;
    kits::Ref<NSError> compileError;
    kits::Ref<MTLLibrary> library = mtlDevice->newLibraryWithSource(std::string(source, length), options.get(), &compileError);
    ApiMetalErrorText(compileError.get(), error);
    return library.leak();
}

void* ApiMetal::NewFunctionWithName(void* library, const char* name)
{
    MTLLibrary* mtlLibrary = ApiMetalAs<MTLLibrary>(library);
    return mtlLibrary != nullptr ? mtlLibrary->newFunctionWithName(name).leak() : nullptr;
}

bool ApiMetal::GetFunctionInfo(void* function, FunctionInfo& info)
{
    MTLFunction* mtlFunction = ApiMetalAs<MTLFunction>(function);
    if (mtlFunction == nullptr)
        return false;
    info.functionType = uint32_t(mtlFunction->functionType);
    info.patchType = uint32_t(mtlFunction->patchType);
    info.patchControlPointCount = uint32_t(mtlFunction->patchControlPointCount);
    return true;
}

uint32_t ApiMetal::GetFunctionAttributes(void* function, FunctionAttribute* attributes, uint32_t count)
{
    MTLFunction* mtlFunction = ApiMetalAs<MTLFunction>(function);
    if (mtlFunction == nullptr)
        return 0;
    const std::vector<kits::Ref<MTLVertexAttribute>>& inputs = mtlFunction->stageInputAttributes();
    for (uint32_t i = 0; i < count && i < inputs.size(); ++i)
    {
        attributes[i].attributeIndex = uint32_t(inputs[i]->attributeIndex);
        attributes[i].dataType = uint32_t(inputs[i]->attributeType);
        attributes[i].patchData = inputs[i]->isPatchData;
        attributes[i].patchControlPointData = inputs[i]->isPatchControlPointData;
    }
    return uint32_t(inputs.size());
}

void ApiMetal::SetPipelineColorAttachment(void* pipelineDescriptor, uint32_t index, const PipelineColorAttachment& attachment)
{
    MTLRenderPipelineDescriptor* descriptor = ApiMetalAs<MTLRenderPipelineDescriptor>(pipelineDescriptor);
    MTLRenderPipelineColorAttachmentDescriptor* color = descriptor != nullptr ? descriptor->colorAttachment(index) : nullptr;
    if (color == nullptr)
        return;
    color->pixelFormat = MTLPixelFormat(attachment.pixelFormat);
    color->blendingEnabled = attachment.blendingEnabled;
    color->rgbBlendOperation = attachment.rgbBlendOperation;
    color->alphaBlendOperation = attachment.alphaBlendOperation;
    color->sourceRGBBlendFactor = attachment.sourceRGBBlendFactor;
    color->destinationRGBBlendFactor = attachment.destinationRGBBlendFactor;
    color->sourceAlphaBlendFactor = attachment.sourceAlphaBlendFactor;
    color->destinationAlphaBlendFactor = attachment.destinationAlphaBlendFactor;
    color->writeMask = attachment.writeMask;
}

void ApiMetal::SetPipelineDescriptor(void* pipelineDescriptor, const PipelineDescription& description)
{
    MTLRenderPipelineDescriptor* descriptor = ApiMetalAs<MTLRenderPipelineDescriptor>(pipelineDescriptor);
    if (descriptor == nullptr)
        return;
    descriptor->vertexFunction = kits::Ref<MTLFunction>(ApiMetalAs<MTLFunction>(description.vertexFunction));
    descriptor->fragmentFunction = kits::Ref<MTLFunction>(ApiMetalAs<MTLFunction>(description.fragmentFunction));
    descriptor->vertexDescriptor = kits::Ref<MTLVertexDescriptor>(ApiMetalAs<MTLVertexDescriptor>(description.vertexDescriptor));
    descriptor->label = description.label != nullptr ? description.label : "";
    descriptor->depthAttachmentPixelFormat = MTLPixelFormat(description.depthPixelFormat);
    descriptor->stencilAttachmentPixelFormat = MTLPixelFormat(description.stencilPixelFormat);
    descriptor->sampleCount = description.sampleCount;
    descriptor->alphaToCoverageEnabled = description.alphaToCoverage;
    if (!description.tessellated)
        return;
    descriptor->tessellationPartitionMode = description.tessellationPartitionMode;
    descriptor->maxTessellationFactor = description.maxTessellationFactor;
    descriptor->tessellationFactorScaleEnabled = false;
    descriptor->tessellationFactorFormat = 0;
    descriptor->tessellationControlPointIndexType = 0;
    descriptor->tessellationFactorStepFunction = description.tessellationFactorStepFunction;
    descriptor->tessellationOutputWindingOrder = description.tessellationOutputWindingOrder;
}

void* ApiMetal::NewRenderPipelineState(void* device, void* pipelineDescriptor, ErrorText& error)
{
    error = ErrorText();
    MTLDevice* mtlDevice = ApiMetalAs<MTLDevice>(device);
    if (mtlDevice == nullptr)
        return nullptr;
    kits::Ref<NSError> pipelineError;
    kits::Ref<MTLRenderPipelineState> state =
        mtlDevice->newRenderPipelineStateWithDescriptor(ApiMetalAs<MTLRenderPipelineDescriptor>(pipelineDescriptor), &pipelineError);
    ApiMetalErrorText(pipelineError.get(), error);
    return state.leak();
}
