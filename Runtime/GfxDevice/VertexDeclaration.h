// Vertex layouts and the device objects made for them: the 56-byte layout key, the declaration
// base of the back ends and the small most-recently-used tables a device keeps in front of its
// cache (VertexDeclarationCache.h).
#pragma once
#include <cstdint>
#include <cstring>

class GfxDevice;

constexpr int32_t kVertexChannelCount = 14;
constexpr int32_t kVertexStreamCount = 4;

// The vertex channels, by the index a layout key and a channel mask (bit n: channel n) use.
enum ShaderChannel : int32_t
{
    kShaderChannelNone = -1,
    kShaderChannelVertex = 0,
    kShaderChannelNormal = 1,
    kShaderChannelTangent = 2,
    kShaderChannelColor = 3,
    kShaderChannelTexCoord0 = 4, // to kShaderChannelTexCoord0 + 7
    kShaderChannelBlendWeights = 12,
    kShaderChannelBlendIndices = 13,
};
constexpr int32_t kShaderChannelTexCoordCount = 8;

// The component format of a channel (the format byte of its descriptor).
enum VertexFormat : uint8_t
{
    kVertexFormatFloat = 0,
    kVertexFormatFloat16 = 1,
    kVertexFormatColor = 2, // 8-bit unsigned normalised, the packed colour
    kVertexFormatUNorm8 = 3,
    kVertexFormatSNorm8 = 4, // value / 127
    kVertexFormatUNorm16 = 5,
    kVertexFormatSNorm16 = 6,
    kVertexFormatUInt8 = 7,
    kVertexFormatSInt8 = 8,
    kVertexFormatUInt16 = 9,
    kVertexFormatSInt16 = 10,
    kVertexFormatUInt32 = 11,
    kVertexFormatSInt32 = 12,
};
constexpr int32_t kVertexFormatCount = 13;

// Bytes of one component of the format; 0 for a code outside the table.
constexpr uint32_t GetVertexFormatSize(uint32_t format)
{
    constexpr uint8_t kSizes[kVertexFormatCount] = {4, 2, 1, 1, 1, 2, 2, 1, 1, 2, 2, 4, 4};
    return format < uint32_t(kVertexFormatCount) ? kSizes[format] : 0;
}

// One channel: all four bytes zero when the layout has no such channel.
struct VertexChannelInfo
{
    uint8_t stream;
    uint8_t offset;
    uint8_t format;
    uint8_t dimension;
};

struct VertexChannelsInfo
{
    VertexChannelInfo channels[kVertexChannelCount];

    bool operator==(const VertexChannelsInfo& other) const { return std::memcmp(this, &other, sizeof(*this)) == 0; }
};
static_assert(sizeof(VertexChannelsInfo) == 56, "a layout key is 56 bytes");

// The ordered map's order: seven 64-bit words, the last word deciding first.
struct VertexChannelsInfoLess
{
    bool operator()(const VertexChannelsInfo& a, const VertexChannelsInfo& b) const;
};

class VertexDeclaration
{
public:
    // Sets the flag of every stream a present channel of the key uses.
    explicit VertexDeclaration(const VertexChannelsInfo& key);
    virtual ~VertexDeclaration() {}

    uint8_t streamUsed[kVertexStreamCount];
};

// Four recently used layouts and their declarations; a miss asks the device.
class VertexDeclarationMRU
{
public:
    VertexDeclarationMRU() { Reset(); }
    void Reset();
    VertexDeclaration* Get(GfxDevice& device, const VertexChannelsInfo& key);

private:
    static constexpr uint8_t kEmpty = 0xFF;
    VertexDeclaration* m_Declarations[4];
    VertexChannelsInfo m_Keys[4];
    // Entry numbers, most recently used first.
    uint8_t m_Order[4];
};

