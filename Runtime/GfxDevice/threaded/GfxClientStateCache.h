// The client's render state objects: one record per distinct description, handed out at once.
// A record begins with the description, like a real state object, and holds the real device's
// object once the worker (or a direct call) has made it.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

template<typename DeviceState>
struct GfxClientStateRecord : DeviceState
{
    // Written by the thread that creates the real object, read by the thread that binds it; the
    // stream orders the two, release and acquire make that order visible.
    std::atomic<DeviceState*> real{nullptr};
};

// The real object behind a client record (null for null).
template<typename DeviceState>
const DeviceState* GfxRealStateOf(const DeviceState* state)
{
    return state != nullptr ? static_cast<const GfxClientStateRecord<DeviceState>*>(state)->real.load(std::memory_order_acquire) : nullptr;
}

typedef GfxClientStateRecord<DeviceBlendState> GfxClientBlendRecord;
typedef GfxClientStateRecord<DeviceDepthState> GfxClientDepthRecord;
typedef GfxClientStateRecord<DeviceStencilState> GfxClientStencilRecord;
typedef GfxClientStateRecord<DeviceRasterState> GfxClientRasterRecord;

// Descriptions compared field by field: padding bytes never split a cache entry.
inline std::array<int32_t, GfxBlendState::kRenderTargetCount * 7 + 2> GfxStateKey(const GfxBlendState& s)
{
    std::array<int32_t, GfxBlendState::kRenderTargetCount * 7 + 2> key{};
    size_t i = 0;
    for (const GfxRenderTargetBlendState& t : s.renderTarget)
    {
        for (uint8_t field : {t.renderTargetWriteMask, t.sourceColor, t.destinationColor, t.sourceAlpha, t.destinationAlpha, t.colorOperation, t.alphaOperation})
            key[i++] = field;
    }
    key[i++] = s.separateMRTBlend;
    key[i] = s.alphaToMask;
    return key;
}
inline std::array<int32_t, 2> GfxStateKey(const GfxDepthState& s)
{
    return {s.depthWrite, int32_t(s.depthFunction)};
}
inline std::array<int32_t, 11> GfxStateKey(const GfxStencilState& s)
{
    return {s.stencilEnabled, s.readMask, s.writeMask, int32_t(s.stencilFunction[0]), int32_t(s.stencilFunction[1]), s.stencilPassOperation[0], s.stencilPassOperation[1], s.stencilFailOperation[0], s.stencilFailOperation[1], s.stencilZFailOperation[0], s.stencilZFailOperation[1]};
}
inline std::array<int32_t, 5> GfxStateKey(const GfxRasterState& s)
{
    int32_t slope;
    std::memcpy(&slope, &s.slopeScaledDepthBias, sizeof(slope));
    return {int32_t(s.cullMode), s.depthBias, slope, s.depthClip, s.conservative};
}

template<typename DeviceState>
class GfxClientStateCache
{
public:
    typedef GfxClientStateRecord<DeviceState> Record;
    typedef decltype(DeviceState::sourceState) Description;

    ~GfxClientStateCache()
    {
        for (auto& entry : m_Records)
            KESTU_DELETE(entry.second, MemLabelIdentifier::GfxThread);
    }

    // The record of the description, and whether it was made now.
    Record* Find(const Description& description, bool& created)
    {
        const auto key = GfxStateKey(description);
        auto it = m_Records.lower_bound(key);
        created = it == m_Records.end() || it->first != key;
        if (!created)
            return it->second;
        Record* record = KESTU_NEW(Record, MemLabelIdentifier::GfxThread);
        record->sourceState = description;
        m_Records.emplace_hint(it, key, record);
        return record;
    }
    size_t GetSize() const { return m_Records.size(); }

private:
    std::map<decltype(GfxStateKey(Description())), Record*> m_Records;
};

struct GfxClientStateCaches
{
    GfxClientStateCache<DeviceBlendState> blend;
    GfxClientStateCache<DeviceDepthState> depth;
    GfxClientStateCache<DeviceStencilState> stencil;
    GfxClientStateCache<DeviceRasterState> raster;
};

// The payload of GfxCommand::Clear.
struct GfxClearPayload
{
    uint32_t flags = 0;
    float color[4] = {};
    float depth = 0.0f;
    int32_t stencil = 0;
};
static_assert(sizeof(GfxClearPayload) == 28, "the clear payload is 28 bytes");
