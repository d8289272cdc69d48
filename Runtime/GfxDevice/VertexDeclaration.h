// Vertex layouts and the device objects made for them: the 56-byte layout key, the declaration
// base of the back ends and the small most-recently-used tables a device keeps in front of its
// cache (VertexDeclarationCache.h).
#pragma once
#include <cstdint>
#include <cstring>

class GfxDevice;

constexpr int32_t kVertexChannelCount = 14;
constexpr int32_t kVertexStreamCount = 4;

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

