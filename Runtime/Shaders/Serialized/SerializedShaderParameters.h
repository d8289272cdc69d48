// The stored parameter layout of a compiled sub-program: loose vector and matrix values,
// textures, buffers, constant buffers with their members and struct arrays, random-write targets
// and samplers, as shader assets hold them. Names are not stored: each record keeps the index of
// its name in its pass's name table, and the pass restores m_Name from it after reading
// (SerializedPass::ResolveNameIndices). AddSerializedProgramParameters turns the records into
// the program's GPU program parameters.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Shaders/Serialized/SerializedShaderTransfer.h"
#include "Runtime/Utilities/BasicString.h"

struct VectorParameter
{
    basic_string m_Name{MemLabelIdentifier::Shader};
    int32_t m_NameIndex = -1;
    int32_t m_Index = -1;
    int32_t m_ArraySize = 0;
    int32_t m_Type = 0;
    int8_t m_Dim = 0;

    static constexpr uint64_t kMinimumStoredSize = 16;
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

    static constexpr uint64_t kMinimumStoredSize = 16;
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

    static constexpr uint64_t kMinimumStoredSize = 16;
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

    static constexpr uint64_t kMinimumStoredSize = 8;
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

    static constexpr uint64_t kMinimumStoredSize = 24;
    static const char* GetTypeString() { return "StructParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NameIndex, "m_NameIndex");
        transfer.Transfer(m_Index, "m_Index");
        transfer.Transfer(m_ArraySize, "m_ArraySize");
        transfer.Transfer(m_StructSize, "m_StructSize");
        SerializedShaderDetail::TransferVector(transfer, m_VectorMembers, "m_VectorMembers");
        SerializedShaderDetail::TransferVector(transfer, m_MatrixMembers, "m_MatrixMembers");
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

    static constexpr uint64_t kMinimumStoredSize = 20;
    static const char* GetTypeString() { return "ConstantBuffer"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NameIndex, "m_NameIndex");
        SerializedShaderDetail::TransferVector(transfer, m_MatrixParams, "m_MatrixParams");
        SerializedShaderDetail::TransferVector(transfer, m_VectorParams, "m_VectorParams");
        SerializedShaderDetail::TransferVector(transfer, m_StructParams, "m_StructParams");
        transfer.Transfer(m_Size, "m_Size");
    }
};

struct UAVParameter
{
    basic_string m_Name{MemLabelIdentifier::Shader};
    int32_t m_NameIndex = -1;
    int32_t m_Index = -1;
    int32_t m_OriginalIndex = -1;

    static constexpr uint64_t kMinimumStoredSize = 12;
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

    static constexpr uint64_t kMinimumStoredSize = 8;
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
        using SerializedShaderDetail::TransferVector;
        TransferVector(transfer, m_VectorParams, "m_VectorParams");
        TransferVector(transfer, m_MatrixParams, "m_MatrixParams");
        TransferVector(transfer, m_TextureParams, "m_TextureParams");
        TransferVector(transfer, m_BufferParams, "m_BufferParams");
        TransferVector(transfer, m_ConstantBuffers, "m_ConstantBuffers");
        TransferVector(transfer, m_ConstantBufferBindings, "m_ConstantBufferBindings");
        TransferVector(transfer, m_UAVParams, "m_UAVParams");
        TransferVector(transfer, m_Samplers, "m_Samplers");
    }
};;

// Calls visit(record) for every named record, in the order the pass's name table numbers
// them: vector, matrix, texture and random-write parameters; the constant buffers (first the
// names of all of them, then per buffer its vectors, its matrices, the names of its structs and
// per struct its vector and matrix members); the constant buffer bindings; the buffer parameters.
template<class Visit>
void VisitSerializedParameterNames(SerializedProgramParameters& records, Visit visit)
{
    auto each = [&visit](auto& list) {
        for (auto& record : list)
            visit(record);
    };
    each(records.m_VectorParams);
    each(records.m_MatrixParams);
    each(records.m_TextureParams);
    each(records.m_UAVParams);
    each(records.m_ConstantBuffers);
    for (ConstantBuffer& buffer : records.m_ConstantBuffers)
    {
        each(buffer.m_VectorParams);
        each(buffer.m_MatrixParams);
        each(buffer.m_StructParams);
        for (StructParameter& structRecord : buffer.m_StructParams)
        {
            each(structRecord.m_VectorMembers);
            each(structRecord.m_MatrixMembers);
        }
    }
    each(records.m_ConstantBufferBindings);
    each(records.m_BufferParams);
}

// Adds the records to the program's parameters in the loader's order (vectors, matrices,
// constant buffers with their members and structs, textures, random-write targets, samplers,
// buffers) and makes them ready.
void AddSerializedProgramParameters(const SerializedProgramParameters& records, GpuProgramParameters& parameters,
                                    GpuProgramNameList* names);
