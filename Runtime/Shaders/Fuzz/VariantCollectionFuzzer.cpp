// Fuzz target of the shader variant collection's reading: random object data is read into a
// collection as loading does, through a random stored type tree (twice into the same collection,
// as a reload does) and, with option bit 1, with the layout reader. After each read the
// collection is used as start-up uses it before warming up: loaded (keyword sets made from their
// names), counted, and written (cloned); what is written must read back and write again to the
// same bytes. Any crash, sanitizer report or unstable copy is a fault; reports of damaged data are
// expected.
#include <cstdint>
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Shaders/Fuzz/LayoutRoundTrip.h"
#include "Runtime/Testing/FuzzTarget.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"

namespace
{
volatile int32_t s_Sink;

void Use(ShaderVariantCollection& collection, size_t)
{
    collection.PostLoad(0);
    s_Sink = s_Sink + collection.GetVariantCount() + int32_t(collection.GetShaders().size()) + int32_t(collection.IsWarmedUp());
    CheckLayoutRoundTrip(collection, MemLabelIdentifier::Shader);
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
    ReadObjectAsLoading<ShaderVariantCollection>(tree, input, MemLabelIdentifier::Shader, Use);
    ClearLogMessageOnceSet();
    return 0;
}
