#include "Runtime/Shaders/Serialized/SerializedShaderParameters.h"
#include <cstring>

namespace
{
constexpr char kInstancingPrefix[] = "KestuInstancing";

// The buffer's binding slot: the first binding of the same name, else -1.
int32_t FindConstantBufferBinding(const SerializedProgramParameters& records, const basic_string& name)
{
    for (const BufferBinding& binding : records.m_ConstantBufferBindings)
    {
        if (binding.m_Name == name)
            return binding.m_Index;
    }
    return -1;
}

void AddVectors(const dynamic_array<VectorParameter>& vectors, int32_t buffer, int32_t structIndex,
                GpuProgramParameters& parameters, GpuProgramNameList* names)
{
    for (const VectorParameter& vector : vectors)
        parameters.AddValueParam(vector.m_Name.c_str(), vector.m_Index, vector.m_ArraySize, vector.m_Type, vector.m_Dim,
                                 buffer, structIndex, names);
}

void AddMatrices(const dynamic_array<MatrixParameter>& matrices, int32_t buffer, int32_t structIndex,
                 GpuProgramParameters& parameters, GpuProgramNameList* names)
{
    for (const MatrixParameter& matrix : matrices)
        parameters.AddMatrixParam(matrix.m_Name.c_str(), matrix.m_Index, matrix.m_ArraySize, matrix.m_Type,
                                  matrix.m_RowCount, 4, buffer, structIndex, names);
}
}

void AddSerializedProgramParameters(const SerializedProgramParameters& records, GpuProgramParameters& parameters,
                                    GpuProgramNameList* names)
{
    AddVectors(records.m_VectorParams, -1, -1, parameters, names);
    AddMatrices(records.m_MatrixParams, -1, -1, parameters, names);

    for (const ConstantBuffer& record : records.m_ConstantBuffers)
    {
        const int32_t bufferIndex = static_cast<int32_t>(parameters.GetConstantBuffers().size());
        GpuProgramConstantBuffer& buffer = parameters.GetConstantBuffers().push_back();
        buffer.name.Init(record.m_Name.c_str());
        // Stored sizes are rounded up to whole 16-byte registers; a negative one counts as 0.
        buffer.size = record.m_Size > 0 ? (static_cast<uint32_t>(record.m_Size) + 15u) & ~15u : 0u;
        buffer.bindIndex = FindConstantBufferBinding(records, record.m_Name);
        buffer.kind = std::strncmp(record.m_Name.c_str(), kInstancingPrefix, sizeof(kInstancingPrefix) - 1) == 0
                          ? kConstantBufferInstancing
                          : kConstantBufferGathered;

        AddVectors(record.m_VectorParams, bufferIndex, -1, parameters, names);
        AddMatrices(record.m_MatrixParams, bufferIndex, -1, parameters, names);
        for (size_t j = 0; j < record.m_StructParams.size(); ++j)
        {
            const StructParameter& structRecord = record.m_StructParams[j];
            GpuProgramStructParameter& structParam = parameters.GetConstantBuffers()[bufferIndex].structs.push_back();
            structParam.name.Init(structRecord.m_Name.c_str());
            structParam.index = structRecord.m_Index;
            structParam.arraySize = structRecord.m_ArraySize;
            structParam.structSize = structRecord.m_StructSize;
            structParam.members.reserve(structRecord.m_VectorMembers.size() + structRecord.m_MatrixMembers.size());
            AddVectors(structRecord.m_VectorMembers, bufferIndex, static_cast<int32_t>(j), parameters, names);
            AddMatrices(structRecord.m_MatrixMembers, bufferIndex, static_cast<int32_t>(j), parameters, names);
        }
    }

    for (const TextureParameter& texture : records.m_TextureParams)
        parameters.AddTextureParam(texture.m_Name.c_str(), texture.m_Index, texture.m_SamplerIndex, texture.m_MultiSampled,
                                   texture.m_Dim, names);
    for (const UAVParameter& uav : records.m_UAVParams)
        parameters.AddUAVParam(uav.m_Name.c_str(), uav.m_Index, uav.m_OriginalIndex, names);
    for (const SamplerParameter& sampler : records.m_Samplers)
        parameters.GetSamplerParams().push_back(GpuProgramSamplerParameter{static_cast<uint32_t>(sampler.bindPoint), sampler.sampler});
    for (const BufferBinding& buffer : records.m_BufferParams)
        parameters.AddBufferParam(buffer.m_Name.c_str(), buffer.m_Index, names);
    parameters.MakeReady();
}
