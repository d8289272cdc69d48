// Conversions of the tolerant reader: when a stored field's type name differs from the one the
// running class asks for, the function registered for (stored type name, requested type name)
// reads the stored value at the reader's current field and stores it converted into the field.
// Without one the field keeps its value.
//
// The table is filled during start-up on the main thread and only read afterwards (any thread).
#pragma once
#include <cstddef>

class TypeTreeBinaryReader;

// Reads the stored value at the position of the reader's current field (byte-swapped when the
// reader swaps) and stores it in destination; never moves the reader. Returns true.
typedef bool (*ConversionFunction)(void* destination, TypeTreeBinaryReader& reader);

// Enters or replaces an entry. The names must outlive the table (static text).
void RegisterConversion(const char* storedType, const char* requestedType, ConversionFunction function);
// Null when the pair has no entry.
ConversionFunction FindConversion(const char* storedType, const char* requestedType);
size_t GetConversionCount();
// Empties the table (engine shutdown); from then on RegisterDefaultConversions registers nothing.
void ClearConversions();

// The 79 built-in conversions: numeric widths and signedness, bool, float and double, and
// stored class IDs to "Type*" (a const TypeRecord*). Registered once per process: later calls,
// and calls after ClearConversions, do nothing.
void RegisterDefaultConversions();
