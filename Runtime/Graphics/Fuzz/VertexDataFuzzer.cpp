// Fuzz target of the stored forms of vertex data: a random stored type tree and random data (the
// input form of Runtime/Testing/FuzzTarget.h) read as a "VertexData" or, when the stored root is
// a "CompressedMesh", as that record, with the tolerant reader and, with option bit 1, the layout
// reader (option bit 2: the mesh a record decodes into has 32-bit indices). What was read is then used as a mesh uses it: every channel's bytes of every vertex
// read, converted to another layout, adjusted for a device, byte-swapped; a compressed record is
// decoded into a mesh and encoded again. Nothing may be read or written outside the blocks,
// whatever the counts, descriptors and sizes say; reports of refused data are expected.
#include <cstdint>
#include <cstring>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Testing/FuzzTarget.h"

namespace
{
volatile uint8_t s_Sink;

void TouchEveryVertex(const VertexData& data)
{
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
}

void Use(VertexData& data)
{
    TouchEveryVertex(data);
    if (data.GetDataSize() > (uint64_t(1) << 26))
        return; // a layout without its bytes may describe more than the converts below should make
    VertexData copy;
    copy.CopyWithChannels(data, data.GetChannelMask());
    TouchEveryVertex(copy);
    GraphicsCaps caps;
    const uint32_t gles2[kVertexFormatCount] = {15, 0, 15, 8, 8, 10, 10, 8, 8, 10, 10, 15, 15};
    std::memcpy(caps.vertexFormatDimensions, gles2, sizeof(gles2));
    caps.gpuSkinningCaps = 1;
    VertexChannelFormats formats;
    uint32_t changed = 0;
    AdjustVertexFormatsForDevice(caps, data, formats, changed);
    VertexData adjusted;
    adjusted.CopyWithLayout(data, data.GetChannelMask(), data.GetChannelOrder(), formats);
    TouchEveryVertex(adjusted);
    data.SwapByteOrder();
}

template<class Record, class Reader, class After>
void ReadWith(Reader& reader, const TreeAndDataInput& input, After after)
{
    FuzzInputBlocks blocks(input.objectData, input.objectSize);
    Record record;
    reader.BeginReading(blocks.Cacher(), 0, input.objectSize);
    reader.Transfer(record, "Base");
    reader.EndReading();
    after(record);
}

template<class Record, class After>
void ReadBothWays(const TypeTree& tree, const TreeAndDataInput& input, After after)
{
    TypeTreeBinaryReader tolerant(tree.Root(), input.OtherByteOrder() ? kTransferSwapEndianess : kNoTransferFlags);
    ReadWith<Record>(tolerant, input, after);
    if (input.AlsoLayout())
    {
        LayoutBinaryReader layout;
        ReadWith<Record>(layout, input, after);
    }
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
    if (std::strcmp(tree.Root().Type(), "CompressedMesh") == 0)
    {
        const int32_t indexFormat = (input.options & 4) != 0 ? Mesh::kIndexFormat32 : Mesh::kIndexFormat16;
        ReadBothWays<CompressedMesh>(tree, input, [indexFormat](CompressedMesh& record) {
            Mesh mesh;
            mesh.SetIndexFormat(indexFormat);
            if (!record.Decompress(mesh))
                return;
            TouchEveryVertex(mesh.GetVertexData());
            CompressedMesh again;
            again.Compress(mesh, GetMeshCompressionSettings(3));
        });
    }
    else
        ReadBothWays<VertexData>(tree, input, [](VertexData& read) { Use(read); });
    ClearLogMessageOnceSet();
    return 0;
}
