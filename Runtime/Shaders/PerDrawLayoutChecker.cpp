#include "Runtime/Shaders/PerDrawLayoutChecker.h"
#include <cstring>
#include <strings.h>

namespace
{
struct PerDrawMember
{
    const char* name;
    int32_t registers;
};

struct PerDrawGroup
{
    const PerDrawMember* members;
    int32_t count;
};

constexpr PerDrawMember kGroup0[] = {{"kestu_ObjectToWorld", 4}, {"kestu_WorldToObject", 4}, {"kestu_LODFade", 1},
    {"kestu_WorldTransformParams", 1}, {"kestu_RenderingLayer", 1}};
constexpr PerDrawMember kGroup1[] = {{"kestu_LightmapST", 1}, {"kestu_DynamicLightmapST", 1}};
constexpr PerDrawMember kGroup2[] = {{"kestu_SHAr", 1}, {"kestu_SHAg", 1}, {"kestu_SHAb", 1}, {"kestu_SHBr", 1}, {"kestu_SHBg", 1},
    {"kestu_SHBb", 1}, {"kestu_SHC", 1}};
constexpr PerDrawMember kGroup3[] = {{"kestu_ProbeVolumeParams", 1}, {"kestu_ProbeVolumeWorldToObject", 4},
    {"kestu_ProbeVolumeSizeInv", 1}, {"kestu_ProbeVolumeMin", 1}};
constexpr PerDrawMember kGroup4[] = {{"kestu_ProbesOcclusion", 1}};
constexpr PerDrawMember kGroup5[] = {{"kestu_MatrixPreviousM", 4}, {"kestu_MatrixPreviousMI", 4}, {"kestu_MotionVectorsParams", 1}};
constexpr PerDrawMember kGroup6[] = {{"kestu_SpecCube0_HDR", 1}};
constexpr PerDrawMember kGroup7[] = {{"kestu_SpecCube1_HDR", 1}};
constexpr PerDrawMember kGroup8[] = {{"kestu_LightIndicesOffsetAndCount", 1}, {"kestu_4LightIndices0", 1}, {"kestu_4LightIndices1", 1}};

template<size_t N>
constexpr PerDrawGroup Group(const PerDrawMember (&members)[N])
{
    return {members, int32_t(N)};
}

constexpr PerDrawGroup kGroups[kPerDrawGroupCount] = {Group(kGroup0), Group(kGroup1), Group(kGroup2), Group(kGroup3), Group(kGroup4),
    Group(kGroup5), Group(kGroup6), Group(kGroup7), Group(kGroup8)};

bool IsPerDrawValueType(int32_t valueType)
{
    return valueType == 0 || valueType == 1 || valueType == 5;
}
} // namespace

void ResetPerDrawLayout(PerDrawLayout& layout)
{
    layout.foundGroups = 0;
    layout.bufferSize = -1;
    for (int32_t& offset : layout.groupOffsets)
        offset = -1;
}

bool IsBuiltinPerDrawName(const char* name)
{
    if (name == nullptr)
        return false;
    for (const PerDrawGroup& group : kGroups)
        for (int32_t m = 0; m < group.count; ++m)
            if (strcasecmp(group.members[m].name, name) == 0)
                return true;
    return false;
}

void PerDrawLayoutChecker::Reset()
{
    m_FoundGroups = 0;
    m_Status = kPerDrawCompatible;
    m_OffendingName.assign("");
    m_BufferSize = 0;
    for (Register& entry : m_Registers)
        entry = {0, -1, -1};
}

void PerDrawLayoutChecker::SetStatus(int32_t status, const char* name)
{
    m_Status = status;
    m_OffendingName.assign(name != nullptr ? name : "");
}

void PerDrawLayoutChecker::SetBufferSize(int32_t size)
{
    if (m_BufferSize == 0)
        m_BufferSize = size;
    else if (m_BufferSize != size)
        SetStatus(kPerDrawBufferSizesDiffer, "");
}

void PerDrawLayoutChecker::AddParameter(const char* name, int32_t offset, int32_t valueType, int32_t rows, int32_t columns)
{
    if (m_Status != kPerDrawCompatible || name == nullptr)
        return;
    if (!IsPerDrawValueType(valueType))
    {
        SetStatus(kPerDrawUnsupportedType, name);
        return;
    }
    int32_t groupIndex = -1;
    int32_t memberIndex = -1;
    for (int32_t g = 0; g < kPerDrawGroupCount && memberIndex < 0; ++g)
        for (int32_t m = 0; m < kGroups[g].count; ++m)
        {
            const PerDrawMember& member = kGroups[g].members[m];
            if (std::strcmp(member.name, name) != 0)
                continue;
            if (valueType != 0)
                SetStatus(kPerDrawNotFloat, name);
            else if ((columns == 3 || columns == 4) && rows == member.registers)
            {
                groupIndex = g;
                memberIndex = m;
                break;
            }
            else
                SetStatus(kPerDrawWrongShape, name);
        }
    if (memberIndex < 0)
        return;
    if (offset % 16 != 0)
    {
        SetStatus(kPerDrawMisaligned, name);
        return;
    }
    const int32_t count = kGroups[groupIndex].members[memberIndex].registers;
    // 64-bit: offsets come from shader data.
    if (int64_t(offset) + 16 * int64_t(count) > int64_t(m_BufferSize) || offset < 0)
    {
        SetStatus(kPerDrawOutOfBuffer, name);
        return;
    }
    const int32_t first = offset / 16;
    if (first + count >= kPerDrawRegisterCount)
        return;
    int32_t base = 0;
    for (int32_t m = 0; m < memberIndex; ++m)
        base += 16 * kGroups[groupIndex].members[m].registers;
    for (int32_t k = first; k < first + count; ++k)
    {
        const Register expected = {groupIndex, memberIndex, base + 16 * (k - first)};
        Register& entry = m_Registers[k];
        if (entry.member == -1)
        {
            entry = expected;
            m_FoundGroups |= 1u << groupIndex;
        }
        else if (entry.group != expected.group || entry.member != expected.member || entry.offset != expected.offset)
            SetStatus(kPerDrawRegisterClash, name);
    }
}

bool PerDrawLayoutChecker::ComputeGroupOffsets(int32_t (&offsets)[kPerDrawGroupCount]) const
{
    for (int32_t& offset : offsets)
        offset = -1;
    for (int32_t r = 0; r < kPerDrawRegisterCount; ++r)
    {
        const Register& entry = m_Registers[r];
        if (entry.member == -1)
            continue;
        const int32_t start = 16 * r - entry.offset;
        if (start < 0)
            return false;
        if (offsets[entry.group] == -1)
            offsets[entry.group] = start;
        else if (offsets[entry.group] != start)
            return false;
    }
    return true;
}
