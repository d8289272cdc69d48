// The compressed form of a mesh's vertices, indices and skin ("CompressedMesh"): every attribute
// quantised to a few bits in packed bit vectors. A mesh of compression level 1 to 3 is stored
// this way; the record exists only while a mesh is written or read.
//
// Contents: positions (x, y, z per vertex); every present texture coordinate channel back to
// back, each with its own dimension, described by m_UVInfo (4 bits per channel: bit 2 present,
// bits 0-1 dimension - 1; 0 means the older form of channel 0, and channel 1 when there are 4
// floats per vertex); normals and tangents as x and y with the signs of z (and of the tangent's
// w); colours as four floats; the skin as weights in 31sts with their bones (a vertex's weights
// sum to 31, the last weight of four implied); the whole index buffer.
//
// A record read from a file is untrusted: counts that disagree with the vertex count are refused
// ("Corrupt compressed mesh") and the mesh keeps what it had; texture coordinates, skin and
// indices that hold too few items are unpacked as far as they go (the rest zero), too many are
// ignored; nothing is read past the packed bits or written past the vertices.
#pragma once
#include <cstdint>
#include "Runtime/Geometry/PackedBitVector.h"

class Mesh;

// Bit sizes of one compression level.
struct MeshCompressionBits
{
    int32_t positions;
    int32_t normals; // normals and tangents
    int32_t texCoords;
    int32_t colors;
};

// The bit sizes of level 1 to 3 (any other level: -1 everywhere).
const MeshCompressionBits& GetMeshCompressionSettings(int32_t level);

struct CompressedMesh
{
    PackedFloatVector m_Vertices;
    PackedFloatVector m_UV;
    PackedFloatVector m_Normals;
    PackedIntVector m_NormalSigns;
    PackedFloatVector m_Tangents;
    PackedIntVector m_TangentSigns;
    PackedFloatVector m_FloatColors;
    PackedIntVector m_Weights;
    PackedIntVector m_BoneIndices;
    PackedIntVector m_Triangles;
    uint32_t m_UVInfo = 0;

    static const char* GetTypeString() { return "CompressedMesh"; }

    // Fills the record from the mesh's vertex data, index buffer and skin.
    void Compress(Mesh& mesh, const MeshCompressionBits& bits);
    // Rebuilds the mesh's vertex data, index buffer and skin; false (reported, the mesh
    // unchanged) when the record's counts disagree.
    bool Decompress(Mesh& mesh) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Vertices, "m_Vertices");
        transfer.Transfer(m_UV, "m_UV");
        transfer.Transfer(m_Normals, "m_Normals");
        transfer.Transfer(m_Tangents, "m_Tangents");
        transfer.Transfer(m_Weights, "m_Weights");
        transfer.Transfer(m_NormalSigns, "m_NormalSigns");
        transfer.Transfer(m_TangentSigns, "m_TangentSigns");
        transfer.Transfer(m_FloatColors, "m_FloatColors");
        transfer.Transfer(m_BoneIndices, "m_BoneIndices");
        transfer.Transfer(m_Triangles, "m_Triangles");
        transfer.Transfer(m_UVInfo, "m_UVInfo");
    }
};
