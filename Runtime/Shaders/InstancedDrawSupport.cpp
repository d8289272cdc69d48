#include "Runtime/Shaders/InstancedDrawSupport.h"
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/InstancingSupport.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"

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

void InstanceDataJobBase::Take(const InstancedPropertyLayout& layout, void* const* blockPointers, uint32_t firstInstance, uint32_t instanceCount)
{
    properties.assign(layout.GetProperties().begin(), layout.GetProperties().end());
    groupMask = layout.GetGroupMask();
    blocks.assign(blockPointers, blockPointers + layout.GetConstantBuffers().size());
    first = firstInstance;
    count = instanceCount;
    material = layout.GetMaterial();
    if (material != nullptr)
        material->AddRef();
}

void InstanceDataJobBase::Release()
{
    // The material goes with its last reference, also when its owner let go meanwhile.
    if (material != nullptr)
        material->Release();
    material = nullptr;
}

void ScheduleInstanceDataJob(JobGroupHandle& fence, void (*function)(void*), void* job)
{
    if (!IsJobQueueCreated())
        function(job);
    else
        ScheduleJob(fence, function, job);
}

namespace
{
// One scheduled fill of the property-array path: everything the job reads.
struct ArrayInstanceJob : InstanceDataJobBase
{
    explicit ArrayInstanceJob(const InstanceDrawData& data) : drawData(data) {}

    InstanceDrawData drawData;
};

const ShaderPropertySheet& NoDefaults()
{
    static const ShaderPropertySheet s_NoDefaults(MemLabelIdentifier::TempAlloc);
    return s_NoDefaults;
}

void ArrayInstanceDataJob(void* userData)
{
    ArrayInstanceJob* job = static_cast<ArrayInstanceJob*>(userData);
    WriteArrayInstanceProperties(job->properties.data(), uint32_t(job->properties.size()), job->groupMask, job->blocks.data(), job->first, job->count,
        job->material != nullptr ? job->material->properties : NoDefaults(), job->drawData);
    job->Release();
    KESTU_DELETE(job, MemLabelIdentifier::TempJobAlloc);
}
} // namespace

void ScheduleArrayInstanceDataJob(const InstancedPropertyLayout& layout, JobGroupHandle& fence, void* const* blocks, uint32_t first, uint32_t count,
    const InstanceDrawData& drawData)
{
    ArrayInstanceJob* job = KESTU_NEW(ArrayInstanceJob, MemLabelIdentifier::TempJobAlloc, drawData);
    job->Take(layout, blocks, first, count);
    ScheduleInstanceDataJob(fence, &ArrayInstanceDataJob, job);
}

void DrawInstancedBatchesWithCallbacks(const InstancedPropertyLayout& layout, uint32_t totalInstances, InstancedBatchScheduleFunc scheduleFn,
    InstancedBatchDrawFunc drawFn, void* userData)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || scheduleFn == nullptr || drawFn == nullptr)
        return;
    device->SetNormalizationBackface(false);
    InstancedBatchBuffers buffers(layout);
    const uint32_t limit = layout.GetMaxInstances() > 0 ? uint32_t(layout.GetMaxInstances()) : 0u;
    for (uint32_t first = 0; limit != 0 && first < totalInstances; first += limit)
    {
        const uint32_t count = std::min(totalInstances - first, limit);
        PrepareInstancedConstantBuffers(layout, *device, buffers, count);
        JobGroupHandle fence;
        scheduleFn(first, count, fence, buffers.blocks.data(), layout, userData);
        device->UpdateConstantBuffersFromJob(fence, buffers.blocks.data(), buffers.bufferIDs.data(), buffers.sizes.data(), int32_t(buffers.blocks.size()));
        drawFn(first, count, *device, userData);
    }
    RestoreInstancedConstantBuffers(layout, *device, buffers);
}

bool UploadDefaultInstanceData(const InstancedPropertyLayout& layout)
{
    GfxDevice* device = GetGfxDevice();
    if (!layout.IsRuntimeSized() || layout.GetMaxInstances() <= 0 || device == nullptr)
        return false;
    InstancedBatchBuffers buffers(layout);
    PrepareInstancedConstantBuffers(layout, *device, buffers, uint32_t(layout.GetMaxInstances()));
    // Only instance 0 is written: the others are zeroed rather than left as the heap had them.
    for (size_t i = 0; i < buffers.blocks.size(); ++i)
        if (buffers.blocks[i] != nullptr)
            std::memset(buffers.blocks[i], 0, size_t(buffers.sizes[i]));
    const InstanceDrawData defaults;
    const dynamic_array<InstancedProperty>& properties = layout.GetProperties();
    WriteArrayInstanceProperties(properties.data(), uint32_t(properties.size()), layout.GetGroupMask(), buffers.blocks.data(), 0, 1, NoDefaults(), defaults);
    JobGroupHandle none;
    device->UpdateConstantBuffersFromJob(none, buffers.blocks.data(), buffers.bufferIDs.data(), buffers.sizes.data(), int32_t(buffers.blocks.size()));
    return true;
}

void GetInstancingWarmupLengths(int32_t maxInstances, dynamic_array<int32_t>& lengths)
{
    lengths.clear();
    if (!NeedsInstancingArraySizeVariants())
    {
        lengths.push_back(32);
        return;
    }
    for (int64_t step = 32; step < int64_t(maxInstances) + 32; step += 32)
        lengths.push_back(int32_t(std::min<int64_t>(maxInstances, step)));
}

void WarmUpInstancedPass(const InstancedPropertyLayout& layout, void (*drawFn)(int32_t length, void* userData), void* userData)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    if (UploadDefaultInstanceData(layout) && drawFn != nullptr)
    {
        const bool announce = NeedsInstancingArraySizeVariants();
        dynamic_array<int32_t> lengths(MemLabelIdentifier::TempAlloc);
        GetInstancingWarmupLengths(layout.GetMaxInstances(), lengths);
        for (const int32_t length : lengths)
        {
            if (announce)
                device->SetConstantBuffers(nullptr, nullptr, 0, length);
            drawFn(length, userData);
        }
    }
    device->SetConstantBuffers(nullptr, nullptr, 0, 0);
}
