#include "Runtime/Allocator/MemoryLayoutBuilder.h"
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
constexpr uint64_t kInitialAlignment = 4;
}

MemoryLayoutBuilder::MemoryLayoutBuilder()
    : m_TotalSize(0), m_MemberCount(0), m_Alignment(kInitialAlignment), m_Members(MemLabelIdentifier::DynamicArray), m_Malformed(false)
{
}

int64_t MemoryLayoutBuilder::AddMember(uintptr_t location, int64_t owner, size_t elementSize, size_t count, size_t alignment)
{
    if (alignment == 0)
        alignment = 1;
    const bool validAlignment = (alignment & (alignment - 1)) == 0;
    const bool validOwner = owner == kNoOwner
        || (owner >= 0 && uint64_t(owner) < m_MemberCount && location <= m_Members[size_t(owner)].size
            && m_Members[size_t(owner)].size - location >= sizeof(void*));
    const uint64_t offset = (m_TotalSize + alignment - 1) & ~uint64_t(alignment - 1);
    const bool sizeOverflows = count != 0 && elementSize > (UINT64_MAX - offset) / count;
    if (!validAlignment || !validOwner || sizeOverflows || offset < m_TotalSize)
    {
        ErrorStringMsg("MemoryLayoutBuilder: malformed member (element size %zu, count %zu, alignment %zu, owner %lld)",
            elementSize, count, alignment, static_cast<long long>(owner));
        m_Malformed = true;
        return -1;
    }

    Member member;
    member.location = location;
    member.owner = owner;
    member.offset = offset;
    member.bytesToCopy = 0;
    member.size = uint64_t(elementSize) * count;
    m_Members.push_back(member);
    m_TotalSize = offset + member.size;
    if (alignment > m_Alignment)
        m_Alignment = alignment;
    return int64_t(m_MemberCount++);
}

void MemoryLayoutBuilder::SetBytesToCopy(int64_t member, size_t bytes)
{
    if (member >= 0 && uint64_t(member) < m_MemberCount)
        m_Members[size_t(member)].bytesToCopy = bytes;
}

uint64_t MemoryLayoutBuilder::GetMemberOffset(int64_t member) const
{
    return member >= 0 && uint64_t(member) < m_MemberCount ? m_Members[size_t(member)].offset : 0;
}

void* MemoryLayoutBuilder::AllocateAndAssign(MemLabelId label)
{
    if (m_Malformed || m_TotalSize > SIZE_MAX)
        return nullptr;
    uint8_t* block = static_cast<uint8_t*>(AllocateMemoryWithOptions(size_t(m_TotalSize), size_t(m_Alignment), label, AllocateOptionNone, __FILE__, __LINE__));
    if (block == nullptr)
        return nullptr;
    for (const Member& member : m_Members)
    {
        uint8_t* location = member.owner == kNoOwner
            ? reinterpret_cast<uint8_t*>(member.location)
            : block + m_Members[size_t(member.owner)].offset + member.location;
        uint8_t* destination = block + member.offset;
        if (member.bytesToCopy != 0)
        {
            const void* source;
            memcpy(&source, location, sizeof(source));
            const uint64_t bytes = member.bytesToCopy < member.size ? member.bytesToCopy : member.size;
            if (source != nullptr)
                memcpy(destination, source, size_t(bytes));
        }
        // Pointer slots inside other members need not be aligned.
        memcpy(location, &destination, sizeof(destination));
    }
    return block;
}
