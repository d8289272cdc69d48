// The stored layouts of older mesh versions, as files of those versions lay a mesh out: version 8
// (the skin after the index buffer) and version 5 (separate vertex arrays in place of the vertex
// data). Shared by the stored-form tests and the fuzz target's seeds.
#pragma once
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Vector2.h"

namespace storedmesh
{
// Version 8: the skin after the index buffer, before the vertex data.
struct MeshVersion8
{
    basic_string name;
    dynamic_array<SubMesh> subMeshes{MemLabelIdentifier::TempAlloc};
    int32_t indexFormat = 0;
    dynamic_array<uint8_t> indexBuffer{MemLabelIdentifier::TempAlloc};
    dynamic_array<BoneWeights4> skin{MemLabelIdentifier::TempAlloc};
    VertexData vertexData;

    static const char* GetTypeString() { return "Mesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(8);
        transfer.Transfer(name, "m_Name");
        transfer.Align();
        transfer.Transfer(subMeshes, "m_SubMeshes");
        transfer.Transfer(indexFormat, "m_IndexFormat");
        transfer.Transfer(indexBuffer, "m_IndexBuffer");
        transfer.Align();
        transfer.Transfer(skin, "m_Skin");
        transfer.Transfer(vertexData, "m_VertexData");
    }
};

// Version 5: separate vertex arrays.
struct MeshVersion5
{
    basic_string name;
    dynamic_array<SubMesh> subMeshes{MemLabelIdentifier::TempAlloc};
    dynamic_array<uint8_t> indexBuffer{MemLabelIdentifier::TempAlloc};
    dynamic_array<Vector3f> vertices{MemLabelIdentifier::TempAlloc};
    dynamic_array<Vector2f> uv{MemLabelIdentifier::TempAlloc};
    dynamic_array<Vector2f> uv1{MemLabelIdentifier::TempAlloc};
    dynamic_array<Vector4f> tangents{MemLabelIdentifier::TempAlloc};
    dynamic_array<Vector3f> normals{MemLabelIdentifier::TempAlloc};
    dynamic_array<ColorRGBA32> colors{MemLabelIdentifier::TempAlloc};

    static const char* GetTypeString() { return "Mesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(5);
        transfer.Transfer(name, "m_Name");
        transfer.Align();
        transfer.Transfer(subMeshes, "m_SubMeshes");
        transfer.Transfer(indexBuffer, "m_IndexBuffer");
        transfer.Align();
        transfer.Transfer(vertices, "m_Vertices");
        transfer.Transfer(uv, "m_UV");
        transfer.Transfer(uv1, "m_UV1");
        transfer.Transfer(tangents, "m_Tangents");
        transfer.Transfer(normals, "m_Normals");
        transfer.Transfer(colors, "m_Colors");
    }
};
} // namespace storedmesh
