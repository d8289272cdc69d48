#include "Runtime/Utilities/Word.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Containers/DynamicArray.h"

namespace
{
inline int FoldAscii(unsigned char ch)
{
    return (ch >= 'A' && ch <= 'Z') ? ch + ('a' - 'A') : ch;
}

inline bool IsAsciiLetter(char ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}

bool EqualFolded(const char* a, const char* b, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        if (FoldAscii(static_cast<unsigned char>(a[i])) != FoldAscii(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

template<bool kFold>
int CompareBounded(const char* a, const char* b, size_t count)
{
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    for (size_t i = 0; i < count; ++i)
    {
        const int cx = kFold ? FoldAscii(x[i]) : x[i];
        const int cy = kFold ? FoldAscii(y[i]) : y[i];
        if (cx != cy)
            return cx - cy;
        if (x[i] == 0)
            return 0;
    }
    return 0;
}

template<typename TPart>
TPart MakePart(const char* first, size_t length);

template<>
basic_string MakePart<basic_string>(const char* first, size_t length)
{
    return basic_string(first, length, MemLabelIdentifier::String);
}

template<>
basic_string_ref MakePart<basic_string_ref>(const char* first, size_t length)
{
    return basic_string_ref(first, length);
}

template<typename TPart>
void SplitInto(basic_string_ref text, char separator, dynamic_array<TPart>& parts, int maximumParts)
{
    const size_t size = text.size();
    if (maximumParts == 1)
    {
        if (size != 0)
            parts.push_back(MakePart<TPart>(text.data(), size));
        return;
    }
    size_t pos = 0;
    size_t hit;
    while ((hit = text.find(separator, pos)) != basic_string_ref::npos)
    {
        if (hit > pos)
        {
            parts.push_back(MakePart<TPart>(text.data() + pos, hit - pos));
            if (maximumParts == 2)
            {
                pos = hit + 1;
                break;
            }
            if (maximumParts > 0)
                --maximumParts;
        }
        pos = hit + 1;
    }
    if (pos < size)
        parts.push_back(MakePart<TPart>(text.data() + pos, size - pos));
}
} // namespace

bool BeginsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool BeginsWithCaseInsensitive(const char* text, const char* prefix)
{
    return CompareBounded<true>(prefix, text, std::strlen(prefix)) == 0;
}

bool EndsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength)
{
    return textLength >= suffixLength && std::memcmp(text + textLength - suffixLength, suffix, suffixLength) == 0;
}

bool EndsWithCaseInsensitive(const char* text, size_t textLength, const char* suffix, size_t suffixLength)
{
    return textLength >= suffixLength && EqualFolded(text + textLength - suffixLength, suffix, suffixLength);
}

int StrCmp(const char* a, const char* b)
{
    return CompareBounded<false>(a, b, static_cast<size_t>(-1));
}

int StrICmp(const char* a, const char* b)
{
    return CompareBounded<true>(a, b, static_cast<size_t>(-1));
}

int StrNCmp(const char* a, const char* b, size_t count)
{
    return CompareBounded<false>(a, b, count);
}

int StrNICmp(const char* a, const char* b, size_t count)
{
    return CompareBounded<true>(a, b, count);
}

const char* FindSubstringBounded(const char* text, const char* pattern, size_t bound)
{
    const size_t patternLength = std::strlen(pattern);
    if (patternLength == 0)
        return text;
    if (patternLength > bound)
        return nullptr;
    for (size_t i = 0; i + patternLength <= bound && text[i] != 0; ++i)
    {
        // strncmp stops at text's terminator, which the pattern cannot match.
        if (text[i] == pattern[0] && std::strncmp(text + i, pattern, patternLength) == 0)
            return text + i;
    }
    return nullptr;
}

void StrNCpySafe(char* destination, const char* source, size_t destinationSize, size_t count)
{
    if (destinationSize == 0)
        return;
    const size_t n = count < destinationSize ? count : destinationSize - 1;
    std::memcpy(destination, source, n);
    destination[n] = 0;
}

bool IsAsciiUTF16(const uint16_t* units, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        if (units[i] >= 128)
            return false;
    }
    return true;
}

size_t ConvertUTF8toUTF16(const char* utf8, size_t length, uint16_t* output)
{
    const unsigned char* in = reinterpret_cast<const unsigned char*>(utf8);
    size_t written = 0;
    size_t i = 0;
    while (i < length)
    {
        const unsigned char lead = in[i];
        if (lead < 0x80)
        {
            output[written++] = lead;
            ++i;
            continue;
        }
        size_t extra;
        uint32_t code;
        uint32_t minimum;
        if (lead >= 0xC2 && lead <= 0xDF) { extra = 1; code = lead & 0x1F; minimum = 0x80; }
        else if (lead >= 0xE0 && lead <= 0xEF) { extra = 2; code = lead & 0x0F; minimum = 0x800; }
        else if (lead >= 0xF0 && lead <= 0xF4) { extra = 3; code = lead & 0x07; minimum = 0x10000; }
        else { output[written++] = 0xFFFD; ++i; continue; }

        bool valid = extra <= length - i - 1;
        for (size_t k = 1; valid && k <= extra; ++k)
        {
            const unsigned char next = in[i + k];
            if ((next & 0xC0) != 0x80)
                valid = false;
            else
                code = (code << 6) | (next & 0x3F);
        }
        if (!valid || code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        {
            output[written++] = 0xFFFD;
            ++i;
            continue;
        }
        // Two units only for four bytes: output never needs more units than there are bytes.
        if (code >= 0x10000)
        {
            code -= 0x10000;
            output[written++] = static_cast<uint16_t>(0xD800 | (code >> 10));
            output[written++] = static_cast<uint16_t>(0xDC00 | (code & 0x3FF));
        }
        else
            output[written++] = static_cast<uint16_t>(code);
        i += extra + 1;
    }
    return written;
}

basic_string Trim(const basic_string& text, const basic_string& set)
{
    const size_t first = text.find_first_not_of(set.c_str());
    const size_t last = text.find_last_not_of(set.c_str());
    if (first == basic_string::npos || last == basic_string::npos)
        return basic_string(MemLabelIdentifier::String);
    return basic_string(text.data() + first, last - first + 1, MemLabelIdentifier::String);
}

void Split(basic_string_ref text, char separator, dynamic_array<basic_string, 0>& parts, int maximumParts)
{
    SplitInto(text, separator, parts, maximumParts);
}

void Split(basic_string_ref text, char separator, dynamic_array<basic_string_ref, 0>& parts, int maximumParts)
{
    SplitInto(text, separator, parts, maximumParts);
}

void ReplaceString(basic_string& text, basic_string_ref search, basic_string_ref replacement, size_t start)
{
    const size_t searchLength = search.size();
    if (searchLength == 0)
        return;
    if (searchLength == replacement.size())
    {
        // Overwrite in place; the next search starts behind the overwritten text.
        size_t pos = text.find(search.data(), start, searchLength);
        while (pos != basic_string::npos)
        {
            std::memcpy(text.begin() + pos, replacement.data(), searchLength);
            pos = text.find(search.data(), pos + searchLength, searchLength);
        }
        return;
    }
    const size_t size = text.size();
    if (start > size)
        return;
    basic_string result(text.get_memory_label());
    result.reserve(size);
    result.append(text.data(), start);
    size_t from = start;
    size_t pos;
    while ((pos = text.find(search.data(), from, searchLength)) != basic_string::npos)
    {
        result.append(text.data() + from, pos - from);
        result.append(replacement.data(), replacement.size());
        from = pos + searchLength;
    }
    result.append(text.data() + from, size - from);
    text.assign(result.data(), result.size());
}

UTFConversionResult ConvertUTF16ToUTF8Step(const uint16_t*& source, const uint16_t* sourceEnd, uint8_t*& target, const uint8_t* targetEnd, bool strict)
{
    static const uint8_t kFirstByteMark[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};
    while (source < sourceEnd)
    {
        const uint16_t* start = source;
        uint32_t ch = *source++;
        if (ch >= 0xD800 && ch <= 0xDBFF)
        {
            if (source < sourceEnd)
            {
                const uint32_t low = *source;
                if (low >= 0xDC00 && low <= 0xDFFF)
                {
                    ch = ((ch - 0xD800) << 10) + (low - 0xDC00) + 0x10000;
                    ++source;
                }
                else if (strict)
                {
                    source = start;
                    return kUTFSourceIllegal;
                }
            }
        }
        else if (strict && ch >= 0xDC00 && ch <= 0xDFFF)
        {
            source = start;
            return kUTFSourceIllegal;
        }

        const int bytes = ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4;
        if (targetEnd - target < bytes)
        {
            source = start;
            return kUTFTargetExhausted;
        }
        target += bytes;
        uint8_t* out = target;
        switch (bytes)
        {
            case 4: *--out = uint8_t((ch | 0x80) & 0xBF); ch >>= 6; [[fallthrough]];
            case 3: *--out = uint8_t((ch | 0x80) & 0xBF); ch >>= 6; [[fallthrough]];
            case 2: *--out = uint8_t((ch | 0x80) & 0xBF); ch >>= 6; [[fallthrough]];
            case 1: *--out = uint8_t(ch | kFirstByteMark[bytes]);
        }
    }
    return kUTFConversionOK;
}

namespace
{
// Trailing bytes by lead byte, and what the accumulated bytes of a sequence of each length
// carry of marker bits.
inline int TrailingBytesOfLead(uint8_t lead)
{
    return lead < 0xC0 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF8 ? 3 : lead < 0xFC ? 4 : 5;
}
constexpr uint32_t kUTF8Offsets[6] = {0x00000000u, 0x00003080u, 0x000E2080u, 0x03C82080u, 0xFA082080u, 0x82082080u};

// Strict mode refuses encoded surrogates (ED A0..BF) here already; lenient mode lets them
// through to be replaced.
bool IsLegalUTF8Sequence(const uint8_t* sequence, int length, bool strict)
{
    const uint8_t lead = sequence[0];
    if (length == 1)
        return lead < 0x80;
    if (length > 4 || lead < 0xC2 || lead > 0xF4)
        return false;
    for (int k = 1; k < length; ++k)
    {
        if (sequence[k] < 0x80 || sequence[k] > 0xBF)
            return false;
    }
    const uint8_t second = sequence[1];
    switch (lead)
    {
        case 0xE0: return second >= 0xA0;
        case 0xED: return !strict || second <= 0x9F;
        case 0xF0: return second >= 0x90;
        case 0xF4: return second <= 0x8F;
        default: return true;
    }
}
} // namespace

UTFConversionResult ConvertUTF8ToUTF16Step(const uint8_t*& source, const uint8_t* sourceEnd, uint16_t*& target, const uint16_t* targetEnd, bool strict)
{
    while (source < sourceEnd)
    {
        // Runs of ASCII go straight through.
        if (*source < 0x80)
        {
            const size_t run = size_t(std::min(sourceEnd - source, targetEnd - target));
            size_t i = 0;
            while (i < run && source[i] < 0x80)
            {
                target[i] = source[i];
                ++i;
            }
            source += i;
            target += i;
            if (i == run)
            {
                if (source < sourceEnd && *source < 0x80)
                    return kUTFTargetExhausted;
                continue;
            }
        }
        const int extra = TrailingBytesOfLead(*source);
        if (sourceEnd - source <= extra)
            return kUTFSourceExhausted;
        if (!IsLegalUTF8Sequence(source, extra + 1, strict))
            return kUTFSourceIllegal;
        if (target >= targetEnd)
            return kUTFTargetExhausted;
        uint32_t ch = 0;
        for (int k = 0; k <= extra; ++k)
            ch = (ch << 6) + source[k];
        ch -= kUTF8Offsets[extra];
        uint16_t unit;
        if (ch > 0xFFFF)
        {
            if (strict && ch > 0x10FFFF)
                return kUTFSourceIllegal;
            unit = 0xFFFD;
        }
        else if (ch >= 0xD800 && ch <= 0xDFFF)
        {
            if (strict)
                return kUTFSourceIllegal;
            unit = 0xFFFD;
        }
        else
            unit = uint16_t(ch);
        *target++ = unit;
        source += extra + 1;
    }
    return kUTFConversionOK;
}

bool ConvertUTF8ToUTF16(const char* text, size_t length, uint16_t* output, size_t outputCapacity, size_t& outputCount)
{
    const uint8_t* source = reinterpret_cast<const uint8_t*>(text);
    uint16_t* target = output;
    // One unit per byte always suffices: a shorter output stops the conversion where it is full.
    if (ConvertUTF8ToUTF16Step(source, source + length, target, output + outputCapacity, false) == kUTFSourceIllegal)
    {
        outputCount = 0;
        return false;
    }
    outputCount = size_t(target - output);
    return true;
}

bool ConvertUTF16ToUTF8(const uint16_t* units, size_t count, char* output, size_t& outputCount)
{
    const uint16_t* source = units;
    uint8_t* target = reinterpret_cast<uint8_t*>(output);
    const UTFConversionResult result = ConvertUTF16ToUTF8Step(source, units + count, target, target + 4 * count, false);
    if (result == kUTFSourceIllegal)
    {
        outputCount = 0;
        return false;
    }
    outputCount = size_t(target - reinterpret_cast<uint8_t*>(output));
    return true;
}

bool HasURLScheme(basic_string_ref text)
{
    size_t letters = 0;
    while (letters < text.size() && IsAsciiLetter(text[letters]))
        ++letters;
    return letters > 0 && text.size() - letters >= 3 && std::memcmp(text.data() + letters, "://", 3) == 0;
}
