// Writes the seed corpus of the stored mesh fuzz target: a two-submesh mesh with colours, texture
// coordinates and a skin at compression levels 0 to 3, and the older layouts of version 8 (the skin
// after the indices) and version 5 (separate vertex arrays), in every input option.
#include <cstdio>
#include <string>
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Testing/FuzzSeeds.h"
#include "Runtime/Testing/FuzzTarget.h"

namespace
{
bool WriteAllOptions(const std::string& path, auto& value)
{
    for (uint8_t options = 0; options < 4; ++options)
        if (!WriteTreeAndDataSeed(path + "_" + std::to_string(options), value, options))
            return false;
    return true;
}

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

void MakeMesh(Mesh& mesh)
{
    const Vector3f vertices[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 1}};
    const ColorRGBA32 colors[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {9, 9, 9, 9}, {1, 2, 3, 4}};
    const float uv[] = {0, 0, 1, 0, 1, 1, 0, 1, 0.5f, 0.5f};
    const uint32_t first[] = {0, 1, 2, 0, 2, 3};
    const uint32_t second[] = {1, 4, 2};
    mesh.SetVertices(vertices, 5);
    mesh.SetColors32(colors, 5);
    mesh.SetUv(0, uv, 2, 5);
    mesh.SetSubMeshCount(2, false);
    mesh.SetIndices(first, 6, 0, kPrimitiveTriangles, 0, 0);
    mesh.SetIndices(second, 3, 1, kPrimitiveTriangles, 0, 0);
    const BoneWeight skin[5] = {{{1, 0, 0, 0}, {0, 0, 0, 0}}, {{0.5f, 0.5f, 0, 0}, {1, 2, 0, 0}}, {{1, 0, 0, 0}, {3, 0, 0, 0}}, {{1, 0, 0, 0}, {0, 0, 0, 0}},
        {{0.25f, 0.25f, 0.25f, 0.25f}, {0, 1, 2, 3}}};
    mesh.SetBoneWeights(skin, 5);
    mesh.RecalculateBounds();
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <mesh corpus folder>\n", argv[0]);
        return 2;
    }
    InitializeFuzzTarget();
    const std::string folder = argv[1];
    bool ok = true;
    for (uint8_t level = 0; level <= 3 && ok; ++level)
    {
        Mesh mesh;
        MakeMesh(mesh);
        mesh.SetMeshCompression(level);
        ok = WriteAllOptions(folder + "/level" + std::to_string(level), mesh);
    }

    Mesh source;
    MakeMesh(source);
    MeshVersion8 version8;
    version8.subMeshes.push_back(source.GetSubMesh(0));
    version8.indexBuffer.assign(source.GetIndexBuffer().begin(), source.GetIndexBuffer().end());
    version8.vertexData.CopyWithChannels(source.GetVertexData(), ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelColor));
    version8.skin.resize_initialized(5, BoneWeights4());
    ok = ok && WriteAllOptions(folder + "/version8", version8);

    MeshVersion5 version5;
    version5.subMeshes.push_back(source.GetSubMesh(0));
    version5.indexBuffer.assign(source.GetIndexBuffer().begin(), source.GetIndexBuffer().end());
    for (int i = 0; i < 4; ++i)
    {
        version5.vertices.push_back(Vector3f(float(i), 1, 2));
        version5.normals.push_back(Vector3f(0, 0, 1));
        version5.tangents.push_back(Vector4f(1, 0, 0, 1));
        version5.colors.push_back(ColorRGBA32(uint8_t(i), 2, 3, 4));
    }
    for (int i = 0; i < 3; ++i)
        version5.uv.push_back(Vector2f(0.25f * float(i), 1));
    version5.uv1.push_back(Vector2f(0, 0));
    ok = ok && WriteAllOptions(folder + "/version5", version5);
    return ok ? 0 : 1;
}
