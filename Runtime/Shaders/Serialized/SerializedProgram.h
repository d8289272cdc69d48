// The stored program of one shader stage of a pass: one sub-program per compiled variant (a
// keyword combination, graphics tier and GPU program type), each with the index of its code in
// the shader's program data, its vertex input bindings, its keywords as indices into the pass's
// name table, the device features it needs and its parameter layout.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Shaders/ChannelBindings.h"
#include "Runtime/Shaders/Serialized/SerializedShaderParameters.h"
#include "Runtime/Shaders/Serialized/SerializedShaderTransfer.h"
#include "Runtime/ShaderProperties/ShaderKeywords.h"

struct SerializedSubProgram
{
    // The entry of the shader's program data; 0xFFFFFFFF: none.
    uint32_t m_BlobIndex = 0xFFFFFFFFu;
    ParserBindChannels m_Channels;
    // Indices into the pass's name table.
    dynamic_array<uint16_t> m_KeywordIndices{MemLabelIdentifier::Shader};
    // 0, 1 or 2: that graphics tier only; above 2: every tier.
    int32_t m_ShaderHardwareTier = 3;
    // The device's GPU program type (2 to 8 OpenGL ES, 23 and 24 Metal).
    int32_t m_GpuProgramType = 0;
    SerializedProgramParameters m_Parameters;
    // Device feature bits the program needs.
    int32_t m_ShaderRequirements = 0;

    // Not stored. The code, only in sub-programs read from the program data.
    dynamic_array<uint8_t> m_Code{MemLabelIdentifier::Shader};
    // Rebuilt from m_KeywordIndices when the pass is read.
    ShaderKeywordSet m_KeywordSet;
    // m_Channels was converted from the older channel numbering when read.
    bool m_ChannelsConverted = false;

    // Blob index, two counts and the source map, the keyword count, two bytes padded, eight list
    // counts, the requirements.
    static constexpr uint64_t kMinimumStoredSize = 60;
    static const char* GetTypeString() { return "SerializedSubProgram"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_BlobIndex, "m_BlobIndex");
        transfer.Transfer(m_Channels, "m_Channels");
        SerializedShaderDetail::TransferVector(transfer, m_KeywordIndices, "m_KeywordIndices");
        SerializedShaderDetail::TransferSignedByte(transfer, m_ShaderHardwareTier, "m_ShaderHardwareTier");
        SerializedShaderDetail::TransferSignedByte(transfer, m_GpuProgramType, "m_GpuProgramType");
        transfer.Align();
        m_Parameters.Transfer(transfer);
        transfer.Transfer(m_ShaderRequirements, "m_ShaderRequirements");
    }
};

struct SerializedProgram
{
    dynamic_array<SerializedSubProgram> m_SubPrograms{MemLabelIdentifier::Shader};

    static const char* GetTypeString() { return "SerializedProgram"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        SerializedShaderDetail::TransferVector(transfer, m_SubPrograms, "m_SubPrograms");
    }
};
