// The stored parameter layout of a compiled sub-program: loose vector and matrix values,
// textures, buffers, constant buffers with their members and struct arrays, random-write targets
// and samplers, as shader assets hold them. Names are not stored: each record keeps the index of
// its name in its pass's name table, and the pass restores m_Name from it after reading.
// AddSerializedProgramParameters turns the records into the program's GPU program parameters.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Utilities/BasicString.h"

namespace SerializedShaderDetail
{
// A byte stored field kept in a 32-bit member, sign-extended when read.
template<class TransferFunction>
void TransferSignedByte(TransferFunction& transfer, int32_t& member, const char* name)
{
    int8_t stored = static_cast<int8_t>(member);
    transfer.Transfer(stored, name);
    if (transfer.IsReading())
        member = stored;
}
}

struct VectorParameter
{
    basic_string m_Name{MemLabelIdentifier::Shader};
    int32_t m_NameIndex = -1;
    int32_t m_Index = -1;
    int32_t m_ArraySize = 0;
    int32_t m_Type = 0;
    int8_t m_Dim = 0;

    static const char* GetTypeString() { return "VectorParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NameIndex, "m_NameIndex");
        transfer.Transfer(m_Index, "m_Index");
        transfer.Transfer(m_ArraySize, "m_ArraySize");
        SerializedShaderDetail::TransferSignedByte(transfer, m_Type, "m_Type");
        transfer.Transfer(m_Dim, "m_Dim");
        transfer.Align();
    }
};

struct MatrixParameter
{
    basic_string m_Name{MemLabelIdentifier::Shader};
    int32_t m_NameIndex = -1;
    int32_t m_Index = -1;
    int32_t m_ArraySize = 0;
    int32_t m_Type = 0;
    int8_t m_RowCount = 0;

    static const char* GetTypeString() { return "MatrixParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NameIndex, "m_NameIndex");
        transfer.Transfer(m_Index, "m_Index");
        transfer.Transfer(m_ArraySize, "m_ArraySize");
        SerializedShaderDetail::TransferSignedByte(transfer, m_Type, "m_Type");
        transfer.Transfer(m_RowCount, "m_RowCount");
        transfer.Align();
    }
};

struct TextureParameter
{
    basic_string m_Name{MemLabelIdentifier::Shader};
    int32_t m_NameIndex = -1;
    int32_t m_Index = -1;
    int32_t m_SamplerIndex = -1;
    bool m_MultiSampled = false;
    int32_t m_Dim = 0;

    static const char* GetTypeString() { return "TextureParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NameIndex, "m_NameIndex");
        transfer.Transfer(m_Index, "m_Index");
        transfer.Transfer(m_SamplerIndex, "m_SamplerIndex");
        transfer.Transfer(m_MultiSampled, "m_MultiSampled");
        SerializedShaderDetail::TransferSignedByte(transfer, m_Dim, "m_Dim");
        transfer.Align();
    }
};

struct BufferBinding
{
    basic_string m_Name{MemLabelIdentifier::Shader};
    int32_t m_NameIndex = -1;
    int32_t m_Index = -1;

    static const char* GetTypeString() { return "BufferBinding"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NameIndex, "m_NameIndex");
        transfer.Transfer(m_Index, "m_Index");
    }
};

struct StructParameter
{
    basic_string m_Name{MemLabelIdentifier::Shader};
    int32_t m_NameIndex = -1;
    int32_t m_Index = -1;
    int32_t m_ArraySize = 0;
    int32_t m_StructSize = 0;
    dynamic_array<VectorParameter> m_VectorMembers{MemLabelIdentifier::Shader};
    dynamic_array<MatrixParameter> m_MatrixMembers{MemLabelIdentifier::Shader};

    static const char* GetTypeString() { return "StructParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NameIndex, "m_NameIndex");
        transfer.Transfer(m_Index, "m_Index");
        transfer.Transfer(m_ArraySize, "m_ArraySize");
        transfer.Transfer(m_StructSize, "m_StructSize");
        transfer.Transfer(m_VectorMembers, "m_VectorMembers");
        transfer.Transfer(m_MatrixMembers, "m_MatrixMembers");
    }
};

struct ConstantBuffer
{
    basic_string m_Name{MemLabelIdentifier::Shader};
    int32_t m_NameIndex = -1;
    // Matrices come before vectors here, unlike in the sub-program.
    dynamic_array<MatrixParameter> m_MatrixParams{MemLabelIdentifier::Shader};
    dynamic_array<VectorParameter> m_VectorParams{MemLabelIdentifier::Shader};
    dynamic_array<StructParameter> m_StructParams{MemLabelIdentifier::Shader};
    int32_t m_Size = 0;

    static const char* GetTypeString() { return "ConstantBuffer"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NameIndex, "m_NameIndex");
        transfer.Transfer(m_MatrixParams, "m_MatrixParams");
        transfer.Transfer(m_VectorParams, "m_VectorParams");
        transfer.Transfer(m_StructParams, "m_StructParams");
        transfer.Transfer(m_Size, "m_Size");
    }
};

struct UAVParameter
{
    basic_string m_Name{MemLabelIdentifier::Shader};
    int32_t m_NameIndex = -1;
    int32_t m_Index = -1;
    int32_t m_OriginalIndex = -1;

    static const char* GetTypeString() { return "UAVParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NameIndex, "m_NameIndex");
        transfer.Transfer(m_Index, "m_Index");
        transfer.Transfer(m_OriginalIndex, "m_OriginalIndex");
    }
};

struct SamplerParameter
{
    uint32_t sampler = 0;
    int32_t bindPoint = -1;

    static const char* GetTypeString() { return "SamplerParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(sampler, "sampler");
        transfer.Transfer(bindPoint, "bindPoint");
    }
};

// The parameter lists of one stored sub-program, in their stored order; its Transfer runs inline
// in the sub-program's, each list followed by its padding.
struct SerializedProgramParameters
{
    dynamic_array<VectorParameter> m_VectorParams{MemLabelIdentifier::Shader};
    dynamic_array<MatrixParameter> m_MatrixParams{MemLabelIdentifier::Shader};
    dynamic_array<TextureParameter> m_TextureParams{MemLabelIdentifier::Shader};
    dynamic_array<BufferBinding> m_BufferParams{MemLabelIdentifier::Shader};
    dynamic_array<ConstantBuffer> m_ConstantBuffers{MemLabelIdentifier::Shader};
    dynamic_array<BufferBinding> m_ConstantBufferBindings{MemLabelIdentifier::Shader};
    dynamic_array<UAVParameter> m_UAVParams{MemLabelIdentifier::Shader};
    dynamic_array<SamplerParameter> m_Samplers{MemLabelIdentifier::Shader};

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_VectorParams, "m_VectorParams");
        transfer.Align();
        transfer.Transfer(m_MatrixParams, "m_MatrixParams");
        transfer.Align();
        transfer.Transfer(m_TextureParams, "m_TextureParams");
        transfer.Align();
        transfer.Transfer(m_BufferParams, "m_BufferParams");
        transfer.Align();
        transfer.Transfer(m_ConstantBuffers, "m_ConstantBuffers");
        transfer.Align();
        transfer.Transfer(m_ConstantBufferBindings, "m_ConstantBufferBindings");
        transfer.Align();
        transfer.Transfer(m_UAVParams, "m_UAVParams");
        transfer.Align();
        transfer.Transfer(m_Samplers, "m_Samplers");
        transfer.Align();
    }
};

// Restores every record's m_Name from the pass's name table; an index outside it (file data)
// gives "<noninit>" with a logged error.
void RestoreSerializedParameterNames(SerializedProgramParameters& records, const basic_string* names, size_t nameCount);

// Adds the records to the program's parameters in the loader's order (vectors, matrices,
// constant buffers with their members and structs, textures, random-write targets, samplers,
// buffers) and makes them ready.
void AddSerializedProgramParameters(const SerializedProgramParameters& records, GpuProgramParameters& parameters,
                                    GpuProgramNameList* names);
