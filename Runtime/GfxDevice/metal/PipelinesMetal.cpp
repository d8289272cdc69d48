#include "Runtime/GfxDevice/metal/PipelinesMetal.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/metal/ApiMetal.h"
#include "Runtime/GfxDevice/metal/FormatsMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

namespace
{
constexpr uint32_t kStepConstant = 0;
constexpr uint32_t kStepPerVertex = 1;
constexpr uint32_t kConstantElementStride = 16;
} // namespace

void* BuildVertexDescriptorMetal(const metal::PipeKey& key, const GpuProgram& vertexProgram)
{
    void* descriptor = ApiMetal::NewObjectOfClass(GetMetalDescriptorClass(kMetalVertexDescriptor));
    if (descriptor == nullptr || key.vertexDeclaration == nullptr)
        return descriptor;
    const VertexChannelsInfo& channels = static_cast<const VertexDeclarationMetal*>(key.vertexDeclaration)->channels;
    bool streamReferenced[4] = {};
    uint32_t mask = uint32_t(vertexProgram.m_VertexInputMask);
    for (int32_t channel = 0; channel < kGpuProgramChannelCount && mask != 0; ++channel, mask >>= 1)
    {
        if ((mask & 1) == 0)
            continue;
        const VertexChannelInfo& record = channels.channels[channel];
        const int32_t input = vertexProgram.m_ChannelMap[channel];
        // A stream past the four a draw binds, or a channel the program has no input for, has no
        // attribute to become.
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
