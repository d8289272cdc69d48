// Fuzz target of the shader asset's reading: random object data is read into a Shader as loading
// does, through a random stored type tree (twice into the same shader, as a reload does) and,
// with option bit 1, with the layout reader; the program data step decodes the platform entry
// the reading picks (entry 0: no device here). After each read the shader is used as the engine
// uses it: every pass's records walked with their restored names and keyword sets, its program
// data no larger than its cap, and the shader written (cloned); what is written must read back
// and write again to the same bytes. Any crash, sanitizer report or unstable copy is a fault;
// reports of damaged data are expected.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "Runtime/Serialize/LayoutBinaryWriter.h"
#include "Runtime/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Fuzz/LayoutRoundTrip.h"
#include "Runtime/Testing/FuzzTarget.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"

namespace
{
volatile uint32_t s_Sink;

void Walk(const SerializedShader& form)
{
    for (const SerializedProperty& property : form.m_PropInfo.m_Props)
        s_Sink = s_Sink + uint32_t(property.m_Name.size()) + uint32_t(property.m_Type);
    for (const SerializedSubShader& subShader : form.m_SubShaders)
        for (const SerializedPass& pass : subShader.m_Passes)
        {
            s_Sink = s_Sink + uint32_t(pass.m_State.zTest.name.index) + uint32_t(pass.m_Tags.tags.size());
            for (const SerializedProgram& program : pass.m_Programs)
                for (const SerializedSubProgram& subProgram : program.m_SubPrograms)
                {
                    s_Sink = s_Sink + uint32_t(subProgram.m_KeywordSet.words[3]) + subProgram.m_Channels.GetSourceMask();
                    for (const VectorParameter& vector : subProgram.m_Parameters.m_VectorParams)
                        s_Sink = s_Sink + uint32_t(vector.m_Name.size());
                    for (const ConstantBuffer& buffer : subProgram.m_Parameters.m_ConstantBuffers)
                        s_Sink = s_Sink + uint32_t(buffer.m_Name.size()) + uint32_t(buffer.m_StructParams.size());
                }
        }
}

void Use(Shader& shader, size_t)
{
    if (shader.GetProgramData().size() > Shader::kMaxProgramDataSize)
        abort();
    if (const SerializedShader* form = shader.GetParsedForm())
        Walk(*form);
    s_Sink = s_Sink + uint32_t(shader.GetDependencies().size() + shader.GetNonModifiableTextures().size());

    CheckLayoutRoundTrip(shader, MemLabelIdentifier::Shader);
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
    ReadObjectAsLoading<Shader>(tree, input, MemLabelIdentifier::Shader, Use);
    ClearLogMessageOnceSet();
    return 0;
}
