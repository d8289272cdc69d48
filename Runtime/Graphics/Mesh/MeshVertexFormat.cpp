#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include <algorithm>
#include <bit>
#include <map>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/StlLabelAllocator.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/InitCleanup.h"
#include "Runtime/Utilities/LazyStaticObject.h"

namespace
{
constexpr uint32_t kNormalTangentColorMask = ChannelBit(kShaderChannelNormal) | ChannelBit(kShaderChannelTangent) | ChannelBit(kShaderChannelColor);
constexpr uint32_t kTexCoords01Mask = 0x030u;  // channels 4-5
constexpr uint32_t kTexCoords23Mask = 0x0C0u;  // channels 6-7
constexpr uint32_t kTexCoords47Mask = 0xF00u;  // channels 8-11
constexpr int32_t kDefaultedDeclarationTable = 2;

// The element layouts of the default-vertex buffers.
constexpr uint8_t kPackedDefaultOffsetNormal = 0;
constexpr uint8_t kPackedDefaultOffsetTangent = 4;
constexpr uint8_t kPackedDefaultOffsetColor = 8;
constexpr uint8_t kPackedDefaultOffsetOther = 12;
constexpr uint8_t kFloatDefaultOffsetTangent = 12;

bool IsPresent(const VertexChannelInfo& info)
{
    return info.stream != 0 || info.offset != 0 || info.format != 0 || info.dimension != 0;
}

bool IsTexCoord(int32_t channel)
{
    return channel >= kShaderChannelTexCoord0 && channel < kShaderChannelTexCoord0 + kShaderChannelTexCoordCount;
}

// A channel of a kind-0 default element: packed bytes, four of them.
VertexChannelInfo PackedDefault(uint32_t stream, int32_t channel)
{
    uint8_t offset = kPackedDefaultOffsetOther;
    if (channel == kShaderChannelNormal)
        offset = kPackedDefaultOffsetNormal;
    else if (channel == kShaderChannelTangent)
        offset = kPackedDefaultOffsetTangent;
    else if (channel == kShaderChannelColor)
        offset = kPackedDefaultOffsetColor;
    return VertexChannelInfo{uint8_t(stream), offset, kVertexFormatColor, 4};
}

// Binds the device's default-vertex buffer of the kind for the vertex count as the next stream.
bool BindDefaultStream(GfxDevice& device, VertexStreamBindings& bindings, int32_t kind, uint32_t vertexCount)
{
    if (bindings.count >= uint32_t(kVertexStreamCount))
        return false;
    uint32_t stride = 0;
    GfxBuffer* buffer = device.GetChunkBuffer(kind, vertexCount, stride);
    if (buffer == nullptr)
        return false;
    return bindings.Add(buffer, stride);
}

LazyStaticObject s_Manager(MemLabelIdentifier::Geometry);

// A device's start or shutdown: the declarations the formats hold belong to the old device.
void ClearDeclarationsOnDeviceEvent(int32_t)
{
    if (MeshVertexFormatManager* manager = s_Manager.Get<MeshVertexFormatManager>())
        manager->ClearDeclarationCaches();
}

void DestroyManager(void*)
{
    if (s_Manager.Get() == nullptr)
        return;
    // No static format may keep pointing at a format that goes with the manager.
    StaticVertexFormat::ClearAll();
    GlobalCallbacks::Get().graphicsDeviceEvent.Unregister(&ClearDeclarationsOnDeviceEvent);
    s_Manager.Destroy<MeshVertexFormatManager>();
}

InitCleanupCallback s_ManagerCleanup(nullptr, &DestroyManager, 0);

// Static formats in declaration order (constant-initialised: units append from their static
// constructors in any order).
StaticVertexFormat* s_FirstStatic = nullptr;
StaticVertexFormat* s_LastStatic = nullptr;
} // namespace

bool VertexStreamBindings::Add(GfxBuffer* buffer, uint32_t stride)
{
    if (count >= uint32_t(kVertexStreamCount))
        return false;
    streams[count].buffer = buffer;
    streams[count].stride = stride;
    ++count;
    return true;
}

// ---------------------------------------------------------------------------------------------
// MeshVertexFormat

MeshVertexFormat::MeshVertexFormat(const VertexChannelsInfo& channels)
    : m_Channels(channels), m_DeclarationCache(), m_AvailableChannels(0), m_StreamCount(0)
{
    for (int32_t channel = 0; channel < kVertexChannelCount; ++channel)
    {
        const VertexChannelInfo& info = channels.channels[channel];
        if (!IsPresent(info))
            continue;
        m_AvailableChannels |= ChannelBit(channel);
        m_StreamCount = std::max<uint8_t>(m_StreamCount, uint8_t(info.stream + 1));
    }
}

uint32_t MeshVertexFormat::GetStreamCount(uint32_t channelMask) const
{
    uint32_t count = 0;
    const uint32_t used = channelMask & m_AvailableChannels;
    for (int32_t channel = 0; channel < kVertexChannelCount; ++channel)
        if ((used & ChannelBit(channel)) != 0)
            count = std::max<uint32_t>(count, uint32_t(m_Channels.channels[channel].stream) + 1);
    return count;
}

uint32_t MeshVertexFormat::GetDeclarationCacheIndex(uint32_t requestMask, uint32_t availableMask)
{
    const uint32_t missing = requestMask & ~availableMask;
    uint32_t index = (missing & kNormalTangentColorMask) != 0 ? 1u : 0u;
    uint32_t texCoordClass = 0;
    if ((missing & kTexCoords47Mask) != 0)
        texCoordClass = 3;
    else if ((missing & kTexCoords23Mask) != 0)
        texCoordClass = 2;
    else if ((missing & kTexCoords01Mask) != 0)
        texCoordClass = 1;
    index |= texCoordClass << 1;
    if ((requestMask & kSkinChannelsMask) != 0)
        index |= 8;
    return index;
}

VertexDeclaration* MeshVertexFormat::GetVertexDeclaration(GfxDevice& device, uint32_t requestMask, const MeshVertexFormat* second)
{
    if (second != nullptr)
        return BuildDeclaration(device, requestMask, second);
    const uint32_t index = GetDeclarationCacheIndex(requestMask, m_AvailableChannels);
    if (m_DeclarationCache[index] != nullptr)
        return m_DeclarationCache[index];
    // Every request of the class shares one declaration over all available channels.
    static constexpr uint32_t kClassTexCoords[4] = {0, kTexCoords01Mask, kTexCoords01Mask | kTexCoords23Mask, kTexCoordChannelsMask};
    uint32_t canonical = m_AvailableChannels | kClassTexCoords[(index >> 1) & 3];
    if ((index & 1) != 0)
        canonical |= kNormalTangentColorMask;
    if ((index & 8) == 0)
        canonical &= ~kSkinChannelsMask;
    VertexDeclaration* declaration = BuildDeclaration(device, canonical, nullptr);
    m_DeclarationCache[index] = declaration;
    return declaration;
}

void MeshVertexFormat::ClearDeclarationCache()
{
    std::fill(m_DeclarationCache, m_DeclarationCache + kDeclarationCacheSize, nullptr);
}

VertexDeclaration* MeshVertexFormat::BuildDeclaration(GfxDevice& device, uint32_t channelMask, const MeshVertexFormat* second) const
{
    VertexChannelsInfo secondChannels{};
    uint32_t firstFreeStream = m_StreamCount;
    if (second != nullptr)
    {
        // The second format's streams follow the ones this request uses; what lands past the
        // last stream is dropped.
        const uint32_t used = GetStreamCount(channelMask);
        for (int32_t channel = 0; channel < kVertexChannelCount; ++channel)
        {
            VertexChannelInfo info = second->m_Channels.channels[channel];
            if (!IsPresent(info) || info.stream + used >= uint32_t(kVertexStreamCount))
                continue;
            info.stream = uint8_t(info.stream + used);
            secondChannels.channels[channel] = info;
        }
        firstFreeStream = used + second->m_StreamCount;
    }

    VertexChannelsInfo key{};
    const VertexChannelInfo* latestTexCoord = nullptr;
    const int32_t last = channelMask != 0 ? 31 - std::countl_zero(channelMask) : -1;
    for (int32_t channel = 0; channel <= last && channel < kVertexChannelCount; ++channel)
    {
        const VertexChannelInfo& own = IsPresent(secondChannels.channels[channel]) ? secondChannels.channels[channel] : m_Channels.channels[channel];
        const bool present = IsPresent(own);
        if (present && IsTexCoord(channel))
            latestTexCoord = &own;
        if ((channelMask & ChannelBit(channel)) == 0)
            continue;
        if (present)
            key.channels[channel] = own;
        else if (IsTexCoord(channel) && latestTexCoord != nullptr)
            key.channels[channel] = *latestTexCoord;
        else if (firstFreeStream < uint32_t(kVertexStreamCount))
            key.channels[channel] = PackedDefault(firstFreeStream, channel);
        // With every stream taken there is no room for the defaults: the channel is left out.
    }
    return GetVertexDeclarationCached(device, key, 0);
}

// ---------------------------------------------------------------------------------------------
// MeshVertexFormatManager

// Map nodes and formats live in Geometry memory.
struct MeshVertexFormatManager::Formats
{
    std::map<VertexChannelsInfo, MeshVertexFormat*, VertexChannelsInfoLess, StlLabelAllocator<std::pair<const VertexChannelsInfo, MeshVertexFormat*>, MemLabelIdentifier::Geometry>> map;
};

MeshVertexFormatManager::MeshVertexFormatManager()
    : m_Formats(KESTU_NEW(Formats, MemLabelIdentifier::Geometry))
{
}

MeshVertexFormatManager::~MeshVertexFormatManager()
{
    for (auto& entry : m_Formats->map)
        KESTU_DELETE(entry.second, MemLabelIdentifier::Geometry);
    KESTU_DELETE(m_Formats, MemLabelIdentifier::Geometry);
}

MeshVertexFormat* MeshVertexFormatManager::GetVertexFormat(const VertexChannelsInfo& channels)
{
    auto found = m_Formats->map.lower_bound(channels);
    if (found != m_Formats->map.end() && !m_Formats->map.key_comp()(channels, found->first))
        return found->second;
    MeshVertexFormat* format = KESTU_NEW(MeshVertexFormat, MemLabelIdentifier::Geometry, channels);
    m_Formats->map.emplace_hint(found, channels, format);
    return format;
}

uint32_t MeshVertexFormatManager::GetFormatCount() const
{
    return uint32_t(m_Formats->map.size());
}

void MeshVertexFormatManager::ClearDeclarationCaches()
{
    for (auto& entry : m_Formats->map)
        entry.second->ClearDeclarationCache();
}

MeshVertexFormatManager& GetMeshVertexFormatManager()
{
    if (MeshVertexFormatManager* manager = s_Manager.Get<MeshVertexFormatManager>())
        return *manager;
    s_Manager.SetRootNames("Managers", "MeshVertexFormatManager");
    MeshVertexFormatManager* manager = s_Manager.Create<MeshVertexFormatManager>();
    GlobalCallbacks::Get().graphicsDeviceEvent.Register(&ClearDeclarationsOnDeviceEvent);
    return *manager;
}

// ---------------------------------------------------------------------------------------------
// StaticVertexFormat

StaticVertexFormat::StaticVertexFormat(uint32_t channelMask)
    : m_Kind(kByChannelMask), m_ChannelMask(channelMask & kAllVertexChannelsMask), m_Format(nullptr), m_Channels(), m_Next(nullptr)
{
    Append();
}

StaticVertexFormat::StaticVertexFormat(const VertexChannelsInfo& channels)
    : m_Kind(kByLayout), m_ChannelMask(0), m_Format(nullptr), m_Channels(channels), m_Next(nullptr)
{
    for (int32_t channel = 0; channel < kVertexChannelCount; ++channel)
        if (IsPresent(channels.channels[channel]))
            m_ChannelMask |= ChannelBit(channel);
    Append();
}

void StaticVertexFormat::Append()
{
    if (s_LastStatic != nullptr)
        s_LastStatic->m_Next = this;
    else
        s_FirstStatic = this;
    s_LastStatic = this;
}

void StaticVertexFormat::ResolveAll()
{
    MeshVertexFormatManager& manager = GetMeshVertexFormatManager();
    for (StaticVertexFormat* record = s_FirstStatic; record != nullptr; record = record->m_Next)
    {
        VertexChannelsInfo channels = record->m_Channels;
        if (record->m_Kind == kByChannelMask)
            BuildPackedVertexLayout(channels, record->m_ChannelMask, 0);
        record->m_Format = manager.GetVertexFormat(channels);
    }
}

void StaticVertexFormat::ClearAll()
{
    for (StaticVertexFormat* record = s_FirstStatic; record != nullptr; record = record->m_Next)
        record->m_Format = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Default streams

bool AddDefaultVertexStream(GfxDevice& device, VertexStreamBindings& bindings, uint32_t vertexCount, uint32_t requestMask, uint32_t availableMask)
{
    const uint32_t missing = requestMask & ~availableMask;
    if (missing == 0)
        return false;
    bool needed = (missing & kNormalTangentColorMask) != 0;
    const uint32_t missingTexCoords = missing & kTexCoordChannelsMask;
    const uint32_t availableTexCoords = availableMask & kTexCoordChannelsMask;
    if (!needed && missingTexCoords != 0)
    {
        if (availableTexCoords == 0)
            needed = true;
        else if ((availableTexCoords & ChannelBit(kShaderChannelTexCoord0)) == 0)
            needed = std::countr_zero(missingTexCoords) < std::countr_zero(availableTexCoords);
    }
    return needed && BindDefaultStream(device, bindings, kDefaultVertexStreamPacked, vertexCount);
}

bool AddDefaultVertexStreamForDrawRange(GfxDevice& device, VertexStreamBindings& bindings, const DrawBuffersRange& range, uint32_t requestMask, uint32_t availableMask)
{
    const uint64_t count = uint64_t(range.baseVertex) + range.firstVertex + range.vertexCount;
    return AddDefaultVertexStream(device, bindings, uint32_t(std::min<uint64_t>(count, UINT32_MAX)), requestMask, availableMask);
}

void AddDefaultVertexStreams(GfxDevice& device, VertexStreamBindings& bindings, uint32_t vertexCount, uint32_t requestMask, uint32_t availableMask, bool separateFloatNormals)
{
    const uint32_t missing = requestMask & ~availableMask & kAllVertexChannelsMask;
    bool bound[2] = {false, false};
    for (int32_t channel = 0; channel < kVertexChannelCount; ++channel)
    {
        if ((missing & ChannelBit(channel)) == 0)
            continue;
        const bool floatNormal = separateFloatNormals && (channel == kShaderChannelNormal || channel == kShaderChannelTangent);
        const int32_t kind = floatNormal ? kDefaultVertexStreamFloatNormals : kDefaultVertexStreamPacked;
        if (!bound[kind])
        {
            BindDefaultStream(device, bindings, kind, vertexCount);
            bound[kind] = true;
        }
    }
}

VertexDeclaration* BuildDefaultedVertexDeclaration(const VertexChannelsInfo& channels, GfxDevice& device, uint32_t requestMask, uint32_t firstFreeStream, bool separateFloatNormals)
{
    VertexChannelsInfo key{};
    int32_t streamOfKind[2] = {-1, -1};
    uint32_t nextStream = firstFreeStream;
    for (int32_t channel = 0; channel < kVertexChannelCount; ++channel)
    {
        if ((requestMask & ChannelBit(channel)) == 0)
            continue;
        const VertexChannelInfo& own = channels.channels[channel];
        if (IsPresent(own))
        {
            key.channels[channel] = own;
            continue;
        }
        const bool floatNormal = separateFloatNormals && (channel == kShaderChannelNormal || channel == kShaderChannelTangent);
        const int32_t kind = floatNormal ? kDefaultVertexStreamFloatNormals : kDefaultVertexStreamPacked;
        if (streamOfKind[kind] < 0)
            streamOfKind[kind] = int32_t(nextStream++);
        const uint32_t stream = uint32_t(streamOfKind[kind]);
        if (stream >= uint32_t(kVertexStreamCount))
            continue; // no stream left for the default: the channel is left out
        if (floatNormal)
            key.channels[channel] = channel == kShaderChannelNormal ? VertexChannelInfo{uint8_t(stream), 0, kVertexFormatFloat, 3}
                                                                    : VertexChannelInfo{uint8_t(stream), kFloatDefaultOffsetTangent, kVertexFormatFloat, 4};
        else
            key.channels[channel] = PackedDefault(stream, channel);
    }
    return GetVertexDeclarationCached(device, key, kDefaultedDeclarationTable);
}

uint32_t GetMissingDefaultChannels(uint32_t requestMask, uint32_t availableMask)
{
    const uint32_t missing = requestMask & ~availableMask;
    uint32_t result = missing & kNormalTangentColorMask;
    if ((missing & kTexCoordChannelsMask) != 0 && (availableMask & ChannelBit(kShaderChannelTexCoord0)) == 0)
        result |= ChannelBit(kShaderChannelTexCoord0);
    return result;
}
