#include "Runtime/Shaders/Serialized/SerializedPass.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Keyword indices are 16-bit.
constexpr size_t kMaxPassNames = 65536;

template<class Visit>
void ForEachIndexedSubProgram(SerializedPass& pass, Visit visit)
{
    for (int stage = 0; stage < kSerializedShaderStageCount; ++stage)
    {
        if ((pass.m_ProgramMask & (1u << stage)) == 0)
            continue;
        for (SerializedSubProgram& subProgram : pass.m_Programs[stage].m_SubPrograms)
            visit(subProgram);
    }
}

bool TextLess(const std::pair<basic_string, int32_t>& entry, const char* text)
{
    const size_t length = std::strlen(text);
    const size_t common = std::min(entry.first.size(), length);
    const int result = common != 0 ? std::memcmp(entry.first.data(), text, common) : 0;
    return result != 0 ? result < 0 : entry.first.size() < length;
}
} // namespace

void SerializedTagMap::Set(ShaderTagID key, ShaderTagID value)
{
    auto at = std::lower_bound(tags.begin(), tags.end(), key, [](const std::pair<ShaderTagID, ShaderTagID>& entry, ShaderTagID id) { return entry.first < id; });
    if (at != tags.end() && at->first == key)
        at->second = value;
    else
        tags.insert(at, std::pair<ShaderTagID, ShaderTagID>(key, value));
}

ShaderTagID SerializedTagMap::Get(ShaderTagID key) const
{
    for (const std::pair<ShaderTagID, ShaderTagID>& entry : tags)
    {
        if (entry.first == key)
            return entry.second;
    }
    return ShaderTagID();
}

void SerializedTagMap::ToTexts(dynamic_array<std::pair<basic_string, basic_string>>& texts) const
{
    for (const std::pair<ShaderTagID, ShaderTagID>& entry : tags)
        texts.push_back(std::pair<basic_string, basic_string>(GetShaderTagName(entry.first), GetShaderTagName(entry.second)));
    // The texts of two ids can agree ("<unknown tag>"): one pair per text, the first kept.
    SerializedShaderDetail::OrderPairsFirstKeyWins(texts);
}

void SerializedTagMap::FromTexts(dynamic_array<std::pair<basic_string, basic_string>>& texts)
{
    SerializedShaderDetail::OrderPairsFirstKeyWins(texts);
    // Keys equal but for letter case share one id: the one last in byte order gives the value.
    for (const std::pair<basic_string, basic_string>& entry : texts)
        Set(GetShaderTagID(entry.first.c_str()), GetShaderTagID(entry.second.c_str()));
}

int32_t SerializedPass::FindNameIndex(const char* text) const
{
    auto at = std::lower_bound(m_NameIndices.begin(), m_NameIndices.end(), text, TextLess);
    return at != m_NameIndices.end() && at->first == text ? at->second : -1;
}

bool SerializedPass::BuildNameIndices()
{
    HashMap<basic_string, int32_t> interned(MemLabelIdentifier::TempAlloc);
    auto intern = [&](const basic_string& text) {
        if (const int32_t* index = interned.FindValue(text))
            return *index;
        const int32_t index = int32_t(interned.size());
        interned.Insert(basic_string(text, MemLabelIdentifier::TempAlloc), index);
        return index;
    };
    bool fits = true;
    dynamic_array<basic_string> keywords(MemLabelIdentifier::TempAlloc);
    ForEachIndexedSubProgram(*this, [&](SerializedSubProgram& subProgram) {
        VisitSerializedParameterNames(subProgram.m_Parameters, [&](auto& record) { record.m_NameIndex = intern(record.m_Name); });
        keywords.clear();
        GetShaderKeywordNames(subProgram.m_KeywordSet, keywords);
        subProgram.m_KeywordIndices.clear();
        for (const basic_string& keyword : keywords)
        {
            const int32_t index = intern(keyword);
            // An index past 16 bits would name another text: such a keyword is left out.
            if (size_t(index) < kMaxPassNames)
                subProgram.m_KeywordIndices.push_back(uint16_t(index));
            else
                fits = false;
        }
    });

    dynamic_array<std::pair<basic_string, int32_t>> table(MemLabelIdentifier::Shader);
    table.reserve(interned.size());
    for (const auto& entry : interned)
        table.push_back(std::pair<basic_string, int32_t>(basic_string(entry.key, MemLabelIdentifier::Shader), entry.value));
    std::sort(table.begin(), table.end(), [](const std::pair<basic_string, int32_t>& a, const std::pair<basic_string, int32_t>& b) { return a.first < b.first; });
    m_NameIndices.swap(table);
    if (!fits)
        ErrorStringMsg("Shader pass '%s' uses %zu names and keywords, more than the %zu its keyword indices can reach; keywords past them are left out",
            m_State.m_Name.c_str(), interned.size(), kMaxPassNames);
    return fits;
}

void SerializedPass::ResolveNameIndices()
{
    // The first text of an index (the smaller one) wins.
    HashMap<int32_t, const basic_string*> textOf(MemLabelIdentifier::TempAlloc);
    for (const std::pair<basic_string, int32_t>& entry : m_NameIndices)
        textOf.Insert(entry.second, &entry.first);
    // The variants of a pass share their keywords: each text is looked up in the registry once.
    HashMap<int32_t, ShaderKeyword> keywordOf(MemLabelIdentifier::TempAlloc);
    ForEachIndexedSubProgram(*this, [&](SerializedSubProgram& subProgram) {
        VisitSerializedParameterNames(subProgram.m_Parameters, [&](auto& record) {
            if (record.m_NameIndex == -1)
                return;
            if (const basic_string* const* text = textOf.FindValue(record.m_NameIndex))
                record.m_Name = **text;
        });
        subProgram.m_KeywordSet.Reset();
        for (uint16_t index : subProgram.m_KeywordIndices)
        {
            if (const ShaderKeyword* keyword = keywordOf.FindValue(int32_t(index)))
                subProgram.m_KeywordSet.Enable(*keyword);
            else if (const basic_string* const* text = textOf.FindValue(int32_t(index)))
            {
                const ShaderKeyword created = GetOrCreateShaderKeyword((*text)->c_str(), kShaderKeywordTypeKeep);
                keywordOf.Insert(int32_t(index), created);
                subProgram.m_KeywordSet.Enable(created);
            }
        }
    });
}

void SerializedPass::ConvertChannelsFromOldNumbering()
{
    for (SerializedProgram& program : m_Programs)
    {
        for (SerializedSubProgram& subProgram : program.m_SubPrograms)
        {
            subProgram.m_Channels.ConvertFromOldNumbering();
            subProgram.m_ChannelsConverted = true;
        }
    }
}
