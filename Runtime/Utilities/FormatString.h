// Values to text and text to values: printf-style formatting into strings, positional
// templates, decimal conversions, byte sizes for memory reports and hex dumps.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include "Runtime/Utilities/BasicString.h"

// printf-style formatting on a stack buffer; texts longer than the buffer are cut.
// At most 10239 characters, label String.
basic_string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
basic_string VFormatString(const char* format, va_list args);
// At most 10240 characters, label TempAlloc; an empty expansion gives an empty String-labelled string.
basic_string FormatStringSized(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Formats into the caller's buffer, always terminated at size - 1. Returns size when the output
// was cut, else the formatter's own result (negative on a formatting error).
int FormatToBuffer(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
// The argument-list form. Its own name: as an overload, a literal 0 argument of the variadic
// form would convert to a null va_list and pick it.
int VFormatToBuffer(char* buffer, size_t size, const char* format, va_list args);

namespace formatting_detail
{
basic_string FormatPositionalList(const char* format, const char* const* arguments, size_t count);
}

// Fills {0} to {9} from up to 10 C-string arguments; the list also ends at the first null.
// "{{" and "}}" give single braces; {d} past the argument count is copied as written; other
// brace groups are dropped. With no arguments the template comes back unchanged. Label String.
template<typename... Arguments>
basic_string FormatPositional(const char* format, Arguments... arguments)
{
    static_assert((std::is_convertible_v<Arguments, const char*> && ...), "positional arguments are C strings");
    const char* const list[] = {static_cast<const char*>(arguments)..., nullptr};
    return formatting_detail::FormatPositionalList(format, list, sizeof...(Arguments));
}

// Decimal conversions ("%i", "%u", "%lli", "%llu", "%f"); label String.
basic_string IntToString(int32_t value);
basic_string UnsignedIntToString(uint32_t value);
basic_string Int64ToString(int64_t value);
basic_string UInt64ToString(uint64_t value);
basic_string DoubleToString(double value);

// Leading white space and one sign are accepted; reading stops at the first non-digit.
// Numbers outside the result's range saturate at its limits instead of wrapping.
int32_t StringToInt(basic_string_ref text);
int64_t StringToInt64(basic_string_ref text);
// A leading '-' gives 0.
uint64_t StringToUInt64(basic_string_ref text);
// Sign, digits and an optional fraction; no exponent. consumed (optional) receives the number
// of characters read.
float SimpleStringToFloat(const char* text, int* consumed = nullptr);

// "511 B", "0.5 KB", "1.5 MB", "0.50 GB"; "Unknown" for negative counts.
basic_string FormatBytes(int64_t bytes);

// Two characters per byte, high nibble first; the text must hold 2 * count characters and is
// not validated.
void HexStringToBytes(const char* text, size_t count, uint8_t* output);
// Two lower-case hex digits per byte into output (2 * count characters, no terminator).
void BytesToHexString(const void* bytes, size_t count, char* output);
