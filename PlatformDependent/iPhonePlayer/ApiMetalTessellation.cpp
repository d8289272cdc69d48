// The tessellation calls of ApiMetal on the kit's objects: stage-input compute pipelines, the
// kernel's grid region, the factor buffer and patch draws.
#include "Kits/Metal/MetalCompute.h"
#include "Kits/Metal/MetalStageInput.h"
#include "Runtime/GfxDevice/metal/ApiMetal.h"

void ApiMetalErrorText(const NSError* error, ApiMetal::ErrorText& text);

namespace
{
template<typename T>
T* ApiMetalTessellationAs(void* object)
{
    return kits::Cast<T>(static_cast<kits::objc::Object*>(object));
}
}

void* ApiMetal::NewStageInputComputePipelineState(void* device, void* descriptorClass, void* function, const StageInputDescription& stageInput, ErrorText& error)
{
    error = ErrorText();
    MTLDevice* mtlDevice = ApiMetalTessellationAs<MTLDevice>(device);
    if (mtlDevice == nullptr || descriptorClass == nullptr)
        return nullptr;
    kits::Ref<MTLComputePipelineDescriptor> descriptor = kits::Adopt(ApiMetalTessellationAs<MTLComputePipelineDescriptor>(NewObjectOfClass(descriptorClass)));
    if (descriptor == nullptr)
        return nullptr;
    descriptor->computeFunction = kits::Ref<MTLFunction>(ApiMetalTessellationAs<MTLFunction>(function));
    kits::Ref<MTLStageInputOutputDescriptor> input = MTLStageInputOutputDescriptor::stageInputOutputDescriptor();
    for (uint32_t i = 0; i < stageInput.attributeCount && i < 14; ++i)
    {
        const StageInputAttribute& from = stageInput.attributes[i];
        if (from.index >= MTLStageInputOutputDescriptor::kSlotCount || from.bufferIndex >= MTLStageInputOutputDescriptor::kSlotCount)
            continue;
        input->attributes[from.index] = MTLStageInputOutputDescriptor::Attribute{from.format, from.offset, from.bufferIndex};
    }
    for (uint32_t i = 0; i < stageInput.layoutCount && i < 4; ++i)
    {
        const StageInputLayout& from = stageInput.layouts[i];
        if (from.bufferIndex < MTLStageInputOutputDescriptor::kSlotCount)
            input->layouts[from.bufferIndex] = MTLStageInputOutputDescriptor::Layout{from.stride, MTLStepFunction(from.stepFunction), from.stepRate};
    }
    if (stageInput.indexed)
    {
        input->indexType = stageInput.indexType;
        input->indexBufferIndex = stageInput.indexBufferIndex;
    }
    descriptor->stageInputDescriptor = input;
    kits::Ref<NSError> pipelineError;
    kits::Ref<MTLComputePipelineState> state = mtlDevice->newComputePipelineStateWithDescriptor(descriptor.get(), 0, &pipelineError);
    ApiMetalErrorText(pipelineError.get(), error);
    return state.leak();
}

void ApiMetal::SetStageInRegion(void* computeEncoder, const uint32_t origin[3], const uint32_t size[3])
{
    if (MTLComputeCommandEncoder* encoder = ApiMetalTessellationAs<MTLComputeCommandEncoder>(computeEncoder))
        encoder->setStageInRegion(MTLRegion{MTLOrigin{origin[0], origin[1], origin[2]}, MTLSize{size[0], size[1], size[2]}});
}

void ApiMetal::SetTessellationFactorBuffer(void* renderEncoder, void* buffer, uint64_t offset, uint32_t instanceStride)
{
    if (MTLRenderCommandEncoder* encoder = ApiMetalTessellationAs<MTLRenderCommandEncoder>(renderEncoder))
        encoder->setTessellationFactorBuffer(ApiMetalTessellationAs<MTLBuffer>(buffer), NSUInteger(offset), instanceStride);
}

void ApiMetal::SetTessellationFactorScale(void* renderEncoder, float scale)
{
    if (MTLRenderCommandEncoder* encoder = ApiMetalTessellationAs<MTLRenderCommandEncoder>(renderEncoder))
        encoder->setTessellationFactorScale(scale);
}

void ApiMetal::DrawPatches(void* renderEncoder, uint32_t controlPoints, uint32_t patchStart, uint32_t patchCount, uint32_t instanceCount, uint32_t baseInstance)
{
    if (MTLRenderCommandEncoder* encoder = ApiMetalTessellationAs<MTLRenderCommandEncoder>(renderEncoder))
        encoder->drawPatches(controlPoints, patchStart, patchCount, nullptr, 0, instanceCount, baseInstance);
}
