// The engine's Metal calls that read pixels back, over the platform's Metal.
#include "Runtime/GfxDevice/metal/ApiMetal.h"
#include "Kits/Metal/Metal.h"

namespace
{
template<typename T>
T* ApiMetalReadbackAs(void* object)
{
    return kits::Cast<T>(static_cast<kits::objc::Object*>(object));
}
} // namespace

void ApiMetal::GetBytes(void* texture, void* bytes, uint32_t bytesPerRow, uint32_t bytesPerImage, const Region& region, uint32_t level, uint32_t slice)
{
    if (const MTLTexture* mtlTexture = ApiMetalReadbackAs<MTLTexture>(texture))
        mtlTexture->getBytes(bytes, bytesPerRow, bytesPerImage, MTLRegionMake3D(region.x, region.y, region.z, region.width, region.height, region.depth), level, slice);
}

void ApiMetal::BlitCopyTextureToBuffer(void* blitEncoder, void* source, uint32_t sourceSlice, uint32_t sourceLevel, const Region& sourceRegion, void* destination,
                                       uint64_t destinationOffset, uint32_t bytesPerRow, uint32_t bytesPerImage)
{
    if (MTLBlitCommandEncoder* encoder = ApiMetalReadbackAs<MTLBlitCommandEncoder>(blitEncoder))
        encoder->copyFromTexture(ApiMetalReadbackAs<MTLTexture>(source), sourceSlice, sourceLevel, MTLOrigin{sourceRegion.x, sourceRegion.y, sourceRegion.z},
                                 MTLSize{sourceRegion.width, sourceRegion.height, sourceRegion.depth}, ApiMetalReadbackAs<MTLBuffer>(destination),
                                 NSUInteger(destinationOffset), bytesPerRow, bytesPerImage);
}

void ApiMetal::GetCommandBufferGpuTimes(void* commandBuffer, double& start, double& end)
{
    const MTLCommandBuffer* buffer = ApiMetalReadbackAs<MTLCommandBuffer>(commandBuffer);
    start = buffer != nullptr ? buffer->GPUStartTime() : 0.0;
    end = buffer != nullptr ? buffer->GPUEndTime() : 0.0;
}
