// Small text helpers over C strings, engine strings and views. Case-insensitive forms fold only
// the ASCII letters A-Z; every other byte compares as it is.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Utilities/BasicString.h"

template<typename T, size_t Alignment>
class dynamic_array;

bool BeginsWith(const char* text, const char* prefix);
bool BeginsWithCaseInsensitive(const char* text, const char* prefix);
bool EndsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength);
bool EndsWithCaseInsensitive(const char* text, size_t textLength, const char* suffix, size_t suffixLength);

// Difference of the first differing bytes (unsigned), 0 when equal.
int StrCmp(const char* a, const char* b);
int StrICmp(const char* a, const char* b);
// At most count bytes; stops at the first difference or at a's terminator.
int StrNCmp(const char* a, const char* b, size_t count);
int StrNICmp(const char* a, const char* b, size_t count);

// The first occurrence of pattern that ends within the first bound characters of text, or
// null; an empty pattern gives text.
const char* FindSubstringBounded(const char* text, const char* pattern, size_t bound);

// Copies min(count, destinationSize - 1) bytes of source and terminates them. source must
// hold that many bytes.
void StrNCpySafe(char* destination, const char* source, size_t destinationSize, size_t count);

bool IsAsciiUTF16(const uint16_t* units, size_t count);

// UTF-8 to UTF-16 code units. output must hold length units (never more are written); each
// byte of a malformed sequence becomes U+FFFD. Returns the number of units written.
size_t ConvertUTF8toUTF16(const char* utf8, size_t length, uint16_t* output);

// UTF-16 code units to UTF-8, leniently: unpaired surrogates are encoded as they are. output
// holds 4 bytes per unit; writing stops early, with success, when the next character would
// not fit. outputCount receives the bytes written (0 on failure). False only for illegal input.
bool ConvertUTF16ToUTF8(const uint16_t* units, size_t count, char* output, size_t& outputCount);

// UTF-8 to 16-bit units, one unit per character: characters above U+FFFF and (leniently)
// encoded surrogates become U+FFFD, no surrogate pairs are written. A sequence cut off by the
// end of the text ends the conversion with success; an illegal sequence (overlong forms, bad
// trailing bytes, five- and six-byte forms) gives false and outputCount 0. outputCapacity must
// be at least length (one unit per byte is always enough); a smaller one only shortens the
// result. Unlike ConvertUTF8toUTF16 above, which keeps every character for managed strings.
bool ConvertUTF8ToUTF16(const char* text, size_t length, uint16_t* output, size_t outputCapacity, size_t& outputCount);

// What a conversion step stopped at.
enum UTFConversionResult
{
    kUTFConversionOK = 0,
    kUTFSourceExhausted = 1, // the input ends inside a sequence
    kUTFTargetExhausted = 2, // the next character does not fit the output
    kUTFSourceIllegal = 3,
};

// The steps of the two conversions. On return the cursors point past what was converted (at
// the character that stopped it otherwise). Strict mode refuses surrogates (and UTF-8 values
// above U+10FFFF), lenient mode replaces (UTF-8) or encodes (UTF-16) them.
UTFConversionResult ConvertUTF8ToUTF16Step(const uint8_t*& source, const uint8_t* sourceEnd, uint16_t*& target, const uint16_t* targetEnd, bool strict);
UTFConversionResult ConvertUTF16ToUTF8Step(const uint16_t*& source, const uint16_t* sourceEnd, uint8_t*& target, const uint8_t* targetEnd, bool strict);

// The text without the characters of set at both ends; label String.
basic_string Trim(const basic_string& text, const basic_string& set);

// Appends the non-empty parts of text between separators. With maximumParts 1 the whole text
// is one part; when a part is taken while maximumParts is 2, the rest behind its separator
// becomes the last part. 0 or less: no limit.
void Split(basic_string_ref text, char separator, dynamic_array<basic_string, 0>& parts, int maximumParts = 0);
void Split(basic_string_ref text, char separator, dynamic_array<basic_string_ref, 0>& parts, int maximumParts = 0);

// Replaces, in place, every occurrence of search from start on; the string keeps its label.
void ReplaceString(basic_string& text, basic_string_ref search, basic_string_ref replacement, size_t start = 0);

// True when the text begins with one or more ASCII letters followed by "://".
bool HasURLScheme(basic_string_ref text);
