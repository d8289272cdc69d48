#include "Runtime/GfxDevice/metal/PipelinesMetal.h"
#include <cstdio>
#include <cstring>
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/metal/ApiMetal.h"
#include "Runtime/GfxDevice/metal/FormatsMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/StatesMetal.h"
#include "Runtime/Logging/LogSystem.h"

namespace
{
constexpr uint32_t kStepConstant = 0;
constexpr uint32_t kStepPerVertex = 1;
constexpr uint32_t kStepPerPatch = 3;
constexpr uint32_t kStepPerPatchControlPoint = 4;
constexpr uint32_t kConstantElementStride = 16;
constexpr uint32_t kMaxFunctionAttributes = 31;
constexpr uint32_t kMaxPipelineTessellationFactor = 16;

uint32_t RoundUpMetal(uint32_t value, uint32_t multiple)
{
    return multiple != 0 ? (value + multiple - 1) / multiple * multiple : value;
}

// One pass over the function's inputs of one kind into buffer and layout index
// `buffer`; answers the stride (0 when none is of the kind).
uint32_t LayOutPatchInputsMetal(void* descriptor, const ApiMetal::FunctionAttribute* inputs, uint32_t count, bool controlPoints, uint32_t buffer)
{
    uint32_t offset = 0;
    uint32_t largest = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const ApiMetal::FunctionAttribute& input = inputs[i];
        if (controlPoints ? !input.patchControlPointData : !input.patchData)
            continue;
        uint32_t format = 0;
        const uint32_t size = GetVertexFormatAndSizeForDataTypeMetal(input.dataType, &format);
        ApiMetal::VertexAttribute attribute;
        attribute.format = format;
        attribute.offset = RoundUpMetal(offset, size);
        attribute.bufferIndex = buffer;
        ApiMetal::SetVertexAttribute(descriptor, input.attributeIndex, attribute);
        offset = attribute.offset + size;
        largest = size > largest ? size : largest;
    }
    if (offset == 0)
        return 0;
    ApiMetal::VertexLayout layout;
    layout.stride = RoundUpMetal(offset, largest);
    layout.stepFunction = controlPoints ? kStepPerPatchControlPoint : kStepPerPatch;
    layout.stepRate = 1;
    ApiMetal::SetVertexLayout(descriptor, buffer, layout);
    return layout.stride;
}
} // namespace

void* BuildVertexDescriptorMetal(const metal::PipeKey& key, GpuProgram& vertexProgram)
{
    void* descriptor = ApiMetal::NewObjectOfClass(GetMetalDescriptorClass(kMetalVertexDescriptor));
    if (descriptor == nullptr)
        return descriptor;
    GpuProgramMetal* metalProgram = dynamic_cast<GpuProgramMetal*>(&vertexProgram);
    if (key.tessellated != 0 || key.vertexDeclaration == nullptr)
    {
        void* function = metalProgram != nullptr ? metalProgram->GetFunction(kMetalNoRemapKey) : nullptr;
        ApiMetal::FunctionAttribute inputs[kMaxFunctionAttributes];
        uint32_t count = ApiMetal::GetFunctionAttributes(function, inputs, kMaxFunctionAttributes);
        count = count < kMaxFunctionAttributes ? count : kMaxFunctionAttributes;
        if (key.tessellated != 0)
        {
            if (metalProgram != nullptr)
            {
                metalProgram->m_ControlPointStride = LayOutPatchInputsMetal(descriptor, inputs, count, true, key.streamBaseIndex);
                metalProgram->m_PatchDataStride = LayOutPatchInputsMetal(descriptor, inputs, count, false, key.streamBaseIndex + 1u);
            }
            return descriptor;
        }
        for (uint32_t i = 0; i < count; ++i)
        {
            ApiMetal::VertexAttribute attribute;
            attribute.format = GetVertexFormatForDataTypeMetal(inputs[i].dataType);
            ApiMetal::SetVertexAttribute(descriptor, inputs[i].attributeIndex, attribute);
        }
        if (count != 0)
        {
            ApiMetal::VertexLayout layout;
            layout.stride = kConstantElementStride;
            layout.stepFunction = kStepConstant;
            layout.stepRate = 0;
            ApiMetal::SetVertexLayout(descriptor, 0, layout);
        }
        return descriptor;
    }
    const VertexChannelsInfo& channels = static_cast<const VertexDeclarationMetal*>(key.vertexDeclaration)->channels;
    bool streamReferenced[4] = {};
    uint32_t mask = uint32_t(vertexProgram.m_VertexInputMask);
    for (int32_t channel = 0; channel < kGpuProgramChannelCount && mask != 0; ++channel, mask >>= 1)
    {
        if ((mask & 1) == 0)
            continue;
        const VertexChannelInfo& record = channels.channels[channel];
        const int32_t input = vertexProgram.m_ChannelMap[channel];
        // A stream past the four a draw binds, or a channel the program has no
        // input for, has no attribute to become.
        if (input < 0 || record.stream >= 4)
            continue;
        ApiMetal::VertexAttribute attribute;
        attribute.format = GetVertexFormatMetal(record);
        attribute.offset = record.offset;
        attribute.bufferIndex = key.streamBaseIndex + record.stream;
        if (ApiMetal::SetVertexAttribute(descriptor, uint32_t(input), attribute))
            streamReferenced[record.stream] = true;
    }
    for (uint32_t stream = 0; stream < 4; ++stream)
    {
        const uint8_t stride = key.streamStrides[stream];
        if (stride == metal::PipeKey::kStreamNotBound || !streamReferenced[stream])
            continue;
        ApiMetal::VertexLayout layout;
        layout.stride = stride != 0 ? stride : kConstantElementStride;
        layout.stepFunction = stride != 0 ? kStepPerVertex : kStepConstant;
        layout.stepRate = stride != 0 ? 1 : 0;
        ApiMetal::SetVertexLayout(descriptor, key.streamBaseIndex + stream, layout);
    }
    return descriptor;
}

PipelineCacheMetal* CreatePipelineCacheMetal()
{
    return KESTU_NEW(PipelineCacheMetal, MemLabelIdentifier::GfxDevice);
}

void DestroyPipelineCacheMetal(PipelineCacheMetal* cache)
{
    if (cache == nullptr)
        return;
    cache->cache.ForEachValue([](PipelineEntryMetal* entry) {
        if (entry == nullptr)
            return;
        ApiMetal::Release(entry->state);
        KESTU_DELETE(entry, MemLabelIdentifier::GfxDevice);
    });
    KESTU_DELETE(cache, MemLabelIdentifier::GfxDevice);
}

void* GetRenderPipelineStateMetal(const metal::PipeKey& key)
{
    GpuProgramMetal* vertexProgram = dynamic_cast<GpuProgramMetal*>(const_cast<GpuProgram*>(key.vertexProgram));
    if (vertexProgram == nullptr)
        return nullptr;
    metal::PipeKey stamped = key;
    if (const GpuProgramMetal* fragmentProgram = dynamic_cast<const GpuProgramMetal*>(key.fragmentProgram))
        std::memcpy(stamped.spare, &fragmentProgram->m_Serial, sizeof(fragmentProgram->m_Serial));
    PipelineEntryMetal* entry = vertexProgram->GetPipelines().cache.Get(stamped, [](const metal::PipeKey& newKey) {
        PipelineEntryMetal* made = KESTU_NEW(PipelineEntryMetal, MemLabelIdentifier::GfxDevice);
        made->state = CreateRenderPipelineStateMetal(newKey);
        return made;
    });
    return entry != nullptr ? entry->state : nullptr;
}

void* CreateRenderPipelineStateMetal(const metal::PipeKey& key)
{
    GpuProgramMetal* vertexProgram = dynamic_cast<GpuProgramMetal*>(const_cast<GpuProgram*>(key.vertexProgram));
    GpuProgramMetal* fragmentProgram = dynamic_cast<GpuProgramMetal*>(const_cast<GpuProgram*>(key.fragmentProgram));
    GfxDeviceMetal* device = GetMetalProcessState().gfxDevice;
    if (vertexProgram == nullptr || fragmentProgram == nullptr || device == nullptr)
        return nullptr;
    const dynamic_array<GfxDeviceMetalBase::PassFormatKeyMetal>& formats = device->GetPassFormatKeys();
    GfxDeviceMetalBase::PassFormatKeyMetal format;
    if (key.passFormatIndex >= 0 && size_t(key.passFormatIndex) < formats.size())
        format = formats[size_t(key.passFormatIndex)];
    void* descriptor = ApiMetal::NewObjectOfClass(GetMetalDescriptorClass(kMetalRenderPipelineDescriptor));
    if (descriptor == nullptr)
        return nullptr;
    const GfxBlendState* blend = key.blendState != nullptr ? &key.blendState->sourceState : nullptr;
    ApiMetal::PipelineDescription description;
    description.depthPixelFormat = format.depthFormat;
    description.stencilPixelFormat = format.stencilFormat;
    description.sampleCount = format.sampleCount != 0 ? format.sampleCount : 1;
    description.alphaToCoverage = format.sampleCount >= 2 && blend != nullptr && blend->alphaToMask;
    for (uint32_t i = 0; i < RenderTargetSetup::kMaxColorAttachments; ++i)
    {
        ApiMetal::PipelineColorAttachment attachment;
        attachment.pixelFormat = format.colorFormats[i];
        if (attachment.pixelFormat != 0 && blend != nullptr)
        {
            const GfxRenderTargetBlendState& record = blend->renderTarget[blend->separateMRTBlend ? i : 0];
            if (IsBlendingRecordMetal(record))
            {
                if (IsBlendablePixelFormatMetal(attachment.pixelFormat))
                {
                    // Add, subtract, reverse subtract, min and max have Metal's own
                    // codes.
                    attachment.blendingEnabled = true;
                    attachment.rgbBlendOperation = record.colorOperation <= 4 ? record.colorOperation : 0;
                    attachment.alphaBlendOperation = record.alphaOperation <= 4 ? record.alphaOperation : 0;
                    attachment.sourceRGBBlendFactor = GetBlendFactorMetal(record.sourceColor);
                    attachment.destinationRGBBlendFactor = GetBlendFactorMetal(record.destinationColor);
                    attachment.sourceAlphaBlendFactor = GetBlendFactorMetal(record.sourceAlpha);
                    attachment.destinationAlphaBlendFactor = GetBlendFactorMetal(record.destinationAlpha);
                    attachment.writeMask = record.renderTargetWriteMask;
                }
                else
                {
                    PrintConsole("Metal: Blending not supported for format %d\n", int32_t(attachment.pixelFormat));
                }
            }
        }
        ApiMetal::SetPipelineColorAttachment(descriptor, i, attachment);
    }
    description.vertexFunction = vertexProgram->GetFunction(kMetalNoRemapKey);
    description.fragmentFunction = fragmentProgram->GetFunction(key.remapKey);
    if (!fragmentProgram->GetName().empty())
        description.label = fragmentProgram->GetName().c_str();
    void* vertexDescriptor = BuildVertexDescriptorMetal(key, *vertexProgram);
    description.vertexDescriptor = vertexDescriptor;
    if (key.tessellated != 0)
    {
        const GpuProgramHeaderMetal& header = vertexProgram->GetHeader();
        description.tessellated = true;
        description.tessellationPartitionMode = header.tessellationPartitionMode;
        description.maxTessellationFactor =
            header.maxTessellationFactor < kMaxPipelineTessellationFactor ? header.maxTessellationFactor : kMaxPipelineTessellationFactor;
        description.tessellationFactorStepFunction = uint32_t(vertexProgram->m_HasPatchKernel);
        description.tessellationOutputWindingOrder = header.tessellationOutputWinding;
    }
    ApiMetal::SetPipelineDescriptor(descriptor, description);
    ApiMetal::ErrorText error;
    void* state = ApiMetal::NewRenderPipelineState(GetMetalProcessState().device, descriptor, error);
    if (error.present)
    {
        char message[2560];
        std::snprintf(message, sizeof(message), "Metal: Error creating pipeline state (%s): %s\n%s", vertexProgram->GetName().c_str(), error.description,
                      error.failureReason);
        PrintConsole("%s", message);
    }
    ApiMetal::Release(vertexDescriptor);
    ApiMetal::Release(descriptor);
    return state;
}
