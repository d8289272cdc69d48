// The CPU image of a mesh's vertices: up to fourteen channels (ShaderChannel), each with its own
// component format and count, placed in up to four interleaved streams of one data block. The
// device upload copies the streams one to one, and the shared vertex formats are built from the
// fourteen channel descriptors.
//
// Layout rules, restored by UpdateStreams after every change: a stream's channel mask and stride
// come from the present channels that name it; streams with a stride are placed in stream order,
// each start rounded up to 16 bytes; the data size is the end of the last. Offsets inside a
// stream follow the order a layout operation is given, never the channel index.
//
// The stored form "VertexData" (version 2): the vertex count, the 14 channel descriptors and the
// bytes. A reader takes the stored descriptors and recomputes the streams; descriptors that do
// not fit their stream and bytes that do not fill the recomputed layout are refused with an
// error, before anything is allocated from the stored sizes.
#pragma once
#include <cstdint>
#include <type_traits>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFlags.h"

struct GraphicsCaps;
class PPtrVisitTransfer;

// The bit of a channel in a channel mask.
constexpr uint32_t ChannelBit(int32_t channel)
{
    return 1u << channel;
}
constexpr uint32_t kAllVertexChannelsMask = (1u << kVertexChannelCount) - 1u;
// Channels 4 to 11.
constexpr uint32_t kTexCoordChannelsMask = 0xFF0u;
constexpr uint32_t kSkinChannelsMask = ChannelBit(kShaderChannelBlendWeights) | ChannelBit(kShaderChannelBlendIndices);

// Bytes of the channel in one vertex.
inline uint32_t GetChannelSize(const VertexChannelInfo& channel)
{
    return GetVertexFormatSize(channel.format) * uint32_t(channel.dimension & 0xF);
}
inline bool IsChannelPresent(const VertexChannelInfo& channel)
{
    return (channel.dimension & 0xF) != 0;
}

// One stream of the data block: the channels stored in it, where it starts, bytes per vertex.
struct StreamInfo
{
    uint32_t channelMask = 0;
    uint32_t offset = 0;
    uint32_t stride = 0;

    bool operator==(const StreamInfo& other) const
    {
        return channelMask == other.channelMask && offset == other.offset && stride == other.stride;
    }
};

// Per channel, the format in the low byte and the component count in bits 8 to 11.
struct VertexChannelFormats
{
    uint16_t formats[kVertexChannelCount] = {};

    static constexpr uint16_t Make(uint32_t format, uint32_t dimension)
    {
        return uint16_t((format & 0xFFu) | ((dimension & 0xFu) << 8));
    }
    uint8_t Format(int32_t channel) const { return uint8_t(formats[channel] & 0xFF); }
    uint8_t Dimension(int32_t channel) const { return uint8_t((formats[channel] >> 8) & 0xF); }
    void Set(int32_t channel, uint32_t format, uint32_t dimension) { formats[channel] = Make(format, dimension); }
};

// The channels' default formats: float x 3 position and normal, float x 4 tangent, packed colour
// x 4, float x 2 texture coordinates, float x 4 blend weights, 32-bit unsigned x 4 blend indices.
const VertexChannelFormats& GetDefaultVertexChannelFormats();

// Per entry, (stream << 4) | channel: the order in which a layout operation places channels.
struct VertexChannelOrder
{
    uint8_t entries[kVertexChannelCount] = {};
};
// Channels 0 to 13, all in stream 0.
VertexChannelOrder GetDefaultVertexChannelOrder();

class VertexData
{
public:
    VertexData();
    ~VertexData();
    VertexData(const VertexData&) = delete;
    VertexData& operator=(const VertexData&) = delete;

    static const char* GetTypeString() { return "VertexData"; }

    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint32_t GetChannelMask() const { return m_ChannelMask; }
    uint32_t GetVertexSize() const { return m_VertexSize; }
    uint64_t GetDataSize() const { return m_DataSize; }
    uint8_t* GetDataPtr() { return m_Data; }
    const uint8_t* GetDataPtr() const { return m_Data; }
    bool HasChannel(int32_t channel) const { return channel >= 0 && channel < kVertexChannelCount && (m_ChannelMask & (1u << channel)) != 0; }
    const VertexChannelInfo& GetChannel(int32_t channel) const { return m_Channels.channels[channel]; }
    const VertexChannelsInfo& GetChannels() const { return m_Channels; }
    const StreamInfo& GetStream(int32_t stream) const { return m_Streams[stream]; }
    const StreamInfo* GetStreams() const { return m_Streams; }
    // Position, normal and tangent packed as float x 3, x 3, x 4 from offset 0 of stream 0, the
    // colour and texture coordinates packed behind each other in stream 0 (CPU skinning needs it).
    bool IsStandardLayout() const { return m_StandardLayout; }

    // Rebuilds the streams, sizes, mask and the standard-layout flag from the channels.
    void UpdateStreams();
    // New mask = add | (old mask without remove); removed channels are cleared; the order places
    // each channel of the new mask in its stream at that stream's running offset; channels of
    // the add mask take their format and count from formats (the high 4 bits of the dimension
    // byte stay). The data block is left as it is.
    void UpdateLayout(uint32_t vertexCount, uint32_t addMask, uint32_t removeMask, const VertexChannelOrder& order, const VertexChannelFormats& formats);
    // UpdateLayout, then the block: freed for 0 vertices; reallocated in place (only the grown
    // part zeroed) when the descriptors are unchanged; otherwise a new zeroed block into which
    // the channels of both layouts are converted for the smaller vertex count.
    void Resize(uint32_t vertexCount, uint32_t addMask, uint32_t removeMask, const VertexChannelOrder& order, const VertexChannelFormats& formats);
    // Becomes a copy of source with the channels of mask laid out by order and formats: byte for
    // byte when the layouts are the same, converted otherwise.
    void CopyWithLayout(const VertexData& source, uint32_t channelMask, const VertexChannelOrder& order, const VertexChannelFormats& formats);
    // The same with source's own order and formats, byte for byte when the data sizes are equal.
    void CopyWithChannels(const VertexData& source, uint32_t channelMask);
    // One channel in stream 0 at offset 0, no data block.
    void InitSingleChannel(uint32_t vertexCount, int32_t channel, uint32_t format, uint32_t dimension);
    // For those vertices, every byte of the colour channel becomes 0xFF, of the other channels of
    // the mask 0 (vertices beyond the count are left out).
    void InitChannelValues(uint32_t firstVertex, uint32_t count, uint32_t channelMask);
    // Swaps the bytes of every 32-bit float and 16-bit float component.
    void SwapByteOrder();
    // The vertex's data of the channel and the stream's stride; null and stride 1 for an absent
    // channel, -1 or no block.
    uint8_t* GetChannelDataPointer(int32_t channel, uint32_t vertex, uint32_t& stride);
    const uint8_t* GetChannelDataPointer(int32_t channel, uint32_t vertex, uint32_t& stride) const;
    // The first vertex's data of the channel when it is stored in that format with at least that
    // many components, and the stride; otherwise null and stride 0.
    uint8_t* GetChannelDataOfFormat(int32_t channel, uint32_t format, uint32_t dimension, uint32_t& stride);
    const uint8_t* GetChannelDataOfFormat(int32_t channel, uint32_t format, uint32_t dimension, uint32_t& stride) const;
    // (stream << 4) | channel per entry: 0 to 13 when every stream's offsets grow with the channel
    // index, else the present channels by stream, offset and index, then the absent ones.
    VertexChannelOrder GetChannelOrder() const;
    bool SameLayout(const VertexData& other) const;
    // The layout (channels, streams, count, sizes) without the data.
    void CopyLayout(const VertexData& other);
    // The layout and, when other holds it, a byte copy of its block (a layout without its bytes
    // is copied without bytes).
    void CopyFrom(const VertexData& other);
    void Swap(VertexData& other);
    void FreeData();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    // A zero-filled block of the data size (none for size 0), replacing the current one.
    void AllocateData();
    // Empty: no channels, no vertices, no block.
    void Clear();
    // After reading stored descriptors: absent ones zeroed; false (reported) when a present one
    // names a stream, format or count outside the tables or does not fit its stream's stride.
    bool CheckStoredChannels();
    // Takes stored descriptors (a version 1 list already converted); false when refused.
    bool TakeStoredChannels(const dynamic_array<VertexChannelInfo>& stored, bool legacyList);
    // Whether a stored block of size bytes can be taken; reports when not.
    bool CheckStoredDataSize(int32_t size) const;
    // The bytes the stored form holds: the stored count is 32-bit, so a larger block is written
    // empty (reported when report is set).
    int32_t GetStorableDataSize(bool report) const;

    VertexChannelsInfo m_Channels;
    StreamInfo m_Streams[kVertexStreamCount];
    uint32_t m_VertexSize;
    uint32_t m_ChannelMask;
    uint32_t m_VertexCount;
    uint64_t m_DataSize;
    bool m_StandardLayout;
    uint8_t* m_Data;
};

// Per channel, its format and the low 4 bits of its dimension byte.
VertexChannelFormats GetVertexChannelFormats(const VertexData& data);

// Converts the channels of mask present in both layouts, vertex by vertex: the same format is
// copied (extra destination bytes zero); other pairs convert component by component (floats,
// half floats, normalised bytes, integer casts); extra destination components are 0, except the
// position's fourth, which is one. A pair without a conversion is reported once per channel and
// the destination channel is zeroed.
void CopyVertexChannels(uint32_t vertexCount, uint32_t channelMask, const VertexChannelsInfo& sourceChannels, const StreamInfo* sourceStreams, const uint8_t* source,
                        const VertexChannelsInfo& destinationChannels, const StreamInfo* destinationStreams, uint8_t* destination);

// Channels of the first two masks in stream 0 at running offsets, formats from the given table
// (first mask) or the defaults (second); a channel only in the alias mask repeats the descriptor
// written last before it. Returns the stride.
uint32_t BuildVertexChannelsLayout(VertexChannelsInfo& channels, const VertexChannelFormats& formats, uint32_t givenMask, uint32_t defaultMask, uint32_t aliasMask);
uint32_t BuildPackedVertexLayout(VertexChannelsInfo& channels, const VertexChannelFormats& formats, uint32_t channelMask, uint32_t aliasMask);
uint32_t BuildPackedVertexLayout(VertexChannelsInfo& channels, uint32_t channelMask, uint32_t aliasMask);

// Channels of the older stored form, in their order: position, normal, colour, texture
// coordinates 0 and 1, tangent.
constexpr int32_t kLegacyChannelCount = 6;
// Each entry whose bit is set in the legacy mask gets its channel's default format, stream 0 and
// the running offset; the others are absent.
void BuildLegacyChannelLayout(VertexChannelInfo (&channels)[kLegacyChannelCount], uint32_t legacyMask);

// The formats the device can read for the data's channels: a count the device lacks grows by one
// when that is supported, else the format widens (8-bit integers to 16, 16 to 32, normalised
// bytes to half floats, anything else to floats) until supported. With GPU skinning, a skinned
// mesh's position, normal and tangent become float x 3, x 3, x 4. changedMask gets the channels
// whose format or count changed.
void AdjustVertexFormatsForDevice(const GraphicsCaps& caps, const VertexData& data, VertexChannelFormats& formats, uint32_t& changedMask);

// The stored channel descriptor, "ChannelInfo".
template<>
struct SerializeTraits<VertexChannelInfo>
{
    static const char* GetTypeString() { return "ChannelInfo"; }
    template<class TransferFunction>
    static void Transfer(VertexChannelInfo& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.stream, "stream");
        transfer.Transfer(data.offset, "offset");
        transfer.Transfer(data.format, "format");
        transfer.Transfer(data.dimension, "dimension");
    }
};

template<class TransferFunction>
void VertexData::Transfer(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, PPtrVisitTransfer>)
        return; // no references
    else
    {
        transfer.SetVersion(2);
        dynamic_array<VertexChannelInfo> channels(MemLabelIdentifier::TempAlloc);
        if constexpr (TransferFunction::IsReading())
        {
            uint32_t vertexCount = 0;
            transfer.Transfer(vertexCount, "m_VertexCount", MetaHiddenField);
            transfer.Transfer(channels, "m_Channels", MetaHiddenField);
            const bool storedChannels = transfer.DidReadLastProperty();
            transfer.Align();
            bool legacyList = false;
            if (transfer.IsVersionSmallerOrEqual(1))
            {
                if (!storedChannels)
                {
                    uint32_t legacyMask = 0;
                    transfer.Transfer(legacyMask, "m_CurrentChannels");
                    VertexChannelInfo legacy[kLegacyChannelCount] = {};
                    BuildLegacyChannelLayout(legacy, legacyMask);
                    channels.assign(legacy, legacy + kLegacyChannelCount);
                }
                legacyList = channels.size() > 5;
            }
            FreeData();
            m_VertexCount = vertexCount;
            const bool layoutTaken = TakeStoredChannels(channels, legacyList);

            int32_t size = 0;
            transfer.TransferTypelessSize("m_DataSize", size, MetaHiddenField);
            if (!transfer.DidReadLastProperty())
                return;
            if (layoutTaken && size > 0 && CheckStoredDataSize(size))
            {
                AllocateData();
                transfer.TransferTypelessData(size, m_Data);
            }
            else
            {
                transfer.TransferTypelessData(size, nullptr);
                if (size > 0)
                    Clear();
            }
            if (m_Data != nullptr && transfer.IsVersionSmallerOrEqual(1) && HasChannel(kShaderChannelTangent))
            {
                VertexData rebuilt;
                rebuilt.CopyWithLayout(*this, m_ChannelMask, GetChannelOrder(), GetVertexChannelFormats(*this));
                Swap(rebuilt);
            }
        }
        else
        {
            uint32_t vertexCount = m_VertexCount;
            transfer.Transfer(vertexCount, "m_VertexCount", MetaHiddenField);
            channels.assign(m_Channels.channels, m_Channels.channels + kVertexChannelCount);
            transfer.Transfer(channels, "m_Channels", MetaHiddenField);
            transfer.Align();
            int32_t size = GetStorableDataSize(TransferFunction::IsWriting());
            transfer.TransferTypelessSize("m_DataSize", size, MetaHiddenField);
            transfer.TransferTypelessData(size, m_Data);
        }
    }
}
