// Stage input descriptors and the tessellation calls of the software Metal device's encoders:
// recorded with their values, nothing is tessellated.
#include "Kits/Metal/MetalStageInput.h"
#include <cstring>

KITS_OBJC_IMPLEMENT_CLASS(MTLStageInputOutputDescriptor, nullptr)

kits::Ref<MTLStageInputOutputDescriptor> MTLStageInputOutputDescriptor::stageInputOutputDescriptor()
{
    return kits::New<MTLStageInputOutputDescriptor>();
}

void MTLComputeCommandEncoder::setStageInRegion(MTLRegion region)
{
    if (open("setStageInRegion:"))
        record("setStageInRegion:", {region.origin.x, region.origin.y, region.origin.z, region.size.width, region.size.height, region.size.depth}, {});
}

void MTLRenderCommandEncoder::setTessellationFactorBuffer(MTLBuffer* buffer, NSUInteger offset, NSUInteger instanceStride)
{
    if (open("setTessellationFactorBuffer:offset:instanceStride:"))
        record("setTessellationFactorBuffer:offset:instanceStride:", {offset, instanceStride}, {kits::Ref<NSObject>(buffer)});
}

void MTLRenderCommandEncoder::setTessellationFactorScale(float scale)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &scale, sizeof(bits));
    if (open("setTessellationFactorScale:"))
        record("setTessellationFactorScale:", {bits}, {});
}

void MTLRenderCommandEncoder::drawPatches(NSUInteger controlPoints, NSUInteger patchStart, NSUInteger patchCount, MTLBuffer* patchIndexBuffer, NSUInteger patchIndexBufferOffset,
                                          NSUInteger instanceCount, NSUInteger baseInstance)
{
    static const char* const kCall = "drawPatches:patchStart:patchCount:patchIndexBuffer:patchIndexBufferOffset:instanceCount:baseInstance:";
    if (kits::metal::CommandRecord* command = recordWork(kCall, {controlPoints, patchStart, patchCount, patchIndexBufferOffset, instanceCount, baseInstance}))
        command->objects.emplace_back(patchIndexBuffer);
}
