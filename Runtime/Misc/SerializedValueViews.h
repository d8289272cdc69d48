// Stored forms of values that have no transfer of their own: a view names the fields of the
// value it refers to, so a class transfers such a field as
//
//     SerializedHash128 fields{m_Hash};
//     transfer.Transfer(fields, "m_Hash");
//
// and a class record is transferred as its stored class ID with TransferStoredClass.
#pragma once
#include <cstdint>
#include "Runtime/Utilities/Hash128.h"

struct TypeRecord;

// "Hash128": sixteen UInt8 "bytes[0]" to "bytes[15]".
struct SerializedHash128
{
    Hash128& value;

    static const char* GetTypeString() { return "Hash128"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"bytes[0]", "bytes[1]", "bytes[2]", "bytes[3]", "bytes[4]", "bytes[5]",
            "bytes[6]", "bytes[7]", "bytes[8]", "bytes[9]", "bytes[10]", "bytes[11]", "bytes[12]", "bytes[13]",
            "bytes[14]", "bytes[15]"};
        for (int i = 0; i < 16; ++i)
            transfer.Transfer(value.hashData.u8[i], kNames[i]);
    }
};

// The value a "Type*" field leaves in its 8-byte slot: the tolerant reader converts other stored
// integer types straight into a class record (all 8 bytes), while a stored "Type*" fills only the
// class ID in the low 4 bytes, below a marker no record address has.
union StoredClassSlot
{
    int32_t classID;
    const TypeRecord* type;
    uint64_t bits;
};
constexpr uint64_t kStoredClassSlotMarker = 0xFFFFFFFF00000000ull;

// The record the slot holds after a read: the stored class ID's class (none for -1, a placeholder
// for an ID no registered class has), or the record a conversion stored.
const TypeRecord* ResolveStoredClassSlot(const StoredClassSlot& slot);

// A class field stored as "Type*": its class ID (4 bytes, -1 for none) in the data, its record in
// memory.
template<class TransferFunction>
void TransferStoredClass(TransferFunction& transfer, const TypeRecord*& type, const char* name);

int32_t GetStoredClassID(const TypeRecord* type);

template<class TransferFunction>
void TransferStoredClass(TransferFunction& transfer, const TypeRecord*& type, const char* name)
{
    StoredClassSlot slot;
    slot.bits = kStoredClassSlotMarker | uint32_t(GetStoredClassID(type));
    transfer.TransferWithTypeString(slot.classID, name, "Type*");
    if (transfer.IsReading() && transfer.DidReadLastProperty())
        type = ResolveStoredClassSlot(slot);
}
