// Compiled sub-programs in a shader's program data, laid out by hand word by word: the entry
// table, program types and versions, keywords, code, bindings, constant-buffer blocks, structs
// and the binding resources of every version, and entries cut short.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Shaders/BinaryProgramData.h"
#include "Runtime/Shaders/Serialized/SerializedProgram.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"

using namespace shadertest;

namespace
{
struct RecordDeleter
{
    void operator()(SerializedSubProgram* record) const { KESTU_DELETE(record, MemLabelIdentifier::Shader); }
};
using Record = std::unique_ptr<SerializedSubProgram, RecordDeleter>;

Record Read(const Bytes& entry, size_t* codeOffset = nullptr)
{
    return Record(ReadBinarySubProgram(entry.data(), entry.data() + entry.size(), codeOffset));
}

struct Parameter
{
    std::string name;
    uint32_t type, rows, dim, matrix, arraySize, index;
};

void PutParameter(Bytes& bytes, const Parameter& p)
{
    PutText(bytes, p.name);
    for (uint32_t word : {p.type, p.rows, p.dim, p.matrix, p.arraySize, p.index})
        Put(bytes, word);
}

// An entry up to its binding resources: version, type, four ignored words, keywords, code, the
// source map, bindings.
Bytes EntryHead(uint32_t version, uint32_t type, const std::vector<std::string>& keywords, const std::string& code,
    const std::vector<std::pair<uint32_t, uint32_t>>& bindings = {}, uint32_t sourceMap = 0)
{
    Bytes bytes;
    Put(bytes, version);
    Put(bytes, type);
    for (int i = 0; i < 4; ++i)
        Put(bytes, 0xDEADBEEFu);
    Put(bytes, uint32_t(keywords.size()));
    for (const std::string& keyword : keywords)
        PutText(bytes, keyword);
    PutText(bytes, code);
    Put(bytes, sourceMap);
    Put(bytes, uint32_t(bindings.size()));
    for (const auto& binding : bindings)
    {
        Put(bytes, binding.first);
        Put(bytes, binding.second);
    }
    return bytes;
}

// No blocks, no structs (when the version has them), the resources given.
Bytes EntryWithTexture(uint32_t version, uint32_t index, uint32_t extra, uint32_t flags)
{
    Bytes bytes = EntryHead(version, 23, {}, "code");
    Put(bytes, 0);
    if (version >= kBinarySubProgramStructsVersion)
        Put(bytes, 0);
    Put(bytes, 1);
    PutText(bytes, "_MainTex");
    Put(bytes, kBinaryResourceTexture);
    Put(bytes, index);
    Put(bytes, extra);
    if (version >= kBinarySubProgramTextureFlagsVersion)
        Put(bytes, flags);
    return bytes;
}

dynamic_array<uint8_t> ProgramData(const std::vector<Bytes>& entries)
{
    Bytes bytes;
    Put(bytes, uint32_t(entries.size()));
    uint32_t offset = uint32_t(4 + 8 * entries.size());
    for (const Bytes& entry : entries)
    {
        Put(bytes, offset);
        Put(bytes, uint32_t(entry.size()));
        offset += uint32_t(entry.size());
    }
    for (const Bytes& entry : entries)
        bytes.insert(bytes.end(), entry.begin(), entry.end());
    dynamic_array<uint8_t> data(MemLabelIdentifier::Shader);
    data.assign(bytes.data(), bytes.data() + bytes.size());
    return data;
}
} // namespace

TEST(BinaryProgramData, EntryTableIsCheckedAgainstTheData)
{
    const dynamic_array<uint8_t> data = ProgramData({Bytes(8, 1), Bytes(12, 2), Bytes(4, 3)});
    const uint8_t* entry = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(FindBinaryProgramData(data, 2, entry, length));
    EXPECT_EQ(4u, length);
    EXPECT_EQ(3, entry[0]);
    EXPECT_EQ(data.data() + 4 + 3 * 8 + 8 + 12, entry);
    EXPECT_FALSE(FindBinaryProgramData(data, 3, entry, length));
    EXPECT_FALSE(FindBinaryProgramData(dynamic_array<uint8_t>(MemLabelIdentifier::Shader), 0, entry, length));

    struct Case
    {
        const char* what;
        std::vector<uint32_t> words;
    };
    const Case damaged[] = {
        {"count beyond the table", {1000000, 12, 0}},
        {"entry past the end", {1, 12, 4}},
        {"offset wrapping around", {1, 0xFFFFFFF0u, 0x20}},
    };
    for (const Case& c : damaged)
    {
        Bytes bytes;
        for (uint32_t word : c.words)
            Put(bytes, word);
        dynamic_array<uint8_t> stored(MemLabelIdentifier::Shader);
        stored.assign(bytes.data(), bytes.data() + bytes.size());
        EXPECT_FALSE(FindBinaryProgramData(stored, 0, entry, length)) << c.what;
    }
}

TEST(BinaryProgramData, ProgramTypeNeedsEightBytesAndASupportedVersion)
{
    Bytes sixBytes = {0x2A, 0x8B, 0x04, 0x0C, 23, 0};
    EXPECT_EQ(0, GetBinaryProgramType(sixBytes.data(), sixBytes.size()));
    EXPECT_EQ(nullptr, Read(sixBytes));

    const Bytes old = EntryWithTexture(201609009u, 0, 0, 0);
    EXPECT_EQ(0, GetBinaryProgramType(old.data(), old.size()));
    EXPECT_EQ(nullptr, Read(old));

    const Bytes current = EntryWithTexture(201802150u, 0, 0, 0);
    EXPECT_EQ(23, GetBinaryProgramType(current.data(), current.size()));
}

TEST(BinaryProgramData, KeywordsCodeAndBindings)
{
    Bytes entry = EntryHead(201802150u, 24, {"FOG_LINEAR", "BINARY_READ_KEYWORD"}, "abcde", {{0, 13}, {3, 14}}, 0x100);
    for (int i = 0; i < 3; ++i)
        Put(entry, 0);
    size_t codeOffset = 0;
    Record record = Read(entry, &codeOffset);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(24, record->m_GpuProgramType);
    EXPECT_EQ(0xFFFFFFFFu, record->m_BlobIndex);
    EXPECT_EQ(3, record->m_ShaderHardwareTier);
    // Version, type, four words, the keyword count and two keywords, then the code's length.
    EXPECT_EQ(size_t(4 * 7 + (4 + 12) + (4 + 20) + 4), codeOffset);
    EXPECT_EQ(std::string("abcde"), std::string(record->m_Code.begin(), record->m_Code.end()));
    EXPECT_EQ(0, std::memcmp(entry.data() + codeOffset, "abcde", 5));
    ShaderKeywordSet expected;
    expected.Enable(GetOrCreateShaderKeyword("FOG_LINEAR", kShaderKeywordTypeKeep));
    expected.Enable(GetOrCreateShaderKeyword("BINARY_READ_KEYWORD", kShaderKeywordTypeKeep));
    EXPECT_TRUE(expected == record->m_KeywordSet);
    ASSERT_EQ(2u, record->m_Channels.m_Channels.size());
    EXPECT_EQ(3, record->m_Channels.m_Channels[1].source);
    EXPECT_EQ(14, record->m_Channels.m_Channels[1].target);
    EXPECT_EQ(0x100u | 0x1u | 0x8u, record->m_Channels.m_SourceMap);
}

TEST(BinaryProgramData, TextureEncodingFollowsTheVersion)
{
    struct Case
    {
        uint32_t version, extra, flags;
        int32_t sampler, dimension;
        bool multisampled;
    };
    const Case cases[] = {
        {201802150u, 3, 5, 3, 2, true},
        {201802150u, 7, 6, 7, 3, false},
        {201708220u, 0xFFFFFF02u, 1, -1, 2, true},
        {201708220u, 0x00000504u, 0, 5, 4, false},
        {201703280u, 0x00000102u, 0, 1, 2, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        Record record = Read(EntryWithTexture(c.version, 6, c.extra, c.flags));
        ASSERT_NE(nullptr, record);
        ASSERT_EQ(1u, record->m_Parameters.m_TextureParams.size());
        const TextureParameter& texture = record->m_Parameters.m_TextureParams[0];
        EXPECT_STREQ("_MainTex", texture.m_Name.c_str());
        EXPECT_EQ(6, texture.m_Index);
        EXPECT_EQ(c.sampler, texture.m_SamplerIndex);
        EXPECT_EQ(c.dimension, texture.m_Dim);
        EXPECT_EQ(c.multisampled, texture.m_MultiSampled);
    }
}

TEST(BinaryProgramData, BlocksStructsAndResourcesLandInTheirLists)
{
    Bytes entry = EntryHead(201802150u, 23, {}, "code");
    Put(entry, 2); // blocks
    PutText(entry, "");
    Put(entry, 0);
    Put(entry, 2);
    PutParameter(entry, {"_Color", 0, 1, 4, 0, 0, 3});
    PutParameter(entry, {"_World", 0, 4, 4, 1, 0, 5});
    PutText(entry, "Lighting");
    Put(entry, 100);
    Put(entry, 1);
    PutParameter(entry, {"_LightCount", 1, 1, 1, 0, 0, 16});
    Put(entry, 1); // structs
    PutText(entry, "Lights");
    for (uint32_t word : {32u, 4u, 48u, 2u})
        Put(entry, word);
    PutParameter(entry, {"pos", 0, 1, 4, 0, 0, 0});
    PutParameter(entry, {"rot", 0, 4, 4, 1, 0, 16});
    Put(entry, 5); // resources
    const struct
    {
        const char* name;
        uint32_t kind, index, extra;
    } resources[] = {{"Lighting", 1, 2, 0}, {"_Data", 2, 7, 0}, {"_Out", 3, 1, 4}, {"", 4, 9, 11}, {"_Unknown", 9, 0, 0}};
    for (const auto& resource : resources)
    {
        PutText(entry, resource.name);
        Put(entry, resource.kind);
        Put(entry, resource.index);
        Put(entry, resource.extra);
    }

    Record record = Read(entry);
    ASSERT_NE(nullptr, record);
    const SerializedProgramParameters& p = record->m_Parameters;
    ASSERT_EQ(1u, p.m_VectorParams.size());
    EXPECT_STREQ("_Color", p.m_VectorParams[0].m_Name.c_str());
    EXPECT_EQ(4, p.m_VectorParams[0].m_Dim);
    EXPECT_EQ(3, p.m_VectorParams[0].m_Index);
    ASSERT_EQ(1u, p.m_MatrixParams.size());
    EXPECT_EQ(4, p.m_MatrixParams[0].m_RowCount);
    EXPECT_EQ(5, p.m_MatrixParams[0].m_Index);

    ASSERT_EQ(1u, p.m_ConstantBuffers.size());
    const ConstantBuffer& buffer = p.m_ConstantBuffers[0];
    EXPECT_STREQ("Lighting", buffer.m_Name.c_str());
    EXPECT_EQ(100, buffer.m_Size);
    ASSERT_EQ(1u, buffer.m_VectorParams.size());
    EXPECT_EQ(1, buffer.m_VectorParams[0].m_Type);
    EXPECT_EQ(16, buffer.m_VectorParams[0].m_Index);
    ASSERT_EQ(1u, buffer.m_StructParams.size());
    const StructParameter& lights = buffer.m_StructParams[0];
    EXPECT_EQ(32, lights.m_Index);
    EXPECT_EQ(4, lights.m_ArraySize);
    EXPECT_EQ(48, lights.m_StructSize);
    ASSERT_EQ(1u, lights.m_VectorMembers.size());
    EXPECT_STREQ("Lights.pos", lights.m_VectorMembers[0].m_Name.c_str());
    ASSERT_EQ(1u, lights.m_MatrixMembers.size());
    EXPECT_STREQ("Lights.rot", lights.m_MatrixMembers[0].m_Name.c_str());
    EXPECT_EQ(16, lights.m_MatrixMembers[0].m_Index);

    ASSERT_EQ(1u, p.m_ConstantBufferBindings.size());
    EXPECT_EQ(2, p.m_ConstantBufferBindings[0].m_Index);
    ASSERT_EQ(1u, p.m_BufferParams.size());
    EXPECT_STREQ("_Data", p.m_BufferParams[0].m_Name.c_str());
    ASSERT_EQ(1u, p.m_UAVParams.size());
    EXPECT_EQ(4, p.m_UAVParams[0].m_OriginalIndex);
    ASSERT_EQ(1u, p.m_Samplers.size());
    EXPECT_EQ(11u, p.m_Samplers[0].sampler);
    EXPECT_EQ(9, p.m_Samplers[0].bindPoint);
    EXPECT_TRUE(p.m_TextureParams.empty());
}

TEST(BinaryProgramData, EntriesCutShortOrOverstatedAreRefused)
{
    Bytes whole = EntryWithTexture(201802150u, 0, 0, 0);
    ASSERT_NE(nullptr, Read(whole));
    // Every shorter cut fails, but the last texture may lose its flags word.
    for (size_t size = 0; size + 4 < whole.size(); ++size)
        EXPECT_EQ(nullptr, Read(Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(size)))) << size;
    EXPECT_NE(nullptr, Read(Bytes(whole.begin(), whole.end() - 4)));

    struct Case
    {
        const char* what;
        size_t wordIndex;
        uint32_t value;
    };
    // Word 6 is the keyword count, word 7 the code length, word 9 the source map, 10 the
    // binding count, 11 the block count, 12 the struct count, 13 the resource count.
    const Case cases[] = {
        {"code longer than the entry", 7, 0x1000},
        {"keyword count beyond the entry", 6, 0x40000000},
        {"binding count beyond the entry", 10, 0x20000000},
        {"block count beyond the entry", 11, 0xFFFFFFFFu},
        {"struct count beyond the entry", 12, 0x10000000},
        {"resource count beyond the entry", 13, 0x10000000},
    };
    for (const Case& c : cases)
    {
        Bytes damaged = whole;
        for (int i = 0; i < 4; ++i)
            damaged[c.wordIndex * 4 + size_t(i)] = uint8_t(c.value >> (8 * i));
        EXPECT_EQ(nullptr, Read(damaged)) << c.what;
    }
}
