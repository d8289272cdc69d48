// Compute pipelines of the software Metal device: the state keeps its function and answers the
// largest thread group it takes; dispatches are recorded by the compute encoder, not run.
#pragma once
#include "Kits/Metal/MetalStageInput.h"

class MTLComputePipelineDescriptor : public NSObject
{
    KITS_OBJC_CLASS(MTLComputePipelineDescriptor, NSObject)

public:
    kits::Ref<MTLFunction> computeFunction;
    std::string label;
    kits::Ref<MTLStageInputOutputDescriptor> stageInputDescriptor;
};

class MTLComputePipelineState : public NSObject
{
    KITS_OBJC_CLASS(MTLComputePipelineState, NSObject)

public:
    static constexpr NSUInteger kMaxTotalThreadsPerThreadgroup = 1024;

    explicit MTLComputePipelineState(MTLFunction* function = nullptr, std::string label = std::string()) : m_Function(function), m_Label(std::move(label)) {}
    MTLFunction* function() const { return m_Function.get(); }
    const std::string& label() const { return m_Label; }
    NSUInteger maxTotalThreadsPerThreadgroup() const { return kMaxTotalThreadsPerThreadgroup; }
    // The descriptor's stage input, kept as it was given (null without one).
    kits::Ref<MTLStageInputOutputDescriptor> stageInput;

private:
    kits::Ref<MTLFunction> m_Function;
    std::string m_Label;
};
