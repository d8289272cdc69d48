// The engine's Metal calls over the platform's Metal.
#include "Runtime/GfxDevice/metal/ApiMetal.h"
#include <new>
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
