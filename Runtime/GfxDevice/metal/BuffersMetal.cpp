#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// A buffer of the Metal device: its bytes in memory the device keeps.
class GfxBufferMetal : public GfxBuffer
{
public:
    explicit GfxBufferMetal(const GfxBufferDesc& desc) : GfxBuffer(desc), bytes(MemLabelIdentifier::GfxDevice)
    {
        bytes.resize_initialized(size_t(desc.size), 0);
    }
    dynamic_array<uint8_t> bytes;
};
} // namespace

GfxBuffer* GfxDeviceMetal::CreateBuffer(const GfxBufferDesc& desc)
{
    GfxBufferMetal* buffer = KESTU_NEW(GfxBufferMetal, MemLabelIdentifier::GfxDevice, desc);
    RegisterBuffer(buffer);
    return buffer;
}

void GfxDeviceMetal::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t)
{
    if (buffer != nullptr && data != nullptr)
        std::memcpy(static_cast<GfxBufferMetal*>(buffer)->bytes.data(), data, static_cast<GfxBufferMetal*>(buffer)->bytes.size());
}

void GfxDeviceMetalBase::UpdateBufferDiscard(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    UpdateBuffer(buffer, data, flags);
}

void* GfxDeviceMetalBase::BeginBufferWrite(GfxBuffer* buffer, uint64_t offset, uint64_t size)
{
    if (buffer == nullptr)
        return nullptr;
    dynamic_array<uint8_t>& bytes = static_cast<GfxBufferMetal*>(buffer)->bytes;
    if (offset > bytes.size() || size > bytes.size() - offset)
    {
        ErrorString("Illegal offset/size in BeginBufferWrite()");
        return nullptr;
    }
    return bytes.data() + offset;
}

void GfxDeviceMetalBase::EndBufferWrite(GfxBuffer*, uint64_t)
{
}

void GfxDeviceMetal::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    UnregisterBuffer(buffer);
    KESTU_DELETE(static_cast<GfxBufferMetal*>(buffer), MemLabelIdentifier::GfxDevice);
}
