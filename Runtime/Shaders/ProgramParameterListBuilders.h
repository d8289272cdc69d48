// The reflection of one compiled sub-program as its blob reader collects it: value, matrix,
// texture and buffer entries, constant buffers with their members and struct arrays. The
// builders append one entry each, in the blob's order; GPU program parameters are made from the
// finished description.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/ShaderProperties/ShaderKeywords.h"
#include "Runtime/Utilities/BasicString.h"

struct ProgramValueEntry
{
    basic_string name{MemLabelIdentifier::String};
    int32_t nameId = -1;
    int32_t values[3] = {0, 0, 0};
    uint8_t flag = 0;
};

struct ProgramStructEntry
{
    basic_string name{MemLabelIdentifier::String};
    int32_t nameId = -1;
    int32_t values[3] = {0, 0, 0};
    dynamic_array<ProgramValueEntry> valueMembers{MemLabelIdentifier::Shader};
    dynamic_array<ProgramValueEntry> matrixMembers{MemLabelIdentifier::Shader};
};

struct ProgramConstantBufferEntry
{
    basic_string name{MemLabelIdentifier::String};
    int32_t nameId = -1;
    int32_t size = 0;
    dynamic_array<ProgramValueEntry> matrixMembers{MemLabelIdentifier::Shader};
    dynamic_array<ProgramValueEntry> valueMembers{MemLabelIdentifier::Shader};
    dynamic_array<ProgramStructEntry> structs{MemLabelIdentifier::Shader};
};

struct ProgramTextureEntry
{
    basic_string name{MemLabelIdentifier::String};
    int32_t nameId = -1;
    int32_t index = 0;
    int32_t samplerIndex = -1;
    uint8_t multisampled = 0;
    int32_t dimension = 0;
};

struct ProgramBufferEntry
{
    basic_string name{MemLabelIdentifier::String};
    int32_t nameId = -1;
    int32_t values[2] = {0, 0};
};

struct ProgramIndexedEntry
{
    basic_string name{MemLabelIdentifier::String};
    int32_t nameId = -1;
    int32_t value = 0;
};

struct ProgramPairEntry
{
    int32_t first = 0;
    int32_t second = 0;
};

struct ProgramParameterDescription
{
    dynamic_array<ProgramValueEntry> valueParams{MemLabelIdentifier::Shader};
    dynamic_array<ProgramValueEntry> matrixParams{MemLabelIdentifier::Shader};
    dynamic_array<ProgramTextureEntry> textureParams{MemLabelIdentifier::Shader};
    dynamic_array<ProgramBufferEntry> bufferParams{MemLabelIdentifier::Shader};
    dynamic_array<ProgramIndexedEntry> indexedEntries{MemLabelIdentifier::Shader};
    dynamic_array<ProgramPairEntry> pairEntries{MemLabelIdentifier::Shader};
    dynamic_array<ProgramConstantBufferEntry> constantBuffers{MemLabelIdentifier::Shader};

    void AddConstantBuffer(const char* name, int32_t size);
    // "struct.member" joins that struct of the last constant buffer when it has one of that
    // name; otherwise the value goes to the global list before any constant buffer, else to the
    // last constant buffer under its full name.
    void AddValueParameter(const char* name, int32_t a, int32_t b, int32_t c, uint8_t flag);
    void AddMatrixParameter(const char* name, int32_t a, int32_t b, int32_t c, uint8_t flag);
    // Dropped when no constant buffer was added yet.
    void AddStructParameter(const char* name, int32_t a, int32_t b, int32_t c);
    void AddTextureParameter(const char* name, int32_t index, int32_t samplerIndex, bool multisampled, int32_t dimension);
    void AddBufferParameter(const char* name, int32_t a, int32_t b);
    void AddIndexedEntry(const char* name, int32_t value);
    void AddPairEntry(int32_t first, int32_t second);

private:
    void AddShapedParameter(const char* name, int32_t a, int32_t b, int32_t c, uint8_t flag, bool matrix);
};

// The index of a keyword a compiled sub-program was built for (registered as a content keyword
// when new); the blob reader sets that bit in the sub-program's keyword set.
ShaderKeyword GetProgramKeywordIndex(const char* name);
