#include "Runtime/Shaders/ProgramParameterListBuilders.h"
#include <cstring>

namespace
{
ProgramValueEntry MakeValueEntry(const char* name, size_t length, int32_t a, int32_t b, int32_t c, uint8_t flag)
{
    ProgramValueEntry entry;
    entry.name.assign(name, length);
    entry.values[0] = a;
    entry.values[1] = b;
    entry.values[2] = c;
    entry.flag = flag;
    return entry;
}
}

void ProgramParameterDescription::AddConstantBuffer(const char* name, int32_t size)
{
    ProgramConstantBufferEntry& buffer = constantBuffers.push_back();
    buffer.name = name;
    buffer.size = size;
}

void ProgramParameterDescription::AddShapedParameter(const char* name, int32_t a, int32_t b, int32_t c, uint8_t flag,
                                                     bool matrix)
{
    const size_t length = std::strlen(name);
    if (!constantBuffers.empty())
    {
        ProgramConstantBufferEntry& buffer = constantBuffers.back();
        if (const char* dot = std::strchr(name, '.'))
        {
            const size_t structLength = static_cast<size_t>(dot - name);
            for (ProgramStructEntry& structEntry : buffer.structs)
            {
                if (structEntry.name.size() == structLength && std::memcmp(structEntry.name.c_str(), name, structLength) == 0)
                {
                    dynamic_array<ProgramValueEntry>& members = matrix ? structEntry.matrixMembers : structEntry.valueMembers;
                    members.push_back(MakeValueEntry(dot + 1, length - structLength - 1, a, b, c, flag));
                    return;
                }
            }
        }
        dynamic_array<ProgramValueEntry>& members = matrix ? buffer.matrixMembers : buffer.valueMembers;
        members.push_back(MakeValueEntry(name, length, a, b, c, flag));
        return;
    }
    dynamic_array<ProgramValueEntry>& list = matrix ? matrixParams : valueParams;
    list.push_back(MakeValueEntry(name, length, a, b, c, flag));
}

void ProgramParameterDescription::AddValueParameter(const char* name, int32_t a, int32_t b, int32_t c, uint8_t flag)
{
    AddShapedParameter(name, a, b, c, flag, false);
}

void ProgramParameterDescription::AddMatrixParameter(const char* name, int32_t a, int32_t b, int32_t c, uint8_t flag)
{
    AddShapedParameter(name, a, b, c, flag, true);
}

void ProgramParameterDescription::AddStructParameter(const char* name, int32_t a, int32_t b, int32_t c)
{
    if (constantBuffers.empty())
        return;
    ProgramStructEntry& structEntry = constantBuffers.back().structs.push_back();
    structEntry.name = name;
    structEntry.values[0] = a;
    structEntry.values[1] = b;
    structEntry.values[2] = c;
}

void ProgramParameterDescription::AddTextureParameter(const char* name, int32_t index, int32_t samplerIndex,
                                                      bool multisampled, int32_t dimension)
{
    ProgramTextureEntry& texture = textureParams.push_back();
    texture.name = name;
    texture.index = index;
    texture.samplerIndex = samplerIndex;
    texture.multisampled = multisampled ? 1 : 0;
    texture.dimension = dimension;
}

void ProgramParameterDescription::AddBufferParameter(const char* name, int32_t a, int32_t b)
{
    ProgramBufferEntry& buffer = bufferParams.push_back();
    buffer.name = name;
    buffer.values[0] = a;
    buffer.values[1] = b;
}

void ProgramParameterDescription::AddIndexedEntry(const char* name, int32_t value)
{
    ProgramIndexedEntry& entry = indexedEntries.push_back();
    entry.name = name;
    entry.value = value;
}

void ProgramParameterDescription::AddPairEntry(int32_t first, int32_t second)
{
    pairEntries.push_back(ProgramPairEntry{first, second});
}

ShaderKeyword GetProgramKeywordIndex(const char* name)
{
    return GetOrCreateShaderKeyword(name, kShaderKeywordTypeKeep);
}
