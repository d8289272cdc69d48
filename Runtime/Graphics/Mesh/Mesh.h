// Meshes: so far the geometry a mesh holds (its vertex data, one index buffer of 16-bit or
// 32-bit indices, the four-bone skin records) and the operations that the mesh codecs use on it.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Geometry/BoneWeight.h"
#include "Runtime/Graphics/Mesh/VertexData.h"

class StaticVertexFormat;

class Mesh
{
public:
    enum IndexFormat : int32_t
    {
        kIndexFormat16 = 0,
        kIndexFormat32 = 1,
    };

    Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    VertexData& GetVertexData() { return m_VertexData; }
    const VertexData& GetVertexData() const { return m_VertexData; }
    uint32_t GetVertexCount() const { return m_VertexData.GetVertexCount(); }
    bool HasChannel(int32_t channel) const { return m_VertexData.HasChannel(channel); }

    // 0: 16-bit indices, 1: 32-bit; other values are what a file said.
    int32_t GetIndexFormat() const { return m_IndexFormat; }
    void SetIndexFormat(int32_t format) { m_IndexFormat = format; }
    // The index bytes of all submeshes.
    dynamic_array<uint8_t>& GetIndexBuffer() { return m_IndexBuffer; }
    const dynamic_array<uint8_t>& GetIndexBuffer() const { return m_IndexBuffer; }

    // Re-lays the vertex data with the channels of mask when the count, the mask or the explicit
    // formats differ: new channels take the given or the default formats, channels outside mask
    // go, and with formats every channel of mask takes its given one.
    void ResizeVertices(uint32_t vertexCount, uint32_t channelMask, const VertexChannelFormats* formats = nullptr);
    // The order the vertex data is laid out in for mask: its present streams, unless skinned
    // channels are asked for; then position, normal and tangent in stream 0, colour and texture
    // coordinates in stream 1 (when there are any), blend weights and indices in the next.
    VertexChannelOrder GetStreamLayout(uint32_t channelMask) const;

    // count records as the blend weights and indices (float x 4 and 32-bit unsigned x 4 in a
    // stream of their own); 0 removes both channels.
    void SetBoneWeights(const BoneWeight* values, uint32_t count);
    // One record per vertex, null without blend indices: the skin stream itself when it is laid
    // out as the records, else a copy converted once (weight 1 on the first bone without
    // weights).
    const BoneWeight* GetBoneWeights();

private:
    VertexData m_VertexData;
    dynamic_array<uint8_t> m_IndexBuffer;
    int32_t m_IndexFormat;
    dynamic_array<BoneWeight> m_BoneWeightsCache;
};

// The format of a mesh's extra vertex stream: texture coordinate 4 as float x 3 at offset 0 of
// stream 0 (resolved at engine start).
const StaticVertexFormat& GetMeshExtraStreamVertexFormat();
