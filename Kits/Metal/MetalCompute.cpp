// Compute pipeline states and the compute encoder's work calls of the software Metal device.
#include "Kits/Metal/MetalCompute.h"

KITS_OBJC_IMPLEMENT_CLASS(MTLComputePipelineDescriptor, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(MTLComputePipelineState, nullptr)

kits::Ref<MTLComputePipelineState> MTLDevice::newComputePipelineStateWithFunction(MTLFunction* function, kits::Ref<NSError>* error)
{
    if (function == nullptr || function->functionType != MTLFunctionTypeKernel)
    {
        if (error != nullptr)
        {
            *error = NSError::error("CompilerError", 1, "Invalid compute pipeline state");
            (*error)->setLocalizedFailureReason("The function is not a kernel function.");
        }
        return nullptr;
    }
    return kits::New<MTLComputePipelineState>(function);
}

kits::Ref<MTLComputePipelineState> MTLDevice::newComputePipelineStateWithDescriptor(const MTLComputePipelineDescriptor* descriptor, NSUInteger, kits::Ref<NSError>* error)
{
    kits::Ref<MTLComputePipelineState> state = newComputePipelineStateWithFunction(descriptor != nullptr ? descriptor->computeFunction.get() : nullptr, error);
    if (state == nullptr)
        return state;
    kits::Ref<MTLComputePipelineState> described = kits::New<MTLComputePipelineState>(state->function(), descriptor->label);
    described->stageInput = descriptor->stageInputDescriptor;
    return described;
}

void MTLComputeCommandEncoder::setComputePipelineState(NSObject* pipelineState)
{
    if (open("setComputePipelineState:"))
        record("setComputePipelineState:", {}, {kits::Ref<NSObject>(pipelineState)});
}

void MTLComputeCommandEncoder::dispatchThreadgroups(MTLSize groups, MTLSize threadsPerGroup)
{
    recordWork("dispatchThreadgroups:threadsPerThreadgroup:",
               {groups.width, groups.height, groups.depth, threadsPerGroup.width, threadsPerGroup.height, threadsPerGroup.depth});
}

void MTLComputeCommandEncoder::dispatchThreadgroupsWithIndirectBuffer(MTLBuffer* indirectBuffer, NSUInteger indirectBufferOffset, MTLSize threadsPerGroup)
{
    static const char* const kCall = "dispatchThreadgroupsWithIndirectBuffer:indirectBufferOffset:threadsPerThreadgroup:";
    if (indirectBuffer == nullptr)
    {
        NSLog("-[MTLComputeCommandEncoder %s]: no indirect buffer", kCall);
        return;
    }
    if (kits::metal::CommandRecord* command = recordWork(kCall, {indirectBufferOffset, threadsPerGroup.width, threadsPerGroup.height, threadsPerGroup.depth}))
        command->objects.emplace_back(indirectBuffer);
}
