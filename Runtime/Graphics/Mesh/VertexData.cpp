#include "Runtime/Graphics/Mesh/VertexData.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/GeometryKernels.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/FloatToHalf.h"

namespace
{
constexpr size_t kDataAlignment = 32;
// Bytes behind the data that vector loads may touch.
constexpr size_t kDataPadding = 16;


bool SameStreams(const StreamInfo* a, const StreamInfo* b)
{
    for (int32_t s = 0; s < kVertexStreamCount; ++s)
        if (!(a[s] == b[s]))
            return false;
    return true;
}

uint8_t* AllocateBlock(uint64_t size)
{
    if (size == 0)
        return nullptr;
    uint8_t* block = static_cast<uint8_t*>(KESTU_MALLOC_ALIGNED(MemLabelIdentifier::VertexData, size_t(size) + kDataPadding, kDataAlignment));
    std::memset(block, 0, size_t(size) + kDataPadding);
    return block;
}

void FreeBlock(uint8_t* block)
{
    if (block != nullptr)
        KESTU_FREE(MemLabelIdentifier::VertexData, block);
}

// ---------------------------------------------------------------------------------------------
// Component conversions

// NaN counts as 0: no byte is taken from an unordered value.
float ClampFloat(float v, float low, float high)
{
    if (!(v > low))
        return low;
    return v < high ? v : high;
}

// The binary16 values of i / 255 and of (signed) i / 127.
struct HalfTables
{
    uint16_t unorm8[256];
    uint16_t snorm8[256];

    HalfTables()
    {
        for (int i = 0; i < 256; ++i)
        {
            unorm8[i] = FloatToHalf(float(i) / 255.0f);
            snorm8[i] = FloatToHalf(float(int8_t(uint8_t(i))) * (1.0f / 127.0f));
        }
    }
};

const HalfTables& GetHalfTables()
{
    static const HalfTables tables;
    return tables;
}

// Component readers and writers as function objects, so the conversion loops inline them.
struct ReadFloat
{
    float operator()(const uint8_t* p) const
    {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
};
struct ReadHalf
{
    float operator()(const uint8_t* p) const
    {
        uint16_t h;
        std::memcpy(&h, p, 2);
        return HalfToFloat(h);
    }
};
struct WriteFloat
{
    void operator()(uint8_t* p, float v) const { std::memcpy(p, &v, 4); }
};
struct WriteHalf
{
    void operator()(uint8_t* p, float v) const
    {
        const uint16_t h = FloatToHalf(v);
        std::memcpy(p, &h, 2);
    }
};
struct WriteUNorm8
{
    void operator()(uint8_t* p, float v) const { *p = uint8_t(ClampFloat(v, 0.0f, 1.0f) * 255.0f + 0.5f); }
};
struct WriteSNorm8
{
    void operator()(uint8_t* p, float v) const { *p = uint8_t(int8_t(std::floor(ClampFloat(v, -1.0f, 1.0f) * 127.0f + 0.5f))); }
};
struct WriteHalfBits
{
    void operator()(uint8_t* p, uint16_t h) const { std::memcpy(p, &h, 2); }
};

bool IsIntegerFormat(uint32_t format)
{
    return format >= kVertexFormatUInt8 && format <= kVertexFormatSInt32;
}

int64_t ReadInteger(const uint8_t* p, uint32_t format)
{
    switch (format)
    {
        case kVertexFormatUInt8: return *p;
        case kVertexFormatSInt8: return int8_t(*p);
        case kVertexFormatUInt16: { uint16_t v; std::memcpy(&v, p, 2); return v; }
        case kVertexFormatSInt16: { int16_t v; std::memcpy(&v, p, 2); return v; }
        case kVertexFormatUInt32: { uint32_t v; std::memcpy(&v, p, 4); return v; }
        default: { int32_t v; std::memcpy(&v, p, 4); return v; }
    }
}

void WriteInteger(uint8_t* p, uint32_t format, int64_t value)
{
    const uint64_t bits = uint64_t(value); // narrowing keeps the low bits
    switch (GetVertexFormatSize(format))
    {
        case 1: *p = uint8_t(bits); break;
        case 2: { const uint16_t v = uint16_t(bits); std::memcpy(p, &v, 2); break; }
        default: { const uint32_t v = uint32_t(bits); std::memcpy(p, &v, 4); break; }
    }
}

// The value one in the format, for a position's fourth component.
void WriteOne(uint8_t* p, uint32_t format)
{
    switch (format)
    {
        case kVertexFormatFloat: WriteFloat()(p, 1.0f); break;
        case kVertexFormatFloat16: WriteHalf()(p, 1.0f); break;
        case kVertexFormatColor:
        case kVertexFormatUNorm8: *p = 255; break;
        case kVertexFormatSNorm8: *p = 127; break;
        default: WriteInteger(p, format, 1); break;
    }
}

struct ChannelRun
{
    uint32_t vertexCount;
    const uint8_t* source;
    uint32_t sourceStride;
    uint8_t* destination;
    uint32_t destinationStride;
    uint32_t sourceFormat;
    uint32_t destinationFormat;
    uint32_t sourceCount;
    uint32_t destinationCount;
    bool position;
};

void CopySameFormat(const ChannelRun& run)
{
    const uint32_t size = GetVertexFormatSize(run.sourceFormat);
    const uint32_t sourceBytes = size * run.sourceCount;
    const uint32_t destinationBytes = size * run.destinationCount;
    const uint32_t copied = std::min(sourceBytes, destinationBytes);
    const uint32_t zeroed = destinationBytes - copied;
    const uint8_t* s = run.source;
    uint8_t* d = run.destination;
    // The common sizes as fixed-size copies, which become plain word moves.
    auto loop = [&](auto fixedSize) {
        for (uint32_t v = 0; v < run.vertexCount; ++v, s += run.sourceStride, d += run.destinationStride)
        {
            std::memcpy(d, s, fixedSize);
            if (zeroed != 0)
                std::memset(d + copied, 0, zeroed);
        }
    };
    switch (copied)
    {
        case 4: loop(std::integral_constant<size_t, 4>()); break;
        case 8: loop(std::integral_constant<size_t, 8>()); break;
        case 12: loop(std::integral_constant<size_t, 12>()); break;
        case 16: loop(std::integral_constant<size_t, 16>()); break;
        default:
            for (uint32_t v = 0; v < run.vertexCount; ++v, s += run.sourceStride, d += run.destinationStride)
            {
                std::memcpy(d, s, copied);
                if (zeroed != 0)
                    std::memset(d + copied, 0, zeroed);
            }
            break;
    }
}

// Component by component through read and write; excess destination components are zero, the
// position's fourth one.
template<class Read, class Write>
void ConvertRun(const ChannelRun& run, Read read, Write write)
{
    const uint32_t sourceSize = GetVertexFormatSize(run.sourceFormat);
    const uint32_t destinationSize = GetVertexFormatSize(run.destinationFormat);
    const uint32_t common = std::min(run.sourceCount, run.destinationCount);
    const bool one = run.position && run.destinationCount >= 4 && common < 4;
    const uint8_t* s = run.source;
    uint8_t* d = run.destination;
    for (uint32_t v = 0; v < run.vertexCount; ++v, s += run.sourceStride, d += run.destinationStride)
    {
        for (uint32_t k = 0; k < common; ++k)
            write(d + k * destinationSize, read(s + k * sourceSize));
        if (common < run.destinationCount)
            std::memset(d + common * destinationSize, 0, (run.destinationCount - common) * destinationSize);
        if (one)
            WriteOne(d + 3 * destinationSize, run.destinationFormat);
    }
}

// From a float-valued read into the destination format; false when there is no such pair.
template<class Read>
bool ConvertFromFloats(const ChannelRun& run, Read read)
{
    switch (run.destinationFormat)
    {
        case kVertexFormatFloat: ConvertRun(run, read, WriteFloat()); return true;
        case kVertexFormatFloat16: ConvertRun(run, read, WriteHalf()); return true;
        case kVertexFormatColor:
        case kVertexFormatUNorm8: ConvertRun(run, read, WriteUNorm8()); return true;
        case kVertexFormatSNorm8: ConvertRun(run, read, WriteSNorm8()); return true;
        default: return false;
    }
}

bool ConvertChannel(const ChannelRun& run)
{
    const uint32_t from = run.sourceFormat;
    const uint32_t to = run.destinationFormat;
    if (from == to)
    {
        CopySameFormat(run);
        return true;
    }
    switch (from)
    {
        case kVertexFormatFloat: return ConvertFromFloats(run, ReadFloat());
        case kVertexFormatFloat16: return ConvertFromFloats(run, ReadHalf());
        case kVertexFormatColor:
        case kVertexFormatUNorm8:
            if (to == kVertexFormatFloat)
                ConvertRun(run, [](const uint8_t* p) { return float(*p) / 255.0f; }, WriteFloat());
            else if (to == kVertexFormatFloat16)
                ConvertRun(run, [&tables = GetHalfTables()](const uint8_t* p) { return tables.unorm8[*p]; }, WriteHalfBits());
            else
                return false;
            return true;
        case kVertexFormatSNorm8:
            if (to == kVertexFormatFloat)
                ConvertRun(run, [](const uint8_t* p) { return float(int8_t(*p)) * (1.0f / 127.0f); }, WriteFloat());
            else if (to == kVertexFormatFloat16)
                ConvertRun(run, [&tables = GetHalfTables()](const uint8_t* p) { return tables.snorm8[*p]; }, WriteHalfBits());
            else
                return false;
            return true;
        default:
            if (!IsIntegerFormat(from) || !IsIntegerFormat(to))
                return false;
            ConvertRun(run, [from](const uint8_t* p) { return ReadInteger(p, from); }, [to](uint8_t* p, int64_t v) { WriteInteger(p, to, v); });
            return true;
    }
}

// ---------------------------------------------------------------------------------------------

bool IsValidFormat(uint32_t format, uint32_t dimension)
{
    return format < uint32_t(kVertexFormatCount) && dimension >= 1 && dimension <= 4;
}
} // namespace

const VertexChannelFormats& GetDefaultVertexChannelFormats()
{
    static const VertexChannelFormats formats = [] {
        VertexChannelFormats f;
        f.Set(kShaderChannelVertex, kVertexFormatFloat, 3);
        f.Set(kShaderChannelNormal, kVertexFormatFloat, 3);
        f.Set(kShaderChannelTangent, kVertexFormatFloat, 4);
        f.Set(kShaderChannelColor, kVertexFormatColor, 4);
        for (int32_t i = 0; i < kShaderChannelTexCoordCount; ++i)
            f.Set(kShaderChannelTexCoord0 + i, kVertexFormatFloat, 2);
        f.Set(kShaderChannelBlendWeights, kVertexFormatFloat, 4);
        f.Set(kShaderChannelBlendIndices, kVertexFormatUInt32, 4);
        return f;
    }();
    return formats;
}

VertexChannelOrder GetDefaultVertexChannelOrder()
{
    VertexChannelOrder order;
    for (int32_t i = 0; i < kVertexChannelCount; ++i)
        order.entries[i] = uint8_t(i);
    return order;
}

// ---------------------------------------------------------------------------------------------
// VertexData

VertexData::VertexData()
    : m_Channels()
    , m_VertexSize(0)
    , m_ChannelMask(0)
    , m_VertexCount(0)
    , m_DataSize(0)
    , m_StandardLayout(true)
    , m_Data(nullptr)
{
}

VertexData::~VertexData()
{
    FreeData();
}

void VertexData::FreeData()
{
    FreeBlock(m_Data);
    m_Data = nullptr;
}

void VertexData::AllocateData()
{
    FreeData();
    m_Data = AllocateBlock(m_DataSize);
}

void VertexData::Clear()
{
    FreeData();
    m_Channels = VertexChannelsInfo();
    m_VertexCount = 0;
    UpdateStreams();
}

void VertexData::UpdateStreams()
{
    for (StreamInfo& stream : m_Streams)
        stream = StreamInfo();
    m_VertexSize = 0;
    m_ChannelMask = 0;
    for (int32_t channel = 0; channel < kVertexChannelCount; ++channel)
    {
        const VertexChannelInfo& info = m_Channels.channels[channel];
        if (!IsChannelPresent(info) || info.stream >= kVertexStreamCount)
            continue;
        const uint32_t size = GetChannelSize(info);
        m_Streams[info.stream].channelMask |= ChannelBit(channel);
        m_Streams[info.stream].stride += size;
        m_VertexSize += size;
        m_ChannelMask |= ChannelBit(channel);
    }
    uint64_t offset = 0;
    for (StreamInfo& stream : m_Streams)
    {
        if (stream.stride == 0)
            continue;
        offset = (offset + 15u) & ~uint64_t(15);
        stream.offset = uint32_t(offset);
        offset += uint64_t(stream.stride) * m_VertexCount;
    }
    m_DataSize = offset;
    m_StandardLayout = HasStandardSkinnedVertexLayout(*this);
}

void VertexData::UpdateLayout(uint32_t vertexCount, uint32_t addMask, uint32_t removeMask, const VertexChannelOrder& order, const VertexChannelFormats& formats)
{
    addMask &= kAllVertexChannelsMask;
    const uint32_t newMask = addMask | (m_ChannelMask & ~removeMask);
    m_VertexCount = vertexCount;
    for (int32_t channel = 0; channel < kVertexChannelCount; ++channel)
        if ((newMask & ChannelBit(channel)) == 0)
            m_Channels.channels[channel] = VertexChannelInfo();

    uint32_t running[kVertexStreamCount] = {};
    uint32_t placed = 0;
    auto place = [&](int32_t channel, uint32_t stream) {
        VertexChannelInfo& info = m_Channels.channels[channel];
        if ((addMask & ChannelBit(channel)) != 0)
        {
            const uint32_t format = formats.Format(channel);
            const uint32_t dimension = formats.Dimension(channel);
            if (!IsValidFormat(format, dimension))
            {
                ErrorStringMsg("Vertex channel %d cannot take format %u with %u components; it is left out", int(channel), format, dimension);
                info = VertexChannelInfo();
                return;
            }
            info.format = uint8_t(format);
            info.dimension = uint8_t((info.dimension & 0xF0) | dimension);
        }
        info.stream = uint8_t(stream);
        info.offset = uint8_t(running[stream]);
        running[stream] += GetChannelSize(info);
        placed |= ChannelBit(channel);
    };
    for (uint8_t entry : order.entries)
    {
        const int32_t channel = entry & 0xF;
        const uint32_t stream = entry >> 4;
        if (channel >= kVertexChannelCount || stream >= uint32_t(kVertexStreamCount) || (newMask & ChannelBit(channel)) == 0 || (placed & ChannelBit(channel)) != 0)
            continue;
        place(channel, stream);
    }
    // Channels the order did not name keep their stream, behind the named ones.
    for (int32_t channel = 0; channel < kVertexChannelCount; ++channel)
        if ((newMask & ChannelBit(channel)) != 0 && (placed & ChannelBit(channel)) == 0)
            place(channel, std::min<uint32_t>(m_Channels.channels[channel].stream, kVertexStreamCount - 1));
    UpdateStreams();
}

void VertexData::Resize(uint32_t vertexCount, uint32_t addMask, uint32_t removeMask, const VertexChannelOrder& order, const VertexChannelFormats& formats)
{
    const VertexChannelsInfo oldChannels = m_Channels;
    StreamInfo oldStreams[kVertexStreamCount];
    std::copy(m_Streams, m_Streams + kVertexStreamCount, oldStreams);
    const uint32_t oldCount = m_VertexCount;
    const uint32_t oldMask = m_ChannelMask;
    const uint64_t oldSize = m_DataSize;
    uint8_t* oldData = m_Data;
    m_Data = nullptr;

    UpdateLayout(vertexCount, addMask, removeMask, order, formats);
    if (m_VertexCount == 0 || m_DataSize == 0)
    {
        FreeBlock(oldData);
        return;
    }
    if (oldData != nullptr && oldChannels == m_Channels && SameStreams(oldStreams, m_Streams))
    {
        m_Data = static_cast<uint8_t*>(KESTU_REALLOC_ALIGNED(MemLabelIdentifier::VertexData, oldData, size_t(m_DataSize) + kDataPadding, kDataAlignment));
        const uint64_t kept = std::min(oldSize, m_DataSize);
        std::memset(m_Data + kept, 0, size_t(m_DataSize - kept) + kDataPadding);
        return;
    }
    m_Data = AllocateBlock(m_DataSize);
    if (oldData != nullptr)
    {
        CopyVertexChannels(std::min(oldCount, m_VertexCount), oldMask & m_ChannelMask, oldChannels, oldStreams, oldData, m_Channels, m_Streams, m_Data);
        FreeBlock(oldData);
    }
}

void VertexData::CopyWithLayout(const VertexData& source, uint32_t channelMask, const VertexChannelOrder& order, const VertexChannelFormats& formats)
{
    VertexData result;
    result.UpdateLayout(source.m_VertexCount, channelMask, 0, order, formats);
    result.AllocateData();
    if (result.m_Data != nullptr && source.m_Data != nullptr)
    {
        if (result.m_DataSize == source.m_DataSize && result.m_ChannelMask == source.m_ChannelMask && result.m_Channels == source.m_Channels &&
            SameStreams(result.m_Streams, source.m_Streams))
            std::memcpy(result.m_Data, source.m_Data, size_t(source.m_DataSize));
        else
            CopyVertexChannels(source.m_VertexCount, result.m_ChannelMask & source.m_ChannelMask, source.m_Channels, source.m_Streams, source.m_Data, result.m_Channels,
                               result.m_Streams, result.m_Data);
    }
    Swap(result);
}

void VertexData::CopyWithChannels(const VertexData& source, uint32_t channelMask)
{
    CopyWithLayout(source, channelMask & source.m_ChannelMask, source.GetChannelOrder(), GetVertexChannelFormats(source));
}

void VertexData::InitSingleChannel(uint32_t vertexCount, int32_t channel, uint32_t format, uint32_t dimension)
{
    FreeData();
    m_Channels = VertexChannelsInfo();
    m_VertexCount = vertexCount;
    if (channel >= 0 && channel < kVertexChannelCount && IsValidFormat(format, dimension))
        m_Channels.channels[channel] = VertexChannelInfo{0, 0, uint8_t(format), uint8_t(dimension)};
    UpdateStreams();
}

void VertexData::InitChannelValues(uint32_t firstVertex, uint32_t count, uint32_t channelMask)
{
    if (m_Data == nullptr || firstVertex >= m_VertexCount)
        return;
    count = std::min(count, m_VertexCount - firstVertex);
    for (int32_t channel = 0; channel < kVertexChannelCount; ++channel)
    {
        if ((channelMask & m_ChannelMask & ChannelBit(channel)) == 0)
            continue;
        const uint8_t value = channel == kShaderChannelColor ? 0xFF : 0;
        const uint32_t size = GetChannelSize(m_Channels.channels[channel]);
        uint32_t stride = 0;
        uint8_t* p = GetChannelDataPointer(channel, firstVertex, stride);
        for (uint32_t v = 0; v < count; ++v, p += stride)
            std::memset(p, value, size);
    }
}

void VertexData::SwapByteOrder()
{
    if (m_Data == nullptr)
        return;
    for (int32_t channel = 0; channel < kVertexChannelCount; ++channel)
    {
        const VertexChannelInfo& info = m_Channels.channels[channel];
        if (!HasChannel(channel) || (info.format != kVertexFormatFloat && info.format != kVertexFormatFloat16))
            continue;
        const uint32_t size = GetVertexFormatSize(info.format);
        const uint32_t components = info.dimension & 0xF;
        uint32_t stride = 0;
        uint8_t* p = GetChannelDataPointer(channel, 0, stride);
        for (uint32_t v = 0; v < m_VertexCount; ++v, p += stride)
            for (uint32_t k = 0; k < components; ++k)
                std::reverse(p + k * size, p + (k + 1) * size);
    }
}

const uint8_t* VertexData::GetChannelDataPointer(int32_t channel, uint32_t vertex, uint32_t& stride) const
{
    if (m_Data == nullptr || !HasChannel(channel))
    {
        stride = 1;
        return nullptr;
    }
    const VertexChannelInfo& info = m_Channels.channels[channel];
    const StreamInfo& stream = m_Streams[info.stream];
    stride = stream.stride;
    return m_Data + stream.offset + info.offset + uint64_t(vertex) * stream.stride;
}

uint8_t* VertexData::GetChannelDataPointer(int32_t channel, uint32_t vertex, uint32_t& stride)
{
    return const_cast<uint8_t*>(static_cast<const VertexData*>(this)->GetChannelDataPointer(channel, vertex, stride));
}

const uint8_t* VertexData::GetChannelDataOfFormat(int32_t channel, uint32_t format, uint32_t dimension, uint32_t& stride) const
{
    const uint8_t* data = GetChannelDataPointer(channel, 0, stride);
    if (data != nullptr)
    {
        const VertexChannelInfo& info = m_Channels.channels[channel];
        if (info.format == format && uint32_t(info.dimension & 0xF) >= dimension)
            return data;
    }
    stride = 0;
    return nullptr;
}

uint8_t* VertexData::GetChannelDataOfFormat(int32_t channel, uint32_t format, uint32_t dimension, uint32_t& stride)
{
    return const_cast<uint8_t*>(static_cast<const VertexData*>(this)->GetChannelDataOfFormat(channel, format, dimension, stride));
}

VertexChannelOrder VertexData::GetChannelOrder() const
{
    VertexChannelOrder order;
    bool growing = true;
    for (int32_t stream = 0; stream < kVertexStreamCount && growing; ++stream)
    {
        int32_t last = -1;
        for (int32_t channel = 0; channel < kVertexChannelCount; ++channel)
        {
            const VertexChannelInfo& info = m_Channels.channels[channel];
            if (!HasChannel(channel) || info.stream != stream)
                continue;
            if (int32_t(info.offset) <= last)
            {
                growing = false;
                break;
            }
            last = info.offset;
        }
    }
    if (growing)
    {
        for (int32_t channel = 0; channel < kVertexChannelCount; ++channel)
            order.entries[channel] = uint8_t((m_Channels.channels[channel].stream << 4) | channel);
        return order;
    }
    int32_t present[kVertexChannelCount];
    int32_t count = 0;
    for (int32_t channel = 0; channel < kVertexChannelCount; ++channel)
        if (HasChannel(channel))
            present[count++] = channel;
    std::sort(present, present + count, [this](int32_t a, int32_t b) {
        const VertexChannelInfo& x = m_Channels.channels[a];
        const VertexChannelInfo& y = m_Channels.channels[b];
        if (x.stream != y.stream)
            return x.stream < y.stream;
        if (x.offset != y.offset)
            return x.offset < y.offset;
        return a < b;
    });
    int32_t at = 0;
    for (int32_t i = 0; i < count; ++i, ++at)
        order.entries[at] = uint8_t((m_Channels.channels[present[i]].stream << 4) | present[i]);
    for (int32_t channel = 0; channel < kVertexChannelCount; ++channel)
        if (!HasChannel(channel))
            order.entries[at++] = uint8_t(channel);
    return order;
}

bool VertexData::SameLayout(const VertexData& other) const
{
    return m_Channels == other.m_Channels && SameStreams(m_Streams, other.m_Streams);
}

void VertexData::CopyLayout(const VertexData& other)
{
    FreeData();
    m_Channels = other.m_Channels;
    std::copy(other.m_Streams, other.m_Streams + kVertexStreamCount, m_Streams);
    m_VertexSize = other.m_VertexSize;
    m_ChannelMask = other.m_ChannelMask;
    m_VertexCount = other.m_VertexCount;
    m_DataSize = other.m_DataSize;
    m_StandardLayout = other.m_StandardLayout;
}

void VertexData::CopyFrom(const VertexData& other)
{
    if (&other == this)
        return;
    CopyLayout(other);
    if (other.m_Data == nullptr || m_DataSize == 0)
        return;
    AllocateData();
    if (m_Data != nullptr)
        std::memcpy(m_Data, other.m_Data, size_t(m_DataSize));
}

void VertexData::Swap(VertexData& other)
{
    std::swap(m_Channels, other.m_Channels);
    std::swap(m_Streams, other.m_Streams);
    std::swap(m_VertexSize, other.m_VertexSize);
    std::swap(m_ChannelMask, other.m_ChannelMask);
    std::swap(m_VertexCount, other.m_VertexCount);
    std::swap(m_DataSize, other.m_DataSize);
    std::swap(m_StandardLayout, other.m_StandardLayout);
    std::swap(m_Data, other.m_Data);
}

bool VertexData::CheckStoredChannels()
{
    for (int32_t channel = 0; channel < kVertexChannelCount; ++channel)
    {
        VertexChannelInfo& info = m_Channels.channels[channel];
        if (!IsChannelPresent(info))
        {
            info = VertexChannelInfo();
            continue;
        }
        if (info.stream >= kVertexStreamCount || !IsValidFormat(info.format, info.dimension & 0xF))
        {
            ErrorStringMsg("Vertex data refused: channel %d names stream %d, format %d and %d components, which no layout holds", int(channel), int(info.stream),
                           int(info.format), int(info.dimension & 0xF));
            return false;
        }
    }
    UpdateStreams();
    for (int32_t channel = 0; channel < kVertexChannelCount; ++channel)
    {
        const VertexChannelInfo& info = m_Channels.channels[channel];
        if (IsChannelPresent(info) && info.offset + GetChannelSize(info) > m_Streams[info.stream].stride)
        {
            ErrorStringMsg("Vertex data refused: channel %d at offset %d does not fit the %u bytes of a vertex of stream %d", int(channel), int(info.offset),
                           m_Streams[info.stream].stride, int(info.stream));
            return false;
        }
    }
    return true;
}

bool VertexData::TakeStoredChannels(const dynamic_array<VertexChannelInfo>& stored, bool legacyList)
{
    m_Channels = VertexChannelsInfo();
    const size_t count = stored.size();
    if (legacyList)
    {
        // Position and normal first, the tangent last, colour and texture coordinates between.
        m_Channels.channels[kShaderChannelVertex] = stored[0];
        m_Channels.channels[kShaderChannelNormal] = stored[1];
        m_Channels.channels[kShaderChannelTangent] = stored[count - 1];
        for (size_t i = 2; i + 1 < count && i + 1 < size_t(kVertexChannelCount); ++i)
            m_Channels.channels[i + 1] = stored[i];
        VertexChannelInfo& color = m_Channels.channels[kShaderChannelColor];
        if (color.format == kVertexFormatColor && IsChannelPresent(color))
            color.dimension = uint8_t((color.dimension & 0xF0) | 4);
    }
    else
    {
        for (size_t i = 0; i < count && i < size_t(kVertexChannelCount); ++i)
            m_Channels.channels[i] = stored[i];
    }
    if (CheckStoredChannels())
        return true;
    Clear();
    return false;
}

bool VertexData::CheckStoredDataSize(int32_t size) const
{
    if (uint64_t(size) == m_DataSize)
        return true;
    ErrorStringMsg("Vertex data refused: %d stored bytes for %u vertices whose layout takes %llu", size, m_VertexCount, (unsigned long long)m_DataSize);
    return false;
}

int32_t VertexData::GetStorableDataSize(bool report) const
{
    if (m_Data == nullptr)
        return 0;
    if (m_DataSize <= uint64_t(INT32_MAX))
        return int32_t(m_DataSize);
    if (report)
        ErrorStringMsg("Vertex data of %llu bytes is too large to be stored; it is written without its vertices", (unsigned long long)m_DataSize);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Free functions

VertexChannelFormats GetVertexChannelFormats(const VertexData& data)
{
    VertexChannelFormats formats;
    for (int32_t channel = 0; channel < kVertexChannelCount; ++channel)
    {
        const VertexChannelInfo& info = data.GetChannel(channel);
        formats.Set(channel, info.format, info.dimension & 0xF);
    }
    return formats;
}

void CopyVertexChannels(uint32_t vertexCount, uint32_t channelMask, const VertexChannelsInfo& sourceChannels, const StreamInfo* sourceStreams, const uint8_t* source,
                        const VertexChannelsInfo& destinationChannels, const StreamInfo* destinationStreams, uint8_t* destination)
{
    if (source == nullptr || destination == nullptr || vertexCount == 0)
        return;
    for (int32_t channel = 0; channel < kVertexChannelCount; ++channel)
    {
        const VertexChannelInfo& from = sourceChannels.channels[channel];
        const VertexChannelInfo& to = destinationChannels.channels[channel];
        if ((channelMask & ChannelBit(channel)) == 0 || !IsChannelPresent(from) || !IsChannelPresent(to) || from.stream >= kVertexStreamCount || to.stream >= kVertexStreamCount)
            continue;
        const StreamInfo& fromStream = sourceStreams[from.stream];
        const StreamInfo& toStream = destinationStreams[to.stream];
        ChannelRun run;
        run.vertexCount = vertexCount;
        run.source = source + fromStream.offset + from.offset;
        run.sourceStride = fromStream.stride;
        run.destination = destination + toStream.offset + to.offset;
        run.destinationStride = toStream.stride;
        run.sourceFormat = from.format;
        run.destinationFormat = to.format;
        run.sourceCount = from.dimension & 0xF;
        run.destinationCount = to.dimension & 0xF;
        run.position = channel == kShaderChannelVertex;
        if (ConvertChannel(run))
            continue;
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, 0, "Unsupported conversion of vertex data (format %d to %d, dimensions %d to %d)", int(from.format),
                                int(to.format), int(run.sourceCount), int(run.destinationCount));
        const uint32_t size = GetChannelSize(to);
        uint8_t* d = run.destination;
        for (uint32_t v = 0; v < vertexCount; ++v, d += run.destinationStride)
            std::memset(d, 0, size);
    }
}

uint32_t BuildVertexChannelsLayout(VertexChannelsInfo& channels, const VertexChannelFormats& formats, uint32_t givenMask, uint32_t defaultMask, uint32_t aliasMask)
{
    const VertexChannelFormats& defaults = GetDefaultVertexChannelFormats();
    channels = VertexChannelsInfo();
    uint32_t offset = 0;
    const VertexChannelInfo* last = nullptr;
    for (int32_t channel = 0; channel < kVertexChannelCount; ++channel)
    {
        VertexChannelInfo& info = channels.channels[channel];
        if (((givenMask | defaultMask) & ChannelBit(channel)) != 0)
        {
            const VertexChannelFormats& table = (givenMask & ChannelBit(channel)) != 0 ? formats : defaults;
            const uint32_t format = table.Format(channel);
            const uint32_t dimension = table.Dimension(channel);
            if (!IsValidFormat(format, dimension))
                continue;
            info = VertexChannelInfo{0, uint8_t(offset), uint8_t(format), uint8_t(dimension)};
            offset += GetChannelSize(info);
            last = &info;
        }
        else if ((aliasMask & ChannelBit(channel)) != 0 && last != nullptr)
            info = *last;
    }
    return offset;
}

uint32_t BuildPackedVertexLayout(VertexChannelsInfo& channels, const VertexChannelFormats& formats, uint32_t channelMask, uint32_t aliasMask)
{
    return BuildVertexChannelsLayout(channels, formats, channelMask, 0, aliasMask);
}

uint32_t BuildPackedVertexLayout(VertexChannelsInfo& channels, uint32_t channelMask, uint32_t aliasMask)
{
    return BuildVertexChannelsLayout(channels, GetDefaultVertexChannelFormats(), channelMask, 0, aliasMask);
}

void BuildLegacyChannelLayout(VertexChannelInfo (&channels)[kLegacyChannelCount], uint32_t legacyMask)
{
    static constexpr int32_t kLegacyChannels[kLegacyChannelCount] = {kShaderChannelVertex, kShaderChannelNormal, kShaderChannelColor, kShaderChannelTexCoord0,
                                                                     kShaderChannelTexCoord0 + 1, kShaderChannelTangent};
    const VertexChannelFormats& defaults = GetDefaultVertexChannelFormats();
    uint32_t offset = 0;
    for (int32_t i = 0; i < kLegacyChannelCount; ++i)
    {
        channels[i] = VertexChannelInfo();
        if ((legacyMask & ChannelBit(i)) == 0)
            continue;
        const int32_t channel = kLegacyChannels[i];
        channels[i] = VertexChannelInfo{0, uint8_t(offset), defaults.Format(channel), defaults.Dimension(channel)};
        offset += GetChannelSize(channels[i]);
    }
}

void AdjustVertexFormatsForDevice(const GraphicsCaps& caps, const VertexData& data, VertexChannelFormats& formats, uint32_t& changedMask)
{
    formats = GetVertexChannelFormats(data);
    changedMask = 0;
    auto supported = [&caps](uint32_t format, uint32_t count) {
        if (format == kVertexFormatFloat)
            return true;
        return format < uint32_t(kVertexFormatCount) && count >= 1 && count <= 4 && ((caps.vertexFormatDimensions[format] >> (count - 1)) & 1u) != 0;
    };
    for (int32_t channel = 0; channel < kVertexChannelCount; ++channel)
    {
        const VertexChannelInfo& info = data.GetChannel(channel);
        if (!data.HasChannel(channel))
            continue;
        uint32_t format = info.format;
        uint32_t count = info.dimension & 0xF;
        const uint32_t wideCount = info.dimension >> 4;
        while (!supported(format, count))
        {
            if (count <= 3 && supported(format, count + 1))
            {
                ++count;
                continue;
            }
            bool widened = true;
            switch (format)
            {
                case kVertexFormatUInt8: format = kVertexFormatUInt16; break;
                case kVertexFormatSInt8: format = kVertexFormatSInt16; break;
                case kVertexFormatUInt16: format = kVertexFormatUInt32; break;
                case kVertexFormatSInt16: format = kVertexFormatSInt32; break;
                case kVertexFormatUNorm8:
                case kVertexFormatSNorm8: format = kVertexFormatFloat16; break;
                case kVertexFormatUInt32:
                case kVertexFormatSInt32: widened = false; break;
                default:
                    format = kVertexFormatFloat;
                    // The count the writer meant for a float form, when it gave one.
                    if (wideCount >= 1 && wideCount <= 4)
                        count = wideCount;
                    break;
            }
            if (!widened)
                break;
        }
        if (format != info.format || count != uint32_t(info.dimension & 0xF))
        {
            formats.Set(channel, format, count);
            changedMask |= ChannelBit(channel);
        }
    }
    if (data.HasChannel(kShaderChannelBlendIndices) && caps.gpuSkinningCaps != 0)
    {
        static constexpr uint32_t kCounts[3] = {3, 3, 4};
        for (int32_t channel = kShaderChannelVertex; channel <= kShaderChannelTangent; ++channel)
        {
            if (!data.HasChannel(channel) || (formats.Format(channel) == kVertexFormatFloat && formats.Dimension(channel) == kCounts[channel]))
                continue;
            formats.Set(channel, kVertexFormatFloat, kCounts[channel]);
            changedMask |= ChannelBit(channel);
        }
    }
}
