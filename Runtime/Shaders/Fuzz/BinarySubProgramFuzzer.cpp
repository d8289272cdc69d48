// Fuzz target of the compiled sub-programs in a shader's program data: the input is taken as the
// program data of a shader. Every entry the table gives is looked up, its program type read and
// the entry read into a stored record; each record read is made into a run-time sub-program (no
// device here: every program type loads) whose parameters are walked, and the record is also read
// from every shorter cut of its entry. Any crash or sanitizer report is a fault; refused entries
// are expected.
#include <cstdint>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Shaders/BinaryProgramData.h"
#include "Runtime/Shaders/Serialized/SerializedProgram.h"
#include "Runtime/Shaders/SubProgram.h"
#include "Runtime/Testing/FuzzTarget.h"

namespace
{
volatile uint32_t s_Sink;

// A cut every 4 bytes, and the last few bytes one by one, bounds the work per input.
void ReadCuts(const uint8_t* entry, uint32_t length)
{
    for (uint32_t size = 0; size < length; size += size + 4 < length ? 4 : 1)
    {
        SerializedSubProgram* record = ReadBinarySubProgram(entry, entry + size, nullptr);
        s_Sink = s_Sink + (record != nullptr ? 1u : 0u);
        KESTU_DELETE(record, MemLabelIdentifier::Shader);
    }
}

void UseRecord(const SerializedSubProgram& record)
{
    GpuProgramNameList names;
    ShaderLab::SubProgram* subProgram = ShaderLab::CreateSubProgram(record, &names, nullptr);
    if (subProgram == nullptr)
        return;
    const GpuProgramParameters& parameters = subProgram->GetParameters();
    for (const GpuProgramValueParameter& value : parameters.GetValueParams())
        s_Sink = s_Sink + uint32_t(value.index) + value.rows;
    for (const GpuProgramConstantBuffer& buffer : parameters.GetConstantBuffers())
        s_Sink = s_Sink + buffer.size + uint32_t(buffer.values.size()) + uint32_t(buffer.structs.size());
    for (int32_t channel = 0; channel < kGpuProgramChannelCount; ++channel)
        s_Sink = s_Sink + uint32_t(subProgram->GetVertexInputs()[channel]);
    s_Sink = s_Sink + uint32_t(subProgram->GetCode().size()) + uint32_t(names.size());
    KESTU_DELETE(subProgram, MemLabelIdentifier::Shader);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeFuzzTarget();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> programData(MemLabelIdentifier::Shader);
    programData.assign(data, data + size);
    for (uint32_t index = 0; index < 64; ++index)
    {
        const uint8_t* entry = nullptr;
        uint32_t length = 0;
        if (!FindBinaryProgramData(programData, index, entry, length))
            break;
        s_Sink = s_Sink + uint32_t(GetBinaryProgramType(entry, length));
        size_t codeOffset = 0;
        SerializedSubProgram* record = ReadBinarySubProgram(entry, entry + length, &codeOffset);
        if (record == nullptr)
            continue;
        if (codeOffset > length || record->m_Code.size() > length - codeOffset)
            __builtin_trap();
        UseRecord(*record);
        KESTU_DELETE(record, MemLabelIdentifier::Shader);
        ReadCuts(entry, length);
    }
    return 0;
}
