// How records linked by relative pointers (OffsetPtr) travel through the transfer kinds. Such a
// record lists a pointer to one record like any field, and each variable-length array as a pair
// of fields, a uint32 count followed by an OffsetPtr to the first element:
//
//     TRANSFER(m_Values);                                         // OffsetPtr<ValueArray>
//     TRANSFER_OFFSET_ARRAY(m_LayerCount, m_LayerWeights);        // uint32 + OffsetPtr<float>
//
// In files a pointer is a node "OffsetPtr" with one child "data" holding the target's fields, and
// an array a "vector" named after its pointer field (the count is the array's size, not a field
// of its own); an array of bool is followed by an alignment to 4. Readers create what they read
// from the transfer's animation allocator: a null pointer gets a new record with its defaults, an
// array a new zero-filled block (a previous block is not released: the allocator owns it). The
// layout writer completes a tree the same way before writing a missing record when it carries an
// allocator, and otherwise writes the record's defaults. The blob kinds (BlobWriter, BlobSize)
// see the count and the pointer as the two fields they are.
#pragma once
#include <cstdint>
#include <type_traits>
#include "Runtime/Allocator/RuntimeBaseAllocator.h"
#include "Runtime/Serialize/OffsetPtr.h"
#include "Runtime/Serialize/SerializeTraits.h"

class LayoutBinaryWriter;

template<class TransferFunction>
constexpr bool kIsBlobTransfer = requires { requires TransferFunction::IsBlobTransfer(); };

template<class TransferFunction>
RuntimeBaseAllocator* GetTransferAllocator(TransferFunction& transfer)
{
    if constexpr (requires { transfer.GetAllocator(); })
        return transfer.GetAllocator();
    else
        return nullptr;
}

// The elements behind a count-plus-pointer pair, seen by the file kinds as a growable array.
// Growing it creates a new block from the allocator; when that fails the array stays empty.
template<class T>
class OffsetPtrArray
{
public:
    OffsetPtrArray(uint32_t& count, OffsetPtr<T>& data, RuntimeBaseAllocator* allocator)
        : m_Count(count), m_Data(data), m_Allocator(allocator)
    {
    }
    OffsetPtrArray(const OffsetPtrArray&) = delete;
    OffsetPtrArray& operator=(const OffsetPtrArray&) = delete;

    size_t size() const { return m_Data.IsNull() ? 0 : m_Count; }
    T* data() const { return m_Data.Get(); }
    T& operator[](size_t index) const { return m_Data.Get()[index]; }
    T* begin() const { return m_Data.Get(); }
    T* end() const { return m_Data.Get() + size(); }

    void resize_initialized(size_t count, const T& = T())
    {
        T* elements = count <= UINT32_MAX ? NewRuntimeRecordArray<T>(m_Allocator, count) : nullptr;
        m_Data.Set(elements);
        m_Count = elements != nullptr ? uint32_t(count) : 0;
    }
    void resize_uninitialized(size_t count) { resize_initialized(count); }

private:
    uint32_t& m_Count;
    OffsetPtr<T>& m_Data;
    RuntimeBaseAllocator* m_Allocator;
};

template<class T>
struct SerializeArrayType<OffsetPtrArray<T>>
{
    static constexpr bool kIsArray = true;
    typedef T Element;
};

template<class T>
struct SerializeTraits<OffsetPtr<T>>
{
    static const char* GetTypeString() { return "OffsetPtr"; }

    template<class TransferFunction>
    static void Transfer(OffsetPtr<T>& pointer, TransferFunction& transfer)
    {
        if (pointer.IsNull())
        {
            if constexpr (TransferFunction::IsReading())
                pointer.Set(NewRuntimeRecord<T>(GetTransferAllocator(transfer)));
            else if constexpr (std::is_same_v<TransferFunction, LayoutBinaryWriter>)
            {
                if (GetTransferAllocator(transfer) != nullptr)
                    pointer.Set(NewRuntimeRecord<T>(GetTransferAllocator(transfer)));
            }
        }
        if (!pointer.IsNull())
        {
            transfer.Transfer(*pointer.Get(), "data");
            return;
        }
        // Described, written or skipped over as a record with its defaults.
        T defaults{};
        transfer.Transfer(defaults, "data");
    }
};

// A pointer's target is stored inline: it takes what its record takes.
template<class T>
constexpr uint64_t kSerializeMinStoredSize<OffsetPtr<T>> = kSerializeMinStoredSize<T>;

template<class TransferFunction, class T>
void TransferOffsetPtrArray(TransferFunction& transfer, uint32_t& count, OffsetPtr<T>& data, const char* name, uint32_t metaFlags = kNoTransferMetaFlags)
{
    if constexpr (kIsBlobTransfer<TransferFunction>)
        transfer.TransferOffsetPtrArray(count, data);
    else
    {
        OffsetPtrArray<T> array(count, data, GetTransferAllocator(transfer));
        transfer.Transfer(array, name, metaFlags);
        if constexpr (std::is_same_v<T, bool>)
            transfer.Align();
    }
}

#define TRANSFER_OFFSET_ARRAY(count, data) TransferOffsetPtrArray(transfer, count, data, #data)
