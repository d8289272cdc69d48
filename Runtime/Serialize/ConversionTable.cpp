#include "Runtime/Serialize/ConversionTable.h"
#include <cstring>
#include <type_traits>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TypeTreeBinaryReader.h"
#include "Runtime/Utilities/InitCleanup.h"

namespace
{
struct ConversionEntry
{
    const char* storedType;
    const char* requestedType;
    ConversionFunction function;
};

// Sorted by (stored type, requested type), byte-wise.
dynamic_array<ConversionEntry>* s_Conversions = nullptr;
// Set before the first built-in registration and by the clear at shutdown.
bool s_DefaultConversionsDone = false;

int CompareKey(const ConversionEntry& entry, const char* storedType, const char* requestedType)
{
    const int byStored = std::strcmp(entry.storedType, storedType);
    return byStored != 0 ? byStored : std::strcmp(entry.requestedType, requestedType);
}

// The first entry whose key is not below the pair.
size_t LowerBound(const dynamic_array<ConversionEntry>& table, const char* storedType, const char* requestedType)
{
    size_t low = 0;
    size_t high = table.size();
    while (low < high)
    {
        const size_t middle = (low + high) / 2;
        if (CompareKey(table[middle], storedType, requestedType) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void StartConversions(void*)
{
    RegisterDefaultConversions();
}

void StopConversions(void*)
{
    ClearConversions();
}

// The persistent manager is made during start-up: the built-in conversions are there before any
// file is read, and gone at shutdown.
InitCleanupCallback s_ConversionsNode(&StartConversions, &StopConversions);
} // namespace

void RegisterConversion(const char* storedType, const char* requestedType, ConversionFunction function)
{
    if (storedType == nullptr || requestedType == nullptr)
        return;
    if (s_Conversions == nullptr)
        s_Conversions = KESTU_NEW(dynamic_array<ConversionEntry>, MemLabelIdentifier::Serialization, MemLabelIdentifier::Serialization);
    dynamic_array<ConversionEntry>& table = *s_Conversions;
    const size_t at = LowerBound(table, storedType, requestedType);
    if (at < table.size() && CompareKey(table[at], storedType, requestedType) == 0)
    {
        table[at].function = function;
        return;
    }
    const ConversionEntry entry = {storedType, requestedType, function};
    table.insert(table.begin() + at, &entry, &entry + 1);
}

ConversionFunction FindConversion(const char* storedType, const char* requestedType)
{
    if (s_Conversions == nullptr || storedType == nullptr || requestedType == nullptr)
        return nullptr;
    const dynamic_array<ConversionEntry>& table = *s_Conversions;
    const size_t at = LowerBound(table, storedType, requestedType);
    if (at < table.size() && CompareKey(table[at], storedType, requestedType) == 0)
        return table[at].function;
    return nullptr;
}

size_t GetConversionCount()
{
    return s_Conversions != nullptr ? s_Conversions->size() : 0;
}

void ClearConversions()
{
    KESTU_DELETE(s_Conversions, MemLabelIdentifier::Serialization);
    s_Conversions = nullptr;
    s_DefaultConversionsDone = true;
}

// ---------------------------------------------------------------------------------------------
// The built-in conversions

namespace
{
// The stored value at the reader's current field, in the machine's byte order.
template<class T>
T ReadStored(TypeTreeBinaryReader& reader)
{
    T value = T();
    reader.GetCachedReader().ReadAt(value, reader.GetCurrentPosition());
    if (reader.IsSwappingBytes())
        SwapEndianBytesInPlace(value);
    return value;
}

template<class T>
void Store(void* destination, T value)
{
    std::memcpy(destination, &value, sizeof(T));
}

// Signed stored types are sign-extended to 64 bits, unsigned ones and bool zero-extended; the
// requested type keeps the low bits of that, except bool, which tests all 64 for zero.
template<class Stored, class Requested>
bool ConvertInteger(void* destination, TypeTreeBinaryReader& reader)
{
    uint64_t value;
    if constexpr (std::is_same_v<Stored, bool>)
        value = ReadStored<uint8_t>(reader);
    else if constexpr (std::is_signed_v<Stored>)
        value = uint64_t(int64_t(ReadStored<Stored>(reader)));
    else
        value = uint64_t(ReadStored<Stored>(reader));
    if constexpr (std::is_same_v<Requested, bool>)
        Store<bool>(destination, value != 0);
    else
        Store<Requested>(destination, Requested(value));
    return true;
}

template<class Stored>
void RegisterIntegerConversionsFrom(const char* storedType)
{
    RegisterConversion(storedType, "UInt64", &ConvertInteger<Stored, uint64_t>);
    RegisterConversion(storedType, "SInt64", &ConvertInteger<Stored, int64_t>);
    RegisterConversion(storedType, "int", &ConvertInteger<Stored, int32_t>);
    RegisterConversion(storedType, "unsigned int", &ConvertInteger<Stored, uint32_t>);
    RegisterConversion(storedType, "UInt16", &ConvertInteger<Stored, uint16_t>);
    RegisterConversion(storedType, "SInt16", &ConvertInteger<Stored, int16_t>);
    RegisterConversion(storedType, "UInt8", &ConvertInteger<Stored, uint8_t>);
    RegisterConversion(storedType, "SInt8", &ConvertInteger<Stored, int8_t>);
    RegisterConversion(storedType, "bool", &ConvertInteger<Stored, bool>);
}

bool ConvertFloatToDouble(void* destination, TypeTreeBinaryReader& reader)
{
    Store<double>(destination, double(ReadStored<float>(reader)));
    return true;
}

bool ConvertDoubleToFloat(void* destination, TypeTreeBinaryReader& reader)
{
    Store<float>(destination, float(ReadStored<double>(reader)));
    return true;
}

bool ConvertIntToFloat(void* destination, TypeTreeBinaryReader& reader)
{
    Store<float>(destination, float(ReadStored<int32_t>(reader)));
    return true;
}

// A stored class ID of the stored width: all bits set is no class; an ID that is not registered
// gives its placeholder record.
template<class Stored>
bool ConvertClassID(void* destination, TypeTreeBinaryReader& reader)
{
    const Stored stored = ReadStored<Stored>(reader);
    const TypeRecord* type = nullptr;
    if (stored != Stored(~Stored(0)))
        type = FindTypeOrPlaceholder(int32_t(stored));
    Store<const TypeRecord*>(destination, type);
    return true;
}
} // namespace

void RegisterDefaultConversions()
{
    if (s_DefaultConversionsDone)
        return;
    s_DefaultConversionsDone = true;

    RegisterConversion("float", "double", &ConvertFloatToDouble);
    RegisterConversion("double", "float", &ConvertDoubleToFloat);
    RegisterConversion("int", "float", &ConvertIntToFloat);

    RegisterIntegerConversionsFrom<uint64_t>("UInt64");
    RegisterIntegerConversionsFrom<int32_t>("int");
    RegisterIntegerConversionsFrom<uint32_t>("unsigned int");
    RegisterIntegerConversionsFrom<uint16_t>("UInt16");
    RegisterIntegerConversionsFrom<int16_t>("SInt16");
    RegisterIntegerConversionsFrom<uint8_t>("UInt8");
    RegisterIntegerConversionsFrom<int8_t>("SInt8");
    RegisterIntegerConversionsFrom<bool>("bool");

    RegisterConversion("SInt16", "Type*", &ConvertClassID<int16_t>);
    RegisterConversion("UInt16", "Type*", &ConvertClassID<uint16_t>);
    RegisterConversion("int", "Type*", &ConvertClassID<int32_t>);
    RegisterConversion("unsigned int", "Type*", &ConvertClassID<uint32_t>);
}
