// Which vertex channel of a mesh feeds each vertex input of a compiled sub-program, as the
// sub-program carries it: (channel, input) pairs plus the mask of channels bound, from which the
// device builds its vertex layouts.
//   channels (source): 0 position, 1 normal, 2 tangent, 3 colour, 4 to 11 texture coordinates 0-7
//   inputs (target):   0 position, 1 normal, 2 tangent, 3 colour, 4 to 12 texture coordinate
//                      inputs, 13 to 28 inputs that accept any channel; -1 none
// The older numbering put colour before normal among the inputs and tangent after the texture
// coordinates among the channels.
//
// Stored form: ShaderBindChannel is two signed bytes (source, target), sign-extended when read;
// ParserBindChannels is "m_Channels" (a vector of them, padded once more after its own padding)
// then "m_SourceMap" ("int").
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Shaders/Serialized/SerializedShaderTransfer.h"

struct ShaderBindChannel
{
    int32_t source = -1;
    int32_t target = -1;

    static constexpr uint64_t kMinimumStoredSize = 2;
    static const char* GetTypeString() { return "ShaderBindChannel"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        SerializedShaderDetail::TransferSignedByte(transfer, source, "source");
        SerializedShaderDetail::TransferSignedByte(transfer, target, "target");
    }
};

struct ParserBindChannels
{
    // In the order bound; at most one binding per input.
    dynamic_array<ShaderBindChannel> m_Channels{MemLabelIdentifier::Shader};
    // Bit s: channel s was bound, to an input or to none.
    uint32_t m_SourceMap = 0;

    // Records that the channel feeds the input: a binding of the input takes the new channel,
    // input -1 binds nothing; the channel's bit is set either way. Channels outside 0..31 set no
    // bit (file data can hold any signed byte).
    void Bind(int32_t source, int32_t target);
    // The channels that feed some input, from the bindings (not from m_SourceMap).
    uint32_t GetSourceMask() const;
    // Rewrites a value read from data of the older numbering.
    void ConvertFromOldNumbering();

    static const char* GetTypeString() { return "ParserBindChannels"; }
    // A reader sizes m_Channels to the stored count, new elements unbound (-1, -1).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        SerializedShaderDetail::TransferVector(transfer, m_Channels, "m_Channels");
        transfer.Align();
        int32_t sourceMap = int32_t(m_SourceMap);
        transfer.Transfer(sourceMap, "m_SourceMap");
        if (transfer.IsReading())
            m_SourceMap = uint32_t(sourceMap);
    }
};
