#include "Runtime/GfxDevice/InstancedDrawSupport.h"
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/InstancingSupport.h"

namespace
{
// The bytes n instances take in a buffer whose last property is p.
uint32_t BytesOfInstances(const InstancedProperty& p, uint32_t n)
{
    return n == 0 ? 0u : (n - 1) * uint32_t(p.stride) + p.GetEnd();
}
} // namespace

InstancedBatchBuffers::InstancedBatchBuffers(const InstancedPropertyLayout& layout)
{
    const dynamic_array<uint64_t>& keys = layout.GetConstantBuffers();
    bufferList.assign(keys.begin(), keys.end());
    blocks.resize_initialized(keys.size(), nullptr);
    sizes.resize_initialized(keys.size(), 0);
    bufferIDs.resize_uninitialized(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        bufferIDs[i] = int32_t(uint32_t(keys[i]));
}

void PrepareInstancedConstantBuffers(const InstancedPropertyLayout& layout, GfxDevice& device, InstancedBatchBuffers& buffers, uint32_t n)
{
    dynamic_array<uint64_t> previous(MemLabelIdentifier::TempAlloc);
    previous.assign(buffers.bufferList.begin(), buffers.bufferList.end());
    const uint32_t flags = GetInstancingCaps().flags;
    const bool runtimeSized = layout.IsRuntimeSized();
    uint32_t boundCount = n;
    if (runtimeSized && (flags & kInstancingRoundInstanceCounts) != 0)
        boundCount = std::min(uint32_t(layout.GetMaxInstances()), (n + 31) / 32 * 32);
    const dynamic_array<uint32_t>& lastOfBuffer = layout.GetLastPropertyOfBuffer();
    const dynamic_array<InstancedProperty>& properties = layout.GetProperties();
    // The device keys its buffers by name and size, so each block is as long as the buffer the
    // program binds: an upload of only the bytes the instances take would land in a buffer no
    // program reads. The bytes past the instances are zeroed.
    dynamic_array<uint32_t> written(MemLabelIdentifier::TempAlloc);
    written.resize_initialized(buffers.bufferList.size(), 0);
    for (size_t i = 0; i < buffers.bufferList.size(); ++i)
    {
        const uint32_t last = i < lastOfBuffer.size() ? lastOfBuffer[i] : 0xFFFFFFFFu;
        if (last >= properties.size())
        {
            buffers.sizes[i] = 0;
            continue;
        }
        const InstancedProperty& p = properties[last];
        written[i] = BytesOfInstances(p, n);
        if (runtimeSized)
        {
            const uint32_t bound = (flags & kInstancingExactBufferSizes) != 0 ? written[i] : (BytesOfInstances(p, boundCount) + 2047) / 2048 * 2048;
            buffers.bufferList[i] = (buffers.bufferList[i] & 0xFFFFFFFFull) | (uint64_t(bound) << 32);
        }
        buffers.sizes[i] = int32_t(std::max(written[i], uint32_t(buffers.bufferList[i] >> 32)));
    }
    const int32_t count = int32_t(buffers.bufferList.size());
    if (runtimeSized)
        device.SetConstantBuffers(previous.data(), buffers.bufferList.data(), count, int32_t(boundCount));
    device.AllocateConstantBufferUpdateMemory(buffers.blocks.data(), buffers.sizes.data(), count);
    for (int32_t i = 0; i < count; ++i)
        if (buffers.blocks[size_t(i)] != nullptr && uint32_t(buffers.sizes[size_t(i)]) > written[size_t(i)])
            std::memset(static_cast<uint8_t*>(buffers.blocks[size_t(i)]) + written[size_t(i)], 0, size_t(uint32_t(buffers.sizes[size_t(i)]) - written[size_t(i)]));
}

void RestoreInstancedConstantBuffers(const InstancedPropertyLayout& layout, GfxDevice& device, InstancedBatchBuffers& buffers)
{
    if (!layout.IsRuntimeSized())
        return;
    device.SetConstantBuffers(buffers.bufferList.data(), layout.GetConstantBuffers().data(), int32_t(buffers.bufferList.size()), 0);
    buffers.bufferList.assign(layout.GetConstantBuffers().begin(), layout.GetConstantBuffers().end());
}
