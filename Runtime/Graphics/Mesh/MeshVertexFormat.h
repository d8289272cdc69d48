// Shared vertex formats: one MeshVertexFormat per distinct channel layout, owned by the
// MeshVertexFormatManager, which turns a shader's request of channels into a device vertex
// declaration. Each format caches up to 16 declarations by the class of the request (which
// channels are missing), so a draw never builds one twice. Channels a request needs and the
// layout lacks are read from a lower texture coordinate the layout has, or from a default-value
// stream the device supplies (GfxDevice::GetChunkBuffer: kind 0 of 16-byte elements of packed
// bytes, normal at 0, tangent at 4, colour at 8, any other channel at 12; kind 1 of 28-byte
// elements, float x 3 normal at 0 and float x 4 tangent at 12).
//
// Everything here runs on the main thread, without locks. Formats live as long as the manager
// (until shutdown); their cached declarations are dropped whenever a device starts or shuts down.
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"

class GfxDevice;
class GfxBuffer;

// The kinds of default-vertex buffers.
enum DefaultVertexStreamKind : int32_t
{
    kDefaultVertexStreamPacked = 0,
    kDefaultVertexStreamFloatNormals = 1,
};

// The vertex streams of a draw, in binding order.
struct VertexStreamBindings
{
    uint32_t count = 0;
    VertexStreamSource streams[kVertexStreamCount];

    // Binds the buffer as the next stream; false when all four are taken.
    bool Add(GfxBuffer* buffer, uint32_t stride);
};

class MeshVertexFormat
{
public:
    static constexpr int32_t kDeclarationCacheSize = 16;

    explicit MeshVertexFormat(const VertexChannelsInfo& channels);

    const VertexChannelsInfo& GetChannels() const { return m_Channels; }
    // Bit n set when descriptor n is not all zero.
    uint32_t GetAvailableChannels() const { return m_AvailableChannels; }
    // One more than the largest stream of the present channels.
    uint32_t GetStreamCount() const { return m_StreamCount; }
    // The streams the channels of mask that the layout has use: largest stream + 1, 0 for none.
    uint32_t GetStreamCount(uint32_t channelMask) const;

    // The device's declaration for the request. With a second format (the streams of an
    // additional-streams mesh or an extra buffer, placed behind this format's streams) it is built
    // each time; otherwise it comes from the cache slot of the request's class, built once for the
    // slot's canonical mask.
    VertexDeclaration* GetVertexDeclaration(GfxDevice& device, uint32_t requestMask, const MeshVertexFormat* second = nullptr);
    // Forgets the cached declarations (they belong to a device's cache).
    void ClearDeclarationCache();

    // The cache slot of a request: bit 0 a normal, tangent or colour is missing; bits 1-2 the
    // highest class of missing texture coordinates (1: 0-1, 2: 2-3, 3: 4-7); bit 3 the request
    // holds blend weights or indices.
    static uint32_t GetDeclarationCacheIndex(uint32_t requestMask, uint32_t availableMask);

private:
    VertexDeclaration* BuildDeclaration(GfxDevice& device, uint32_t channelMask, const MeshVertexFormat* second) const;

    VertexChannelsInfo m_Channels;
    VertexDeclaration* m_DeclarationCache[kDeclarationCacheSize];
    uint32_t m_AvailableChannels;
    uint8_t m_StreamCount;
};

class MeshVertexFormatManager
{
public:
    MeshVertexFormatManager();
    ~MeshVertexFormatManager();
    MeshVertexFormatManager(const MeshVertexFormatManager&) = delete;
    MeshVertexFormatManager& operator=(const MeshVertexFormatManager&) = delete;

    // The shared format of the layout, made on its first request. Never null; stays valid until
    // the manager goes at shutdown.
    MeshVertexFormat* GetVertexFormat(const VertexChannelsInfo& channels);
    uint32_t GetFormatCount() const;
    // Every format forgets its declarations.
    void ClearDeclarationCaches();

private:
    struct Formats;
    Formats* m_Formats;
};

// The manager, made on first use and freed at shutdown.
MeshVertexFormatManager& GetMeshVertexFormatManager();

// A fixed vertex format a unit declares statically (by channel mask or by explicit layout); its
// shared format is resolved at engine start, once the graphics device exists, and cleared at
// shutdown. Declared records must outlive the engine (static storage).
class StaticVertexFormat
{
public:
    // Every channel of the mask in stream 0, one after the other in channel order, in its default
    // format.
    explicit StaticVertexFormat(uint32_t channelMask);
    explicit StaticVertexFormat(const VertexChannelsInfo& channels);
    StaticVertexFormat(const StaticVertexFormat&) = delete;
    StaticVertexFormat& operator=(const StaticVertexFormat&) = delete;

    // Null until ResolveAll.
    MeshVertexFormat* GetVertexFormat() const { return m_Format; }
    uint32_t GetChannelMask() const { return m_ChannelMask; }

    static void ResolveAll();
    static void ClearAll();

private:
    enum Kind : int32_t
    {
        kByChannelMask = 0,
        kByLayout = 1,
    };
    void Append();

    Kind m_Kind;
    uint32_t m_ChannelMask;
    MeshVertexFormat* m_Format;
    VertexChannelsInfo m_Channels;
    StaticVertexFormat* m_Next;
};

// Binds a default-value stream of kind 0 as the next stream when the request needs one: a normal,
// tangent or colour is missing, or a texture coordinate is missing below the lowest one the
// layout has. False when none is bound.
bool AddDefaultVertexStream(GfxDevice& device, VertexStreamBindings& bindings, uint32_t vertexCount, uint32_t requestMask, uint32_t availableMask);
// The same for a draw range: its base vertex + first vertex + vertex count vertices.
bool AddDefaultVertexStreamForDrawRange(GfxDevice& device, VertexStreamBindings& bindings, const DrawBuffersRange& range, uint32_t requestMask, uint32_t availableMask);
// One default stream per kind that a missing channel needs (normal and tangent from kind 1 with
// separate float normals), bound in the order of first need.
void AddDefaultVertexStreams(GfxDevice& device, VertexStreamBindings& bindings, uint32_t vertexCount, uint32_t requestMask, uint32_t availableMask, bool separateFloatNormals);
// A declaration whose missing channels read the default streams AddDefaultVertexStreams binds,
// numbered from the first free stream.
VertexDeclaration* BuildDefaultedVertexDeclaration(const VertexChannelsInfo& channels, GfxDevice& device, uint32_t requestMask, uint32_t firstFreeStream, bool separateFloatNormals);
// The missing channels that need default data: normal, tangent and colour, and texture
// coordinate 0 when some texture coordinate is missing and texture coordinate 0 is not there.
uint32_t GetMissingDefaultChannels(uint32_t requestMask, uint32_t availableMask);
