// The compute calls of ApiMetal on the kit's objects.
#include "Kits/Metal/MetalCompute.h"
#include "Runtime/GfxDevice/metal/ApiMetal.h"

void ApiMetalErrorText(const NSError* error, ApiMetal::ErrorText& text);

namespace
{
template<typename T>
T* ApiMetalComputeAs(void* object)
{
    return kits::Cast<T>(static_cast<kits::objc::Object*>(object));
}

MTLSize ApiMetalSize(const uint32_t size[3])
{
    return MTLSize{size[0], size[1], size[2]};
}
}

void* ApiMetal::NewComputePipelineState(void* device, void* descriptorClass, void* function, const char* label, ErrorText& error)
{
    error = ErrorText();
    MTLDevice* mtlDevice = ApiMetalComputeAs<MTLDevice>(device);
    MTLFunction* mtlFunction = ApiMetalComputeAs<MTLFunction>(function);
    if (mtlDevice == nullptr)
        return nullptr;
    kits::Ref<NSError> pipelineError;
    kits::Ref<MTLComputePipelineState> state;
    if (descriptorClass != nullptr)
    {
        kits::Ref<MTLComputePipelineDescriptor> descriptor = kits::Adopt(ApiMetalComputeAs<MTLComputePipelineDescriptor>(NewObjectOfClass(descriptorClass)));
        if (descriptor == nullptr)
            return nullptr;
        descriptor->computeFunction = kits::Ref<MTLFunction>(mtlFunction);
        descriptor->label = label != nullptr ? label : "";
        state = mtlDevice->newComputePipelineStateWithDescriptor(descriptor.get(), 0, &pipelineError);
    }
    else
        state = mtlDevice->newComputePipelineStateWithFunction(mtlFunction, &pipelineError);
    ApiMetalErrorText(pipelineError.get(), error);
    return state.leak();
}

uint32_t ApiMetal::GetMaxTotalThreadsPerThreadgroup(void* computePipelineState)
{
    MTLComputePipelineState* state = ApiMetalComputeAs<MTLComputePipelineState>(computePipelineState);
    return state != nullptr ? uint32_t(state->maxTotalThreadsPerThreadgroup()) : 0;
}

void ApiMetal::SetComputePipelineState(void* computeEncoder, void* computePipelineState)
{
    if (MTLComputeCommandEncoder* encoder = ApiMetalComputeAs<MTLComputeCommandEncoder>(computeEncoder))
        encoder->setComputePipelineState(ApiMetalComputeAs<MTLComputePipelineState>(computePipelineState));
}

void ApiMetal::DispatchThreadgroups(void* computeEncoder, const uint32_t groups[3], const uint32_t threadsPerGroup[3])
{
    if (MTLComputeCommandEncoder* encoder = ApiMetalComputeAs<MTLComputeCommandEncoder>(computeEncoder))
        encoder->dispatchThreadgroups(ApiMetalSize(groups), ApiMetalSize(threadsPerGroup));
}

void ApiMetal::DispatchThreadgroupsIndirect(void* computeEncoder, void* indirectBuffer, uint64_t offset, const uint32_t threadsPerGroup[3])
{
    if (MTLComputeCommandEncoder* encoder = ApiMetalComputeAs<MTLComputeCommandEncoder>(computeEncoder))
        encoder->dispatchThreadgroupsWithIndirectBuffer(ApiMetalComputeAs<MTLBuffer>(indirectBuffer), NSUInteger(offset), ApiMetalSize(threadsPerGroup));
}
