// Fuzz target of the material's reading: random object data is read into a Material as loading
// does, through a random stored type tree (twice into the same material, as a reload does) and,
// with option bit 1, with the layout reader. After each read the material is used as the engine
// uses it: loaded (keywords parsed, properties built), hashed, its tags and disabled passes read,
// and written (cloned); what is written must read back and write again to the same bytes. Any
// crash, sanitizer report or unstable copy is a fault; reports of damaged data are expected.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Testing/FuzzTarget.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"

namespace
{
volatile uint32_t s_Sink;

void Use(Material& material, size_t)
{
    material.PostLoad(0);
    s_Sink = s_Sink + material.ComputeCRC() + uint32_t(material.GetSavedProperties().m_TexEnvs.size());
    if (const dynamic_array<ShaderTagID>* passes = material.GetDisabledShaderPasses())
        s_Sink = s_Sink + uint32_t(passes->size());
    s_Sink = s_Sink + uint32_t(material.GetTag(ShaderTagID(14)).id) + uint32_t(material.IsKeywordEnabled("FOG_EXP"));
    SharedMaterialData* data = material.AcquireSharedMaterialData();
    if (data == nullptr || !data->propertiesValid || data->hashesDirty)
        abort();
    data->Release();

    // A clone: written, read back with the layout reader, written again.
    dynamic_array<uint8_t> first(MemLabelIdentifier::TempAlloc);
    WriteObjectLayout(material, first);
    Material* copy = ProduceObject<Material>(MemLabelIdentifier::BaseObject);
    FuzzInputBlocks blocks(first.data(), first.size());
    LayoutBinaryReader reader;
    reader.BeginReading(blocks.Cacher(), 0, first.size());
    reader.TransferObject(*copy);
    if (reader.EndReading() != first.size())
        abort();
    dynamic_array<uint8_t> second(MemLabelIdentifier::TempAlloc);
    WriteObjectLayout(*copy, second);
    if (second.size() != first.size() || std::memcmp(first.data(), second.data(), first.size()) != 0)
        abort();
    DestroySingleObject(copy);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeFuzzTargetWithClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TypeTree tree(MemLabelIdentifier::TypeTree);
    TreeAndDataInput input;
    if (!ReadTreeAndDataInput(data, size, tree, input))
        return 0;
    ReadObjectAsLoading<Material>(tree, input, MemLabelIdentifier::BaseObject, Use);
    ClearLogMessageOnceSet();
    return 0;
}
