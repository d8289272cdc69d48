// The transfer kind that lays a tree of structures out as one relocatable blob: a contiguous
// byte array in which every pointer is an OffsetPtr. Each structure's transfer appends its
// fields to the current block, each at its natural alignment, so a blob read in place has the
// structures' memory layout; every non-null pointer opens a new block at the array's end, sized
// by the BlobSize pass and aligned for its target (a structure at least 8, an array its element's
// alignment). The stored offsets are 8 bytes wide for 64-bit targets, else 4. With copy
// reduction on, a block identical to an earlier run of bytes is dropped and its pointer aimed at
// that run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/BlobSize.h"
#include "Runtime/Serialize/OffsetPtr.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFunction.h"

class BlobWriter : public TransferBase
{
public:
    // Saved by WriteOffsetPtr for ReduceCopy; every field kNullOffsetRecord for a null pointer.
    struct OffsetRecord
    {
        size_t slot;
        size_t target;
        size_t lengthBefore;
    };
    static constexpr size_t kNullOffsetRecord = 0xFFFFF;
    // Structures that hold offset pointers and the blocks of arrays start on this boundary.
    static constexpr size_t kPointerAlignment = 8;

    BlobWriter(dynamic_array<uint8_t>& output, uint32_t flags, int32_t targetCode);

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return true; }
    static constexpr bool IsBlobTransfer() { return true; }
    // The layout follows natural alignment; the stream-style align has nothing to do.
    void Align() {}

    bool Uses64BitOffsets() const { return m_Uses64BitOffsets; }
    int32_t GetTargetCode() const { return m_TargetCode; }
    void SetCopyReduction(bool enabled) { m_ReduceCopy = enabled; }

    // Opens a zero-filled block of size bytes at the next multiple of alignment after the end.
    void Push(size_t size, size_t alignment);
    // Closes the top block.
    void Pop();
    // Stores the pointer's relative offset at the top block's end and aims the next structure
    // transfer at a new block when the pointer is not null.
    void WriteOffsetPtr(bool nonNull, OffsetRecord& record, size_t alignment);
    void ReduceCopy(const OffsetRecord& record, size_t alignment);
    // Moves the top block's end to a multiple of alignment (relative to the array's start).
    void AlignTop(size_t alignment);

    // Plain values are appended at the top block's end; structures run their own transfer
    // (in a block of their own when a pointer leads to them); pointers open their target.
    template<class T>
    void Transfer(T& data, const char* = nullptr, uint32_t = kNoTransferMetaFlags)
    {
        if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
            WritePlain(&data, sizeof(T), alignof(T));
        else
            TransferStructure(data);
    }

    template<class T>
    void Transfer(OffsetPtr<T>& pointer, const char* = nullptr, uint32_t = kNoTransferMetaFlags)
    {
        // An offset pointer is a field of alignment 8.
        constexpr size_t alignment = TargetAlignment<T>();
        AlignTop(kPointerAlignment);
        OffsetRecord record;
        WriteOffsetPtr(!pointer.IsNull(), record, alignment);
        if (!pointer.IsNull())
            Transfer(*pointer.Get());
        ReduceCopy(record, alignment);
    }

    // A count and the pointer to its elements: one block, at the element's alignment, holds
    // every element; an element that is itself a pointer appends its target before the next.
    template<class T>
    void TransferOffsetPtrArray(uint32_t& count, OffsetPtr<T>& elements)
    {
        Transfer(count);
        const bool nonNull = !elements.IsNull() && count != 0;
        AlignTop(kPointerAlignment);
        OffsetRecord record;
        WriteOffsetPtr(nonNull, record, alignof(T));
        if (nonNull)
        {
            Push(size_t(count) * sizeof(T), alignof(T));
            for (uint32_t i = 0; i < count; ++i)
                Transfer(elements.Get()[i]);
            Pop();
        }
        ReduceCopy(record, alignof(T));
    }

private:
    struct BlockContext
    {
        size_t start;
        size_t written;
    };

    // Where a pointer's target starts: a structure at a multiple of 8 or of its own alignment,
    // a plain value at its own.
    template<class T>
    static constexpr size_t TargetAlignment()
    {
        if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
            return alignof(T);
        else
            return alignof(T) > kPointerAlignment ? alignof(T) : kPointerAlignment;
    }

    template<class T>
    void TransferStructure(T& value)
    {
        const bool opened = m_PushPending;
        if (opened)
            Push(BlobSize::Of(value), PendingBlockAlignment(alignof(T)));
        AlignTop(alignof(T));
        SerializeTraits<T>::Transfer(value, *this);
        // A structure ends on its alignment, where the next field of its holder starts.
        AlignTop(alignof(T));
        if (opened)
            Pop();
    }

    // A block a pointer leads to starts where the pointer's offset says, on the pointer's
    // alignment even when the value needs less.
    size_t PendingBlockAlignment(size_t alignment) const { return alignment > m_PendingAlignment ? alignment : m_PendingAlignment; }
    void WritePlain(const void* value, size_t size, size_t alignment);
    // Stores a relative offset at position in the target's width.
    void StoreOffset(size_t position, int64_t value);

    dynamic_array<uint8_t>& m_Output;
    int32_t m_TargetCode;
    bool m_PushPending;
    // The alignment the last pointer gave its target.
    size_t m_PendingAlignment;
    bool m_ReduceCopy;
    bool m_Uses64BitOffsets;
    dynamic_array<BlockContext> m_Contexts;
};
