// The size pass of the relocatable blob layout: the bytes one record's own block takes, found by
// running the record's transfer. Plain fields round the running size up to their alignment and
// add their size; a record reached inline does the same with its fields and ends on its own
// alignment; a relative pointer counts 8 bytes and nothing of its target (the target gets a block
// of its own), and an array counts its 4-byte count and its pointer. The blob writer opens every
// record's block with this size.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include "Runtime/Serialize/OffsetPtr.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFunction.h"

class BlobSize : public TransferBase
{
public:
    BlobSize() = default;

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return true; }
    static constexpr bool IsBlobTransfer() { return true; }
    void Align() {}

    // The size of record's block.
    template<class T>
    static size_t Of(T& record)
    {
        BlobSize pass;
        pass.Transfer(record);
        return pass.m_Size;
    }

    size_t GetSize() const { return m_Size; }

    template<class T>
    void Transfer(T& data, const char* = nullptr, uint32_t = kNoTransferMetaFlags)
    {
        RoundUp(alignof(T));
        if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
            m_Size += sizeof(T);
        else
        {
            SerializeTraits<T>::Transfer(data, *this);
            RoundUp(alignof(T));
        }
    }

    template<class T>
    void Transfer(OffsetPtr<T>&, const char* = nullptr, uint32_t = kNoTransferMetaFlags)
    {
        RoundUp(8);
        m_Size += 8;
    }

    template<class T>
    void TransferOffsetPtrArray(uint32_t& count, OffsetPtr<T>& data)
    {
        Transfer(count);
        Transfer(data);
    }

private:
    // Alignments are powers of two.
    void RoundUp(size_t alignment) { m_Size = (m_Size + alignment - 1) & ~(alignment - 1); }

    size_t m_Size = 0;
};
