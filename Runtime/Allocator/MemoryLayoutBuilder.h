// Lays several arrays out in one allocation, so that data made of many small arrays (a job's
// input, a hierarchy's per-slot arrays) takes a single block. Members are recorded first;
// AllocateAndAssign then takes the block and stores each member's address where it was asked.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Containers/DynamicArray.h"

class MemoryLayoutBuilder
{
public:
    static constexpr int64_t kNoOwner = -1;

    MemoryLayoutBuilder();

    // Records a member of count elements of elementSize bytes at the next offset aligned to
    // alignment (a power of two). With owner kNoOwner, location is the address of the pointer
    // to fill; otherwise it is the byte offset of that pointer inside member owner, which must
    // have been added before. Returns the member's index, or -1 (logged) when the request is
    // malformed; a builder with a malformed member allocates nothing.
    int64_t AddMember(uintptr_t location, int64_t owner, size_t elementSize, size_t count, size_t alignment);

    template<typename T>
    int64_t AddMember(T** location, size_t count, size_t alignment = alignof(T))
    {
        return AddMember(reinterpret_cast<uintptr_t>(location), kNoOwner, sizeof(T), count, alignment);
    }

    // Before AllocateAndAssign: bytes to copy from the address currently stored at the member's
    // pointer location into the member's new place.
    void SetBytesToCopy(int64_t member, size_t bytes);

    // One block of GetTotalSize() bytes with the largest alignment; every member's address is
    // stored into its pointer location (owners first). Free the block with FreeMemory and the
    // same label. Null when the builder holds a malformed member.
    void* AllocateAndAssign(MemLabelId label);

    uint64_t GetTotalSize() const { return m_TotalSize; }
    uint64_t GetMemberCount() const { return m_MemberCount; }
    uint64_t GetAlignment() const { return m_Alignment; }
    uint64_t GetMemberOffset(int64_t member) const;

private:
    struct Member
    {
        uintptr_t location;
        int64_t owner;
        uint64_t offset;
        uint64_t bytesToCopy;
        uint64_t size;
    };

    uint64_t m_TotalSize;
    uint64_t m_MemberCount;
    uint64_t m_Alignment;
    dynamic_array<Member> m_Members;
    bool m_Malformed;
};
