// The shape shared by every transfer kind. A serializable type describes its fields once, in
// serialized order, with one member template that every kind instantiates:
//
//     template<class TransferFunction>
//     void Transfer(TransferFunction& transfer)
//     {
//         transfer.SetVersion(2);
//         TRANSFER(m_Speed);                               // the field named after the member
//         transfer.Transfer(m_Items, "items", MetaOmittable);
//         transfer.Align();                                // after strings, arrays, small fields
//     }
//
// A kind offers Transfer(value, name, metaFlags) for every value type it knows (and for any type
// with such a member template), GetFlags(), and IsReading() / IsWriting() as constants, so that
// one transfer function reads and writes. Readers tell with DidReadLastProperty() whether the
// field just transferred was in the data, and with IsVersionSmallerOrEqual(n) and friends which
// version of the value the data holds.
#pragma once
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Serialize/TransferFlags.h"

#define TRANSFER(x) transfer.Transfer(x, #x)

class RuntimeBaseAllocator;

// The head of every binary kind: the flags, a pointer for the caller, the memory label of the
// object being transferred (the readers' callers set it; allocations a read makes for the object
// use it) and the animation allocator (null unless an asset sets it before transferring its
// animation records, which the readers then create from it).
class TransferBase
{
public:
    explicit TransferBase(uint32_t flags = kNoTransferFlags) : m_Flags(flags), m_UserData(nullptr), m_MemLabel(0), m_Allocator(nullptr) {}

    uint32_t GetFlags() const { return m_Flags; }
    void SetFlags(uint32_t flags) { m_Flags = flags; }
    void* GetUserData() const { return m_UserData; }
    void SetUserData(void* userData) { m_UserData = userData; }
    MemLabelId GetMemLabel() const { return MemLabelFromValue(uint32_t(m_MemLabel)); }
    // Keeps the low 12 bits, as an object's flags word holds them.
    void SetMemLabel(MemLabelId label) { m_MemLabel = int32_t(MemLabelValue(label) & 0xFFFu); }
    RuntimeBaseAllocator* GetAllocator() const { return m_Allocator; }
    void SetAllocator(RuntimeBaseAllocator* allocator) { m_Allocator = allocator; }

    // References travel as (file, path) identifiers rather than instance IDs.
    bool NeedsInstanceIDRemapping() const { return (m_Flags & kTransferPersistentReferences) != 0; }
    static constexpr bool IsRemapPPtrTransfer() { return false; }
    // Only the type-tree builder records meta flags on the node being described.
    void AddMetaFlag(uint32_t) {}
    // Only the tolerant reader reads data of the other byte order.
    bool IsSwappingBytes() const { return false; }
    // Data of the running version, every field present: no conversion branch runs. The tolerant
    // reader answers from the stored data; the type-tree builder records the declared version.
    void SetVersion(int) {}
    bool IsCurrentVersion() const { return true; }
    bool IsVersion(int) const { return false; }
    bool IsVersionSmallerOrEqual(int) const { return false; }
    bool DidReadLastProperty() const { return true; }
    // The kinds that lay records out as relocatable blobs (the blob writer and its size pass)
    // see counts and relative pointers as the fields they are; the others see arrays.
    static constexpr bool IsBlobTransfer() { return false; }

protected:
    uint32_t m_Flags;
    void* m_UserData;
    int32_t m_MemLabel;
    RuntimeBaseAllocator* m_Allocator;
};
