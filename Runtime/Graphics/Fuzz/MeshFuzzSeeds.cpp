// Writes the seed corpus of the stored mesh fuzz target: a two-submesh mesh with colours, texture
// coordinates and a skin at compression levels 0 to 3, and the older layouts of version 8 (the skin
// after the indices) and version 5 (separate vertex arrays), in every input option.
#include <cstdio>
#include <string>
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Tests/StoredMeshLayouts.h"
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
    storedmesh::MeshVersion8 version8;
    version8.subMeshes.push_back(source.GetSubMesh(0));
    version8.indexBuffer.assign(source.GetIndexBuffer().begin(), source.GetIndexBuffer().end());
    version8.vertexData.CopyWithChannels(source.GetVertexData(), ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelColor));
    version8.skin.resize_initialized(5, BoneWeights4());
    ok = ok && WriteAllOptions(folder + "/version8", version8);

    storedmesh::MeshVersion5 version5;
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
