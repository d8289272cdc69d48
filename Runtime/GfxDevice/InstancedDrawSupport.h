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
