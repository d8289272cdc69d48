#include "Runtime/Utilities/FormatString.h"
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace
{
constexpr size_t kFormatStringBufferSize = 10240;
constexpr size_t kFormatStringSizedBufferSize = 10241;
constexpr size_t kMaxPositionalArguments = 10;

inline bool IsDecimalDigit(char ch) { return ch >= '0' && ch <= '9'; }

inline bool IsParseWhiteSpace(char ch)
{
    return ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r' || ch == ' ';
}

// The sign and the magnitude of a decimal number at the start of a view, after white space.
// The magnitude saturates at UINT64_MAX (overflow is then set).
struct ParsedDecimal
{
    bool negative = false;
    bool overflow = false;
    uint64_t magnitude = 0;
};

ParsedDecimal ParseDecimal(basic_string_ref text)
{
    ParsedDecimal result;
    const char* p = text.data();
    const char* end = p + text.size();
    if (p == nullptr)
        return result;
    while (p != end && IsParseWhiteSpace(*p))
        ++p;
    if (p != end && (*p == '+' || *p == '-'))
        result.negative = *p++ == '-';
    for (; p != end && IsDecimalDigit(*p); ++p)
    {
        const uint64_t digit = uint64_t(*p - '0');
        if (result.magnitude > (UINT64_MAX - digit) / 10)
        {
            result.overflow = true;
            result.magnitude = UINT64_MAX;
            continue;
        }
        result.magnitude = result.magnitude * 10 + digit;
    }
    return result;
}

// Two passes over one positional template: measuring (output null) and writing.
size_t ExpandPositional(const char* format, const char* const* arguments, const size_t* lengths, size_t count, char* output)
{
    size_t written = 0;
    auto emit = [&](const char* text, size_t length) {
        if (output != nullptr)
            memcpy(output + written, text, length);
        written += length;
    };

    const char* p = format;
    while (*p != '\0')
    {
        const char ch = *p;
        if (ch == '{')
        {
            if (p[1] == '{')
            {
                emit("{", 1);
                p += 2;
                continue;
            }
            const char* close = strchr(p + 1, '}');
            const char* after = close != nullptr ? close + 1 : p + strlen(p);
            if (IsDecimalDigit(p[1]))
            {
                // Only the first digit is the index: {12} stands for argument 1.
                const size_t index = size_t(p[1] - '0');
                if (index < count)
                    emit(arguments[index], lengths[index]);
                else
                {
                    const char* textEnd = close != nullptr ? close : after;
                    emit(p, size_t(textEnd - p));
                    emit("}", 1);
                }
            }
            p = after;
            continue;
        }
        if (ch == '}' && p[1] == '}')
        {
            emit("}", 1);
            p += 2;
            continue;
        }
        emit(p, 1);
        ++p;
    }
    return written;
}
} // namespace

basic_string VFormatString(const char* format, va_list args)
{
    char buffer[kFormatStringBufferSize];
    const int length = vsnprintf(buffer, sizeof(buffer), format, args);
    if (length <= 0)
        return basic_string(MemLabelIdentifier::String);
    const size_t kept = size_t(length) < sizeof(buffer) - 1 ? size_t(length) : sizeof(buffer) - 1;
    return basic_string(buffer, kept, MemLabelIdentifier::String);
}

basic_string FormatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    basic_string result = VFormatString(format, args);
    va_end(args);
    return result;
}

basic_string FormatStringSized(const char* format, ...)
{
    char buffer[kFormatStringSizedBufferSize];
    va_list args;
    va_start(args, format);
    const int length = vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (length <= 0)
        return basic_string(MemLabelIdentifier::String);
    const size_t kept = size_t(length) < sizeof(buffer) - 1 ? size_t(length) : sizeof(buffer) - 1;
    return basic_string(buffer, kept, MemLabelIdentifier::TempAlloc);
}

int VFormatToBuffer(char* buffer, size_t size, const char* format, va_list args)
{
    if (size == 0 || buffer == nullptr)
    {
        // Nothing can be written, not even a terminator; an expansion that has text was cut.
        const int length = vsnprintf(nullptr, 0, format, args);
        return length > 0 ? 0 : length;
    }
    const int result = vsnprintf(buffer, size, format, args);
    buffer[size - 1] = '\0';
    if (result >= 0 && size_t(result) >= size)
        return int(size > size_t(INT32_MAX) ? INT32_MAX : size);
    return result;
}

int FormatToBuffer(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = VFormatToBuffer(buffer, size, format, args);
    va_end(args);
    return result;
}

namespace formatting_detail
{
basic_string FormatPositionalList(const char* format, const char* const* arguments, size_t count)
{
    if (format == nullptr)
        return basic_string(MemLabelIdentifier::String);
    size_t lengths[kMaxPositionalArguments];
    size_t used = 0;
    while (used < count && used < kMaxPositionalArguments && arguments[used] != nullptr)
    {
        lengths[used] = strlen(arguments[used]);
        ++used;
    }
    if (used == 0)
        return basic_string(format, MemLabelIdentifier::String);

    const size_t length = ExpandPositional(format, arguments, lengths, used, nullptr);
    basic_string result(MemLabelIdentifier::String);
    result.resize(length);
    if (result.size() != length)
        return basic_string(MemLabelIdentifier::String);
    ExpandPositional(format, arguments, lengths, used, result.begin());
    return result;
}
} // namespace formatting_detail

basic_string IntToString(int32_t value)
{
    char buffer[16];
    const int length = snprintf(buffer, sizeof(buffer), "%i", value);
    return basic_string(buffer, size_t(length), MemLabelIdentifier::String);
}

basic_string UnsignedIntToString(uint32_t value)
{
    char buffer[16];
    const int length = snprintf(buffer, sizeof(buffer), "%u", value);
    return basic_string(buffer, size_t(length), MemLabelIdentifier::String);
}

basic_string Int64ToString(int64_t value)
{
    char buffer[32];
    const int length = snprintf(buffer, sizeof(buffer), "%lli", static_cast<long long>(value));
    return basic_string(buffer, size_t(length), MemLabelIdentifier::String);
}

basic_string UInt64ToString(uint64_t value)
{
    char buffer[32];
    const int length = snprintf(buffer, sizeof(buffer), "%llu", static_cast<unsigned long long>(value));
    return basic_string(buffer, size_t(length), MemLabelIdentifier::String);
}

basic_string DoubleToString(double value)
{
    // "%f" of the largest double needs 316 characters.
    char buffer[512];
    const int length = snprintf(buffer, sizeof(buffer), "%f", value);
    if (length <= 0)
        return basic_string(MemLabelIdentifier::String);
    return basic_string(buffer, size_t(length) < sizeof(buffer) ? size_t(length) : sizeof(buffer) - 1, MemLabelIdentifier::String);
}

int32_t StringToInt(basic_string_ref text)
{
    const ParsedDecimal parsed = ParseDecimal(text);
    if (parsed.negative)
        return parsed.magnitude >= uint64_t(INT32_MAX) + 1 ? INT32_MIN : -int32_t(parsed.magnitude);
    return parsed.magnitude >= uint64_t(INT32_MAX) ? INT32_MAX : int32_t(parsed.magnitude);
}

int64_t StringToInt64(basic_string_ref text)
{
    const ParsedDecimal parsed = ParseDecimal(text);
    if (parsed.negative)
        return parsed.magnitude >= uint64_t(INT64_MAX) + 1 ? INT64_MIN : -int64_t(parsed.magnitude);
    return parsed.magnitude >= uint64_t(INT64_MAX) ? INT64_MAX : int64_t(parsed.magnitude);
}

uint64_t StringToUInt64(basic_string_ref text)
{
    const ParsedDecimal parsed = ParseDecimal(text);
    return parsed.negative ? 0 : parsed.magnitude;
}

float SimpleStringToFloat(const char* text, int* consumed)
{
    const char* p = text != nullptr ? text : "";
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    double value = 0.0;
    for (; IsDecimalDigit(*p); ++p)
        value = value * 10.0 + double(*p - '0');
    if (*p == '.')
    {
        ++p;
        double weight = 0.1;
        for (; IsDecimalDigit(*p); ++p)
        {
            value += double(*p - '0') * weight;
            weight *= 0.1;
        }
    }
    if (consumed != nullptr)
        *consumed = int(p - (text != nullptr ? text : p));
    const float result = float(value);
    return negative ? -result : result;
}

basic_string FormatBytes(int64_t bytes)
{
    if (bytes < 0)
        return basic_string("Unknown", MemLabelIdentifier::String);
    if (bytes <= 511)
        return FormatStringSized("%lld B", static_cast<long long>(bytes));
    if (bytes <= 524287)
        return FormatStringSized("%01.1f KB", double(bytes) / 1024.0);
    if (bytes <= 536870911)
        return FormatStringSized("%01.1f MB", double(bytes / 1024) / 1024.0);
    return FormatStringSized("%01.2f GB", double(bytes / 1048576) / 1024.0);
}

void HexStringToBytes(const char* text, size_t count, uint8_t* output)
{
    auto nibble = [](char ch) -> unsigned {
        const unsigned c = static_cast<unsigned char>(ch);
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'Z')
            return c - 'A' + 10;
        return c - 'a' + 10; // anything else counts as a lower-case letter
    };
    for (size_t i = 0; i < count; ++i)
        output[i] = uint8_t((nibble(text[2 * i]) << 4) + nibble(text[2 * i + 1]));
}

void BytesToHexString(const void* bytes, size_t count, char* output)
{
    static const char kDigits[] = "0123456789abcdef";
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < count; ++i)
    {
        output[2 * i] = kDigits[in[i] >> 4];
        output[2 * i + 1] = kDigits[in[i] & 0xF];
    }
}
