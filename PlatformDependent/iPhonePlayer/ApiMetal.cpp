// The engine's Metal calls over the platform's Metal.
#include "Runtime/GfxDevice/metal/ApiMetal.h"
#include "Kits/Foundation/NSBundle.h"
#include "Kits/Metal/Metal.h"

namespace
{
MTLTexture* ApiMetalTexture(void* texture)
{
    return kits::Cast<MTLTexture>(static_cast<kits::objc::Object*>(texture));
}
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
    NSBundle* metalBundle = kits::Cast<NSBundle>(static_cast<kits::objc::Object*>(bundle));
    return metalBundle != nullptr ? metalBundle->classNamed(name) : nullptr;
}

void* ApiMetal::NewCommandBuffer(void* commandQueue)
{
    MTLCommandQueue* queue = kits::Cast<MTLCommandQueue>(static_cast<kits::objc::Object*>(commandQueue));
    return queue != nullptr ? queue->commandBuffer().leak() : nullptr;
}

void ApiMetal::CommitCommandBuffer(void* commandBuffer)
{
    if (MTLCommandBuffer* buffer = kits::Cast<MTLCommandBuffer>(static_cast<kits::objc::Object*>(commandBuffer)))
        buffer->commit();
}

void ApiMetal::WaitUntilCompleted(void* commandBuffer)
{
    if (MTLCommandBuffer* buffer = kits::Cast<MTLCommandBuffer>(static_cast<kits::objc::Object*>(commandBuffer)))
        buffer->waitUntilCompleted();
}

bool ApiMetal::DeviceSupportsSampleCount(void* device, int32_t count)
{
    MTLDevice* mtlDevice = kits::Cast<MTLDevice>(static_cast<kits::objc::Object*>(device));
    return mtlDevice != nullptr && count > 0 && mtlDevice->supportsTextureSampleCount(NSUInteger(count));
}

bool ApiMetal::DeviceSupportsMemorylessRenderTargets(void* device)
{
    MTLDevice* mtlDevice = kits::Cast<MTLDevice>(static_cast<kits::objc::Object*>(device));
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
