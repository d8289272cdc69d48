// Sizing and filling the instancing constant buffers of one batch of instances: how many bytes
// the batch's instances take in each buffer, the sizes a runtime-sized layout binds, and the
// update memory the device hands out for the values. The callers (the renderers' instanced
// batches) write the values and hand the memory back with UpdateConstantBuffersFromJob.
//
// On the thread that draws; every array TempAlloc memory.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/InstancedPropertyLayout.h"
#include "Runtime/GfxDevice/InstancedPropertyWriters.h"

class GfxDevice;

// One batch's buffer state: a block per layout buffer, the keys bound (name in the low, bytes in
// the high 32 bits), the buffers' ids and each block's bytes: the bound buffer's size (the
// instances' values first, zeros after), so that the upload reaches the buffer the program binds.
struct InstancedBatchBuffers
{
    explicit InstancedBatchBuffers(const InstancedPropertyLayout& layout);

    dynamic_array<void*> blocks{MemLabelIdentifier::TempAlloc};
    dynamic_array<uint64_t> bufferList{MemLabelIdentifier::TempAlloc};
    dynamic_array<int32_t> bufferIDs{MemLabelIdentifier::TempAlloc};
    dynamic_array<int32_t> sizes{MemLabelIdentifier::TempAlloc};
};

// Sizes the buffers for n instances, rebinds them when the layout is runtime-sized, and takes
// update memory from the device into the blocks.
void PrepareInstancedConstantBuffers(const InstancedPropertyLayout& layout, GfxDevice& device, InstancedBatchBuffers& buffers, uint32_t n);
// A runtime-sized layout gets its declared buffer sizes back; nothing for another layout.
void RestoreInstancedConstantBuffers(const InstancedPropertyLayout& layout, GfxDevice& device, InstancedBatchBuffers& buffers);

struct JobGroupHandle;

class SharedMaterialData;

// What every per-instance write job holds: copies of the layout's properties and group mask and
// of the block pointers, the instances to write, and a reference to the layout's material (whose
// sheet supplies the defaults), dropped by Release when the job has written.
struct InstanceDataJobBase
{
    void Take(const InstancedPropertyLayout& layout, void* const* blockPointers, uint32_t firstInstance, uint32_t instanceCount);
    void Release();

    dynamic_array<InstancedProperty> properties{MemLabelIdentifier::TempJobAlloc};
    uint32_t groupMask = 0;
    dynamic_array<void*> blocks{MemLabelIdentifier::TempJobAlloc};
    uint32_t first = 0;
    uint32_t count = 0;
    SharedMaterialData* material = nullptr;
};

// Runs the write job on a worker into the fence; without job workers (tools, some tests) it runs
// here and the fence stays empty.
void ScheduleInstanceDataJob(JobGroupHandle& fence, void (*function)(void*), void* job);

// Schedules the job that writes count instances from element first of the draw's arrays into the
// blocks; the job holds the layout's material and the draw's sheet until it has written. Without
// job workers the values are written at once and the fence stays empty.
void ScheduleArrayInstanceDataJob(const InstancedPropertyLayout& layout, JobGroupHandle& fence, void* const* blocks, uint32_t first, uint32_t count,
    const InstanceDrawData& drawData);

// scheduleFn schedules the batch's write job into the fence; drawFn issues the batch's draw.
typedef void (*InstancedBatchScheduleFunc)(uint32_t first, uint32_t count, JobGroupHandle& fence, void* const* blocks, const InstancedPropertyLayout& layout,
    void* userData);
typedef void (*InstancedBatchDrawFunc)(uint32_t first, uint32_t count, GfxDevice& device, void* userData);
// Draws totalInstances instances in batches of at most the layout's limit, each batch's buffers
// sized and filled from the start before its draw; a runtime-sized layout gets its declared sizes
// back at the end.
void DrawInstancedBatchesWithCallbacks(const InstancedPropertyLayout& layout, uint32_t totalInstances, InstancedBatchScheduleFunc scheduleFn,
    InstancedBatchDrawFunc drawFn, void* userData);

// Makes the applied instanced pass drawable once for shader warm-up: one instance of defaults
// written and uploaded into buffers sized for the layout's limit. False, doing nothing, for a
// layout that is not runtime-sized.
bool UploadDefaultInstanceData(const InstancedPropertyLayout& layout);
// The array lengths warm-up draws a pass with, one program variant each: every multiple of 32
// below the limit, then the limit itself (32 and 40 for 40); only 32 on devices without one
// variant per length.
void GetInstancingWarmupLengths(int32_t maxInstances, dynamic_array<int32_t>& lengths);
// Shader warm-up of an applied instanced pass: the default instance uploaded, then drawFn once for
// each warm-up length, announced to the device; the device's bound length is cleared at the end.
// Nothing is drawn for a layout that is not runtime-sized.
void WarmUpInstancedPass(const InstancedPropertyLayout& layout, void (*drawFn)(int32_t length, void* userData), void* userData);
