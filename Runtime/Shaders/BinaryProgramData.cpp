#include "Runtime/Shaders/BinaryProgramData.h"
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Shaders/Serialized/SerializedProgram.h"

namespace
{
uint32_t LoadWord(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// Smallest stored sizes, for checking counts against the bytes left before anything is reserved.
constexpr size_t kMinimumStringSize = 4;
constexpr size_t kParameterSize = kMinimumStringSize + 6 * 4;
constexpr size_t kBlockSize = kMinimumStringSize + 2 * 4;
constexpr size_t kStructSize = kMinimumStringSize + 4 * 4;
constexpr size_t kResourceSize = kMinimumStringSize + 3 * 4;

class EntryReader
{
public:
    EntryReader(const uint8_t* begin, const uint8_t* end) : m_Begin(begin), m_At(begin), m_End(end) {}

    size_t Left() const { return size_t(m_End - m_At); }
    size_t Offset() const { return size_t(m_At - m_Begin); }
    bool AtEnd() const { return m_At == m_End; }

    bool Word(uint32_t& value)
    {
        if (Left() < 4)
            return false;
        value = LoadWord(m_At);
        m_At += 4;
        return true;
    }

    // A count whose elements take at least elementSize bytes each.
    bool Count(uint32_t& count, size_t elementSize)
    {
        return Word(count) && uint64_t(count) * elementSize <= Left();
    }

    // Length, bytes and the padding (the last field of an entry may end without it).
    bool Bytes(const uint8_t*& data, uint32_t& length)
    {
        if (!Word(length) || length > Left())
            return false;
        data = m_At;
        m_At += length;
        const size_t padding = (4 - length % 4) % 4;
        m_At += padding < Left() ? padding : Left();
        return true;
    }

    bool String(basic_string& text)
    {
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        if (!Bytes(data, length))
            return false;
        text.assign(reinterpret_cast<const char*>(data), length);
        return true;
    }

private:
    const uint8_t* m_Begin;
    const uint8_t* m_At;
    const uint8_t* m_End;
};

template<class Parameter>
Parameter& AddNamed(dynamic_array<Parameter>& list, const basic_string& name)
{
    Parameter& parameter = list.push_back();
    parameter.m_Name = name;
    return parameter;
}

struct StoredParameter
{
    basic_string name{MemLabelIdentifier::Shader};
    // Type, row count, dimension, matrix flag, array size, index.
    uint32_t words[6] = {};
};

bool ReadStoredParameter(EntryReader& reader, StoredParameter& parameter)
{
    if (!reader.String(parameter.name))
        return false;
    for (uint32_t& word : parameter.words)
        if (!reader.Word(word))
            return false;
    return true;
}

void PlaceParameter(const StoredParameter& parameter, dynamic_array<VectorParameter>& vectors, dynamic_array<MatrixParameter>& matrices)
{
    const uint32_t* words = parameter.words;
    if (words[3] != 0)
    {
        MatrixParameter& matrix = AddNamed(matrices, parameter.name);
        matrix.m_Type = int32_t(words[0]);
        matrix.m_RowCount = int8_t(words[1]);
        matrix.m_ArraySize = int32_t(words[4]);
        matrix.m_Index = int32_t(words[5]);
    }
    else
    {
        VectorParameter& vector = AddNamed(vectors, parameter.name);
        vector.m_Type = int32_t(words[0]);
        vector.m_Dim = int8_t(words[2]);
        vector.m_ArraySize = int32_t(words[4]);
        vector.m_Index = int32_t(words[5]);
    }
}

// A parameter goes to the member list of the buffer's struct that its name's text before the
// first "." names, else to the buffer, else (no buffer yet) to the loose lists.
void AddParameter(const StoredParameter& parameter, SerializedSubProgram& record, ConstantBuffer* buffer)
{
    if (buffer == nullptr)
    {
        PlaceParameter(parameter, record.m_Parameters.m_VectorParams, record.m_Parameters.m_MatrixParams);
        return;
    }
    const basic_string& name = parameter.name;
    if (const void* dot = std::memchr(name.c_str(), '.', name.size()))
    {
        const size_t prefix = size_t(static_cast<const char*>(dot) - name.c_str());
        for (StructParameter& structRecord : buffer->m_StructParams)
        {
            if (structRecord.m_Name.size() == prefix && std::memcmp(structRecord.m_Name.c_str(), name.c_str(), prefix) == 0)
            {
                PlaceParameter(parameter, structRecord.m_VectorMembers, structRecord.m_MatrixMembers);
                return;
            }
        }
    }
    PlaceParameter(parameter, buffer->m_VectorParams, buffer->m_MatrixParams);
}

ConstantBuffer* LastConstantBuffer(SerializedSubProgram& record)
{
    dynamic_array<ConstantBuffer>& buffers = record.m_Parameters.m_ConstantBuffers;
    return buffers.empty() ? nullptr : &buffers.back();
}

bool ReadConstantBufferBlocks(EntryReader& reader, SerializedSubProgram& record)
{
    uint32_t blockCount = 0;
    if (!reader.Count(blockCount, kBlockSize))
        return false;
    for (uint32_t block = 0; block < blockCount; ++block)
    {
        basic_string name(MemLabelIdentifier::Shader);
        uint32_t size = 0;
        uint32_t parameterCount = 0;
        if (!reader.String(name) || !reader.Word(size) || !reader.Count(parameterCount, kParameterSize))
            return false;
        if (block > 0)
        {
            ConstantBuffer& buffer = AddNamed(record.m_Parameters.m_ConstantBuffers, name);
            buffer.m_Size = int32_t(size);
        }
        StoredParameter parameter;
        for (uint32_t i = 0; i < parameterCount; ++i)
        {
            if (!ReadStoredParameter(reader, parameter))
                return false;
            AddParameter(parameter, record, LastConstantBuffer(record));
        }
    }
    return true;
}

bool ReadStructs(EntryReader& reader, SerializedSubProgram& record)
{
    uint32_t structCount = 0;
    if (!reader.Count(structCount, kStructSize))
        return false;
    for (uint32_t i = 0; i < structCount; ++i)
    {
        basic_string name(MemLabelIdentifier::Shader);
        uint32_t words[3];
        uint32_t memberCount = 0;
        if (!reader.String(name) || !reader.Word(words[0]) || !reader.Word(words[1]) || !reader.Word(words[2]) ||
            !reader.Count(memberCount, kParameterSize))
            return false;
        ConstantBuffer* buffer = LastConstantBuffer(record);
        if (buffer != nullptr)
        {
            StructParameter& structRecord = AddNamed(buffer->m_StructParams, name);
            structRecord.m_Index = int32_t(words[0]);
            structRecord.m_ArraySize = int32_t(words[1]);
            structRecord.m_StructSize = int32_t(words[2]);
        }
        // Members are stored under their own names and land in the struct as "struct.member"
        // (loose, under that name, when no buffer holds the struct).
        StoredParameter member;
        for (uint32_t j = 0; j < memberCount; ++j)
        {
            if (!ReadStoredParameter(reader, member))
                return false;
            basic_string qualified(name, MemLabelIdentifier::Shader);
            qualified.append(".", 1);
            qualified.append(member.name.c_str(), member.name.size());
            member.name = qualified;
            AddParameter(member, record, buffer);
        }
    }
    return true;
}

void AddTexture(SerializedSubProgram& record, const basic_string& name, uint32_t version, uint32_t index, uint32_t extra, uint32_t flags)
{
    TextureParameter& texture = AddNamed(record.m_Parameters.m_TextureParams, name);
    texture.m_Index = int32_t(index);
    if (version >= kBinarySubProgramTextureEncodingVersion)
    {
        texture.m_SamplerIndex = int32_t(extra);
        texture.m_Dim = int32_t((flags >> 1) & 0x7F);
        texture.m_MultiSampled = (flags & 1) != 0;
    }
    else
    {
        texture.m_Dim = int32_t(extra & 0xFF);
        const uint32_t sampler = extra >> 8;
        texture.m_SamplerIndex = sampler == 0xFFFFFFu ? -1 : int32_t(sampler);
        texture.m_MultiSampled = flags != 0;
    }
}

bool ReadResources(EntryReader& reader, SerializedSubProgram& record, uint32_t version)
{
    uint32_t resourceCount = 0;
    if (!reader.Count(resourceCount, kResourceSize))
        return false;
    for (uint32_t i = 0; i < resourceCount; ++i)
    {
        basic_string name(MemLabelIdentifier::Shader);
        uint32_t kind = 0, index = 0, extra = 0;
        if (!reader.String(name) || !reader.Word(kind) || !reader.Word(index) || !reader.Word(extra))
            return false;
        switch (kind)
        {
            case kBinaryResourceTexture:
            {
                uint32_t flags = 0;
                // The last resource may end the entry without its flags word.
                if (version >= kBinarySubProgramTextureFlagsVersion && !reader.Word(flags) && i + 1 < resourceCount)
                    return false;
                AddTexture(record, name, version, index, extra, flags);
                break;
            }
            case kBinaryResourceConstantBuffer:
                AddNamed(record.m_Parameters.m_ConstantBufferBindings, name).m_Index = int32_t(index);
                break;
            case kBinaryResourceBuffer:
                AddNamed(record.m_Parameters.m_BufferParams, name).m_Index = int32_t(index);
                break;
            case kBinaryResourceRandomWrite:
            {
                UAVParameter& uav = AddNamed(record.m_Parameters.m_UAVParams, name);
                uav.m_Index = int32_t(index);
                uav.m_OriginalIndex = int32_t(extra);
                break;
            }
            case kBinaryResourceSampler:
                record.m_Parameters.m_Samplers.push_back(SamplerParameter{extra, int32_t(index)});
                break;
            default:
                break;
        }
    }
    return true;
}

bool ReadEntry(EntryReader& reader, SerializedSubProgram& record, size_t* codeOffset)
{
    uint32_t version = 0, type = 0, ignored = 0;
    if (!reader.Word(version) || version < kBinarySubProgramMinimumVersion || !reader.Word(type))
        return false;
    record.m_GpuProgramType = int32_t(type);
    for (int i = 0; i < 4; ++i)
        if (!reader.Word(ignored))
            return false;

    uint32_t keywordCount = 0;
    if (!reader.Count(keywordCount, kMinimumStringSize))
        return false;
    record.m_KeywordSet.Reset();
    basic_string keyword(MemLabelIdentifier::Shader);
    for (uint32_t i = 0; i < keywordCount; ++i)
    {
        if (!reader.String(keyword))
            return false;
        record.m_KeywordSet.Enable(GetOrCreateShaderKeyword(keyword.c_str(), kShaderKeywordTypeKeep));
    }

    const uint8_t* code = nullptr;
    uint32_t codeLength = 0;
    const size_t codeStart = reader.Offset() + 4;
    if (!reader.Bytes(code, codeLength))
        return false;
    record.m_Code.assign(code, code + codeLength);
    if (codeOffset != nullptr)
        *codeOffset = codeStart;

    uint32_t sourceMap = 0, bindingCount = 0;
    if (!reader.Word(sourceMap) || !reader.Count(bindingCount, 8))
        return false;
    for (uint32_t i = 0; i < bindingCount; ++i)
    {
        uint32_t source = 0, target = 0;
        reader.Word(source);
        reader.Word(target);
        record.m_Channels.Bind(int32_t(source), int32_t(target));
    }
    record.m_Channels.m_SourceMap |= sourceMap;

    if (!ReadConstantBufferBlocks(reader, record))
        return false;
    if (version >= kBinarySubProgramStructsVersion && !ReadStructs(reader, record))
        return false;
    return ReadResources(reader, record, version);
}
} // namespace

bool FindBinaryProgramData(const dynamic_array<uint8_t>& programData, uint32_t blobIndex, const uint8_t*& entry, uint32_t& length)
{
    const size_t size = programData.size();
    if (size < 4)
        return false;
    const uint32_t count = LoadWord(programData.data());
    if (blobIndex >= count || 4 + 8 * uint64_t(count) > size)
        return false;
    const uint32_t offset = LoadWord(programData.data() + 4 + 8 * size_t(blobIndex));
    const uint32_t entryLength = LoadWord(programData.data() + 8 + 8 * size_t(blobIndex));
    if (uint64_t(offset) + entryLength > size)
        return false;
    entry = programData.data() + offset;
    length = entryLength;
    return true;
}

int32_t GetBinaryProgramType(const uint8_t* bytes, size_t size)
{
    if (bytes == nullptr || size < 8 || LoadWord(bytes) < kBinarySubProgramMinimumVersion)
        return 0;
    return int32_t(LoadWord(bytes + 4));
}

SerializedSubProgram* ReadBinarySubProgram(const uint8_t* bytes, const uint8_t* end, size_t* codeOffset)
{
    if (bytes == nullptr || end < bytes)
        return nullptr;
    SerializedSubProgram* record = KESTU_NEW(SerializedSubProgram, MemLabelIdentifier::Shader);
    record->m_Parameters.m_VectorParams.reserve(8);
    record->m_Parameters.m_MatrixParams.reserve(4);
    record->m_Parameters.m_TextureParams.reserve(4);
    EntryReader reader(bytes, end);
    if (!ReadEntry(reader, *record, codeOffset))
    {
        KESTU_DELETE(record, MemLabelIdentifier::Shader);
        return nullptr;
    }
    return record;
}
