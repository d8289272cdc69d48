#include "Runtime/Utilities/FormatStringTemplate.h"
#include <cstring>

namespace
{
// Paddings and precisions beyond these are typing errors; they would only allocate.
constexpr int64_t kMaxFormatAlignment = 1000000;
constexpr int kMaxPrecision = 99;

inline bool IsAsciiDigit(char ch) { return ch >= '0' && ch <= '9'; }

// Optionally signed decimal after leading white space; saturating; 0 when there is none.
int64_t ParseAlignment(basic_string_ref text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' || text[i] == '\v' || text[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && IsAsciiDigit(text[i]); ++i)
        value = value >= kMaxFormatAlignment ? kMaxFormatAlignment : value * 10 + (text[i] - '0');
    if (value > kMaxFormatAlignment)
        value = kMaxFormatAlignment;
    return negative ? -value : value;
}

// Leading decimal digits of an index; saturates past the 32-bit range (then out of range).
int64_t ParseIndex(basic_string_ref text)
{
    int64_t value = 0;
    for (size_t i = 0; i < text.size() && IsAsciiDigit(text[i]); ++i)
    {
        value = value * 10 + (text[i] - '0');
        if (value > INT32_MAX)
            return INT64_MAX;
    }
    return value;
}

void AppendChars(basic_string& output, char ch, size_t count)
{
    const size_t at = output.size();
    output.resize(at + count, true);
    if (output.size() == at + count)
        memset(output.begin() + at, ch, count);
}

// Digits of a magnitude, most significant first; returns their count.
int DecimalDigits(uint32_t magnitude, char* digits)
{
    char reversed[16];
    int count = 0;
    do
    {
        reversed[count++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    for (int i = 0; i < count; ++i)
        digits[i] = reversed[count - 1 - i];
    return count;
}

// Scientific form: d[.ddd]E+xxx with precision digits after the point. The last kept digit is
// rounded by the first digit cut; a carry ripples up and may add one to the exponent.
void AppendScientific(basic_string& output, uint32_t magnitude, int precision, char letter, int exponentDigits)
{
    char digits[16];
    int count = DecimalDigits(magnitude, digits);
    int exponent = count - 1;
    if (count > precision + 1)
    {
        const bool roundUp = digits[precision + 1] >= '5';
        count = precision + 1;
        if (roundUp)
        {
            int i = count - 1;
            for (; i >= 0 && digits[i] == '9'; --i)
                digits[i] = '0';
            if (i >= 0)
                ++digits[i];
            else
            {
                // All nines: 9.99 becomes 1.00 with the next exponent.
                digits[0] = '1';
                ++exponent;
            }
        }
    }
    output.append(digits, 1);
    if (precision > 0)
    {
        output.append(".", 1);
        output.append(digits + 1, size_t(count - 1));
        AppendChars(output, '0', size_t(precision - (count - 1)));
    }
    output.append(&letter, 1);
    output.append("+", 1);
    char exponentText[16];
    const int exponentLength = DecimalDigits(uint32_t(exponent), exponentText);
    if (exponentLength < exponentDigits)
        AppendChars(output, '0', size_t(exponentDigits - exponentLength));
    output.append(exponentText, size_t(exponentLength));
}

void AppendDecimal(basic_string& output, uint32_t magnitude, int minimumDigits)
{
    char digits[16];
    const int count = DecimalDigits(magnitude, digits);
    if (count < minimumDigits)
        AppendChars(output, '0', size_t(minimumDigits - count));
    output.append(digits, size_t(count));
}

void AppendHex(basic_string& output, uint32_t magnitude, bool upper, int minimumDigits)
{
    const char* alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[8];
    int count = 0;
    // Whole bytes: two digits at a time.
    do
    {
        digits[count++] = alphabet[(magnitude >> 4) & 0xF];
        digits[count++] = alphabet[magnitude & 0xF];
        magnitude >>= 8;
    } while (magnitude != 0);
    // digits holds the bytes least significant first, each byte's digits in order.
    char ordered[8];
    for (int byte = 0; byte < count / 2; ++byte)
    {
        ordered[2 * byte] = digits[count - 2 - 2 * byte];
        ordered[2 * byte + 1] = digits[count - 1 - 2 * byte];
    }
    if (count < minimumDigits)
        AppendChars(output, '0', size_t(minimumDigits - count));
    output.append(ordered, size_t(count));
}
} // namespace

void FormatArgumentAsText(basic_string& output, basic_string_ref, const void* argument)
{
    const char* text = *static_cast<const char* const*>(argument);
    if (text != nullptr)
        output.append(text, strlen(text));
}

void FormatArgumentAsString(basic_string& output, basic_string_ref, const void* argument)
{
    const basic_string& text = *static_cast<const basic_string*>(argument);
    output.append(text.data(), text.size());
}

void FormatArgumentAsInt32(basic_string& output, basic_string_ref format, const void* argument)
{
    const int32_t value = *static_cast<const int32_t*>(argument);
    const uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    const char letter = format.empty() ? '\0' : format[0];

    int defaultPrecision;
    switch (letter)
    {
        case 'D': case 'd': case 'F': case 'f': case 'X': case 'x': defaultPrecision = 0; break;
        case 'E': case 'e': defaultPrecision = 6; break;
        default: defaultPrecision = 10; break;
    }
    int precision = defaultPrecision;
    if (format.size() > 1)
    {
        int parsed = 0;
        bool any = false;
        for (size_t i = 1; i < format.size() && IsAsciiDigit(format[i]); ++i)
        {
            parsed = parsed >= kMaxPrecision ? kMaxPrecision : parsed * 10 + (format[i] - '0');
            any = true;
        }
        if (any)
            precision = parsed > kMaxPrecision ? kMaxPrecision : parsed;
    }

    if (value < 0)
        output.append("-", 1);
    switch (letter)
    {
        case 'D': case 'd':
            AppendDecimal(output, magnitude, precision);
            return;
        case 'E': case 'e':
            AppendScientific(output, magnitude, precision, letter, 3);
            return;
        case 'F': case 'f':
            AppendDecimal(output, magnitude, 0);
            if (precision > 0)
            {
                output.append(".", 1);
                AppendChars(output, '0', size_t(precision));
            }
            return;
        case 'X': case 'x':
            AppendHex(output, magnitude, letter == 'X', precision);
            return;
        default:
        {
            // 10^precision for precisions of 10 and above exceeds every 32-bit magnitude.
            uint64_t threshold = 1;
            for (int i = 0; i < precision && threshold <= UINT32_MAX; ++i)
                threshold *= 10;
            if (uint64_t(magnitude) > threshold)
                AppendScientific(output, magnitude, precision, letter == 'G' ? 'E' : 'e', 2);
            else
                AppendDecimal(output, magnitude, 0);
            return;
        }
    }
}

basic_string FormatStringTemplate(basic_string_ref format, const FormatArgumentList& arguments)
{
    basic_string output(MemLabelIdentifier::TempAlloc);
    output.reserve(format.size());
    const char* p = format.data();
    const char* end = p + format.size();
    // A placeholder's text with doubled braces made single.
    basic_string placeholder(MemLabelIdentifier::TempAlloc);

    while (p < end)
    {
        const char ch = *p;
        if (ch == '}')
        {
            output.append(p, 1);
            p += (p + 1 < end && p[1] == '}') ? 2 : 1;
            continue;
        }
        if (ch != '{')
        {
            const char* run = p;
            while (p < end && *p != '{' && *p != '}')
                ++p;
            output.append(run, size_t(p - run));
            continue;
        }
        if (p + 1 < end && p[1] == '{')
        {
            output.append(p, 1);
            p += 2;
            continue;
        }

        // A placeholder: up to the next '}' that is not doubled.
        const char* open = p;
        const char* q = p + 1;
        placeholder.resize(0);
        const char* close = nullptr;
        while (q < end)
        {
            if (*q == '}')
            {
                if (q + 1 < end && q[1] == '}')
                {
                    placeholder.append(q, 1);
                    q += 2;
                    continue;
                }
                close = q;
                break;
            }
            if (*q == '{' && q + 1 < end && q[1] == '{')
            {
                placeholder.append(q, 1);
                q += 2;
                continue;
            }
            placeholder.append(q, 1);
            ++q;
        }
        if (close == nullptr)
        {
            output.append(open, size_t(end - open));
            break;
        }
        p = close + 1;

        const basic_string_ref text(placeholder.data(), placeholder.size());
        const size_t comma = text.find(',');
        const size_t colon = text.find(':');
        basic_string_ref indexPart, alignmentPart, formatPart;
        if (comma != basic_string_ref::npos && (colon == basic_string_ref::npos || comma < colon))
        {
            indexPart = basic_string_ref(text.data(), comma);
            const size_t alignmentEnd = colon != basic_string_ref::npos ? colon : text.size();
            alignmentPart = basic_string_ref(text.data() + comma + 1, alignmentEnd - comma - 1);
            if (colon != basic_string_ref::npos)
                formatPart = basic_string_ref(text.data() + colon + 1, text.size() - colon - 1);
        }
        else if (colon != basic_string_ref::npos)
        {
            indexPart = basic_string_ref(text.data(), colon);
            formatPart = basic_string_ref(text.data() + colon + 1, text.size() - colon - 1);
        }
        else
            indexPart = text;

        int64_t index = -1;
        if (!indexPart.empty() && IsAsciiDigit(indexPart[0]))
            index = ParseIndex(indexPart);
        else
        {
            for (int32_t i = 0; i < arguments.count && i < 32; ++i)
            {
                if ((arguments.namedMask & (1u << i)) == 0)
                    continue;
                const NamedFormatArgument* named = static_cast<const NamedFormatArgument*>(arguments.values[i]);
                if (named->name != nullptr && indexPart == basic_string_ref(named->name))
                {
                    index = i;
                    break;
                }
            }
        }
        if (index < 0 || index >= arguments.count)
        {
            output.append(open, size_t(p - open));
            continue;
        }

        const void* value = arguments.values[index];
        if (index < 32 && (arguments.namedMask & (1u << index)) != 0)
            value = static_cast<const NamedFormatArgument*>(value)->value;
        const size_t before = output.size();
        arguments.infos[index].formatter(output, formatPart, value);
        const int64_t alignment = ParseAlignment(alignmentPart);
        const size_t width = size_t(alignment < 0 ? -alignment : alignment);
        const size_t produced = output.size() - before;
        if (alignment != 0 && produced < width)
        {
            const size_t padding = width - produced;
            if (alignment > 0)
            {
                output.replace(before, 0, nullptr, padding);
                if (output.size() == before + produced + padding)
                    memset(output.begin() + before, ' ', padding);
            }
            else
                AppendChars(output, ' ', padding);
        }
    }
    return output;
}
