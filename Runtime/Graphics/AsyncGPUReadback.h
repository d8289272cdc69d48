// One asynchronous readback of a compute buffer range or a texture region: the arguments are
// checked (each refusal logs one error), the destination memory is kept here (inline up to 64
// bytes, else a heap block) and the device record decides when the bytes are there. The
// readback manager owns these and polls them once per frame. Main thread.
#pragma once
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"

class GfxAsyncReadbackData;
class GfxBuffer;
class Texture;

class AsyncReadbackRequestData
{
public:
    // What a request reports without a device record.
    static constexpr int32_t kStatusDisposed = 0x7FFFFFFF;
    static constexpr int32_t kStatusInProgress = 1;
    static constexpr uint64_t kInlineCapacity = 64;

    AsyncReadbackRequestData() = default;
    ~AsyncReadbackRequestData() { Reset(); }
    AsyncReadbackRequestData(const AsyncReadbackRequestData&) = delete;
    AsyncReadbackRequestData& operator=(const AsyncReadbackRequestData&) = delete;

    // Disposes of what the request held, then takes capacity bytes (the temporary label when
    // asked for) and a device record.
    void Init(uint64_t capacity, bool temporaryLabel);
    // Waits for a request the device still runs, then frees the record and the memory.
    void Reset();
    // Each answers the device record's status, kStatusDisposed when refused (logged).
    int32_t RequestBuffer(GfxBuffer* buffer, uint32_t size, uint32_t offset);
    int32_t RequestTexture(Texture* texture, int32_t mip, int32_t x, int32_t width, int32_t y, int32_t height, int32_t z, int32_t depth, TextureFormat format);
    int32_t Update(bool wait);
    int32_t GetStatus() const;

    const void* GetData() const { return m_Destination; }
    bool UsesInlineBuffer() const { return m_Destination == m_Inline; }
    uint64_t GetCapacity() const { return m_Capacity; }
    uint64_t GetLayerSize() const { return m_LayerSize; }
    MemLabelId GetMemoryLabel() const { return m_Label; }
    const AsyncReadbackParams& GetParams() const { return m_Params; }
    // Requests holding a device record, process-wide.
    static uint32_t GetLiveCount();

private:
    void LinkLive();
    void UnlinkLive();

    AsyncReadbackRequestData* m_LiveNext = nullptr;
    AsyncReadbackRequestData* m_LivePrevious = nullptr;
    GfxAsyncReadbackData* m_Record = nullptr;
    AsyncReadbackParams m_Params;
    void* m_Destination = nullptr;
    MemLabelId m_Label = MemLabelIdentifier::Default;
    uint64_t m_LayerSize = 0;
    uint64_t m_Capacity = 0;
    alignas(16) uint8_t m_Inline[kInlineCapacity];
};

// Byte counts of a valid request, 0 (logged) for a refused one.
uint32_t ValidateBufferReadbackArgs(GfxBuffer* buffer, uint32_t size, uint32_t offset);
uint32_t ValidateTextureReadbackArgs(Texture* texture, int32_t mip, int32_t x, int32_t width, int32_t y, int32_t height, int32_t z, int32_t depth, TextureFormat format);
// The filled parameters against the source's size at their mip.
bool ValidateReadbackRegion(const AsyncReadbackParams& params, int32_t width, int32_t height, int32_t depth, int32_t mipCount);
// The texture's format; for a render texture the texture format of its resolved colour format.
TextureFormat GetReadbackTextureFormat(const Texture* texture);
