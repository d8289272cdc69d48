// Writes the seed corpus of the vertex data fuzz target: vertex data the engine lays out (one
// stream, several streams with converted formats, a layout without its bytes) and compressed mesh
// records the encoder makes of a mesh at each level (with skin and 32-bit indices at level 1), in
// every input option.
#include <cstdio>
#include <cstring>
#include <string>
#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Testing/FuzzSeeds.h"
#include "Runtime/Testing/FuzzTarget.h"

namespace
{
bool WriteAllOptions(const std::string& path, auto& value, uint8_t extraOptions = 0)
{
    for (uint8_t options = extraOptions; options < extraOptions + 4; ++options)
        if (!WriteTreeAndDataSeed(path + "_" + std::to_string(options), value, options))
            return false;
    return true;
}

void Fill(VertexData& data)
{
    uint8_t* p = data.GetDataPtr();
    for (uint64_t i = 0; p != nullptr && i < data.GetDataSize(); ++i)
        p[i] = uint8_t(i * 37 + 11);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <vertex data corpus folder>\n", argv[0]);
        return 2;
    }
    InitializeFuzzTarget();
    const std::string folder = argv[1];
    bool ok = true;

    VertexData plain;
    plain.Resize(5, ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelColor) | ChannelBit(kShaderChannelTexCoord0), 0, GetDefaultVertexChannelOrder(),
                 GetDefaultVertexChannelFormats());
    Fill(plain);
    ok = ok && WriteAllOptions(folder + "/plain", plain);

    VertexChannelOrder order = GetDefaultVertexChannelOrder();
    order.entries[kShaderChannelNormal] = 0x10 | kShaderChannelNormal;
    order.entries[kShaderChannelBlendWeights] = 0x20 | kShaderChannelBlendWeights;
    order.entries[kShaderChannelBlendIndices] = 0x20 | kShaderChannelBlendIndices;
    VertexChannelFormats formats = GetDefaultVertexChannelFormats();
    formats.Set(kShaderChannelNormal, kVertexFormatFloat16, 4);
    formats.Set(kShaderChannelBlendIndices, kVertexFormatUInt16, 4);
    VertexData streams;
    streams.Resize(3, ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelNormal) | kSkinChannelsMask, 0, order, formats);
    Fill(streams);
    ok = ok && WriteAllOptions(folder + "/streams", streams);

    VertexData layoutOnly;
    layoutOnly.UpdateLayout(4, ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelTangent), 0, GetDefaultVertexChannelOrder(), GetDefaultVertexChannelFormats());
    ok = ok && WriteAllOptions(folder + "/layout_only", layoutOnly);

    for (int32_t level = 1; level <= 3 && ok; ++level)
    {
        Mesh mesh;
        mesh.ResizeVertices(4, ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelNormal) | ChannelBit(kShaderChannelTangent) | ChannelBit(kShaderChannelColor) |
                                   ChannelBit(kShaderChannelTexCoord0) | ChannelBit(kShaderChannelTexCoord0 + 1));
        Fill(mesh.GetVertexData());
        if (level == 1)
        {
            const BoneWeight skin[4] = {{{1, 0, 0, 0}, {0, 0, 0, 0}}, {{0.5f, 0.5f, 0, 0}, {1, 2, 0, 0}}, {{0.25f, 0.25f, 0.25f, 0.25f}, {0, 1, 2, 3}}, {{0, 0, 0, 0}, {4, 0, 0, 0}}};
            mesh.SetBoneWeights(skin, 4);
            mesh.SetIndexFormat(Mesh::kIndexFormat32);
        }
        const uint32_t indexSize = level == 1 ? 4 : 2;
        mesh.GetIndexBuffer().resize_initialized(6 * indexSize, 0);
        mesh.GetIndexBuffer()[indexSize] = 1;
        mesh.GetIndexBuffer()[indexSize * 2] = 2;
        mesh.GetIndexBuffer()[indexSize * 5] = 3;
        CompressedMesh record;
        record.Compress(mesh, GetMeshCompressionSettings(level));
        // Option bit 2 gives the decoded mesh 32-bit indices.
        ok = WriteAllOptions(folder + "/compressed" + std::to_string(level), record, level == 1 ? 4 : 0);
    }
    return ok ? 0 : 1;
}
