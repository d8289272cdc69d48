// The Metal device's buffers. A buffer's data lives in regions of a scratch buffer it owns (the
// dynamic-geometry buffer's in the device's general scratch buffer), so that a region the GPU may
// still read is never written in place: a CPU write to a buffer in use moves it to a fresh region
// first and copies the old contents there (relocation). Static and write-combined (mode 4)
// buffers are written in place. Compute buffers keep a 4-byte counter word before their data and
// are found by ComputeBufferID in the device's map. The device's owning thread only.
#pragma once
#include <cstdint>
#include <map>
#include "Runtime/Allocator/StlLabelAllocator.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/metal/ScratchMetal.h"
#include "Runtime/Utilities/BasicString.h"

class GfxDeviceMetalBase;

class BufferMetal : public GfxBuffer
{
public:
    explicit BufferMetal(const GfxBufferDesc& desc) : GfxBuffer(desc) {}
    // Releases the storage, then what is left.
    ~BufferMetal() override;

    void SetSize(uint64_t size) { m_Desc.size = size; }
    bool HasComputeUsage() const { return (m_Desc.target & GfxBufferDesc::kGfxBufferTargetComputeMask) != 0; }

    // The current region.
    MetalScratchAllocation allocation;
    // The scratch buffer the buffer owns (null without storage of its own).
    MetalScratchBuffer* scratch = nullptr;
    // When set, the label of every Metal buffer the buffer gets.
    basic_string name;
    uint8_t relocateOnWrite = 0;
    uint8_t ownsStorage = 0;
    // 4 for compute usages: the counter word comes first.
    uint64_t dataOffset = 0;
    // The command buffers (strong) that last wrote the data and the counter on the GPU.
    void* lastGpuWriter = nullptr;
    void* lastCounterWriter = nullptr;
    uint8_t gpuWritePending = 0;
    // Append or counter usage (0x40, 0x80).
    uint8_t hasCounter = 0;
};

typedef std::map<ComputeBufferID, BufferMetal*, std::less<ComputeBufferID>, StlLabelAllocator<std::pair<const ComputeBufferID, BufferMetal*>, MemLabelIdentifier::GfxDevice>>
    ComputeBufferMapMetal;

// The device's compute buffers by ID (null without a Metal device), and one of them.
ComputeBufferMapMetal* GetComputeBufferMapMetal();
BufferMetal* FindComputeBufferMetal(ComputeBufferID id);

// Gives the buffer storage: the previous storage released, a zero size served as 1 byte after
// "Metal: buffer with 0 size was requested\n", the storage rule applied, the first region
// allocated (and written from data when given), and compute buffers named "Compute_%d" and
// entered in the map.
void InitBufferMetal(BufferMetal& buffer, const void* data, bool dynamicGeometry);
// A CPU pointer to offset bytes into the buffer for size bytes (0: to the end of the chunk, or of
// the region for the dynamic-geometry buffer), relocating a buffer the GPU may still read; null
// (logged) for a range outside, and for private storage.
void* BeginBufferWriteMetal(BufferMetal& buffer, uint64_t offset, uint64_t size);
// Releases the region, the writers and the owned scratch buffer; removes a compute buffer from
// the map.
void ReleaseBufferStorageMetal(BufferMetal& buffer);
// The name becomes the Metal buffer's label (nothing without a buffer or a name).
void ApplyBufferLabelMetal(BufferMetal& buffer);

// Which GPU writer a CPU access waits for.
enum MetalBufferWriter : int32_t
{
    kMetalBufferDataWriter,
    kMetalBufferCounterWriter,
};
// Waits until the buffer's last GPU writer of the data (or counter) has completed, committing it
// first when it is still the device's current command buffer; the writer is then forgotten.
void WaitForBufferGpuWrites(GfxDeviceMetalBase& device, BufferMetal& buffer, MetalBufferWriter writer);
