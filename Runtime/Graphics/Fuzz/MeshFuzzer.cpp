// Fuzz target of the stored mesh: a random stored type tree and random data (the input form of
// Runtime/Testing/FuzzTarget.h) read as a "Mesh" with the tolerant reader (in the other byte order
// with option bit 0) and, with option bit 1, the layout reader; any stored version goes, so the
// separate vertex arrays of version 5 and before, the skin of version 8 and before and the
// compressed record are reached. What was read is then used as drawing uses it: every vertex of
// every channel read, every submesh's indices read, the mesh compressed again. Nothing may be read
// or written outside the blocks, whatever the counts say; reports of refused data are expected.
#include <cstdint>
#include <vector>
#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Testing/FuzzTarget.h"

namespace
{
volatile uint8_t s_Sink;

void Use(Mesh& mesh)
{
    const VertexData& data = mesh.GetVertexData();
    for (int32_t channel = 0; channel < kVertexChannelCount; ++channel)
    {
        uint32_t stride = 0;
        const uint8_t* p = data.GetChannelDataPointer(channel, 0, stride);
        if (p == nullptr)
            continue;
        const uint32_t size = GetChannelSize(data.GetChannel(channel));
        for (uint32_t v = 0; v < data.GetVertexCount(); ++v, p += stride)
            for (uint32_t b = 0; b < size; ++b)
                s_Sink = p[b];
    }
    std::vector<int32_t> indices;
    for (uint32_t submesh = 0; submesh < mesh.GetSubMeshCount(); ++submesh)
    {
        mesh.GetIndices(indices, submesh, true);
        for (int32_t index : indices)
            s_Sink = uint8_t(index);
    }
    if (data.GetDataSize() > (uint64_t(1) << 24))
        return;
    CompressedMesh record;
    record.Compress(mesh, GetMeshCompressionSettings(2));
}

template<class Reader>
void ReadWith(Reader& reader, const TreeAndDataInput& input)
{
    FuzzInputBlocks blocks(input.objectData, input.objectSize);
    Mesh mesh;
    reader.BeginReading(blocks.Cacher(), 0, input.objectSize);
    reader.Transfer(mesh, "Base");
    reader.EndReading();
    Use(mesh);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeFuzzTarget();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TypeTree tree(MemLabelIdentifier::TypeTree);
    TreeAndDataInput input;
    if (!ReadTreeAndDataInput(data, size, tree, input))
        return 0;
    TypeTreeBinaryReader tolerant(tree.Root(), input.OtherByteOrder() ? kTransferSwapEndianess : kNoTransferFlags);
    ReadWith(tolerant, input);
    if (input.AlsoLayout())
    {
        LayoutBinaryReader layout;
        ReadWith(layout, input);
    }
    ClearLogMessageOnceSet();
    return 0;
}
