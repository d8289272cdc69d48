#include "Runtime/Utilities/BootConfig.h"
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/Word.h"

namespace BootConfig
{
constinit Data g_BootConfig;

namespace
{
// Files whose text and terminator fit are read on the stack.
constexpr size_t kMaxStackFileBytes = 1999;
// Room for any path the file system accepts (1040 bytes) and then some.
constexpr size_t kMaxPathBytes = 2048;

char* CopyText(const char* text, size_t length)
{
    char* copy = static_cast<char*>(malloc(length + 1));
    if (copy == nullptr)
        return nullptr;
    memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

void FreeValues(KeyNode* node)
{
    ValueNode* value = node->firstValue;
    while (value != nullptr)
    {
        ValueNode* next = value->next;
        free(value->text);
        free(value);
        value = next;
    }
    node->firstValue = nullptr;
    node->lastValue = nullptr;
}

bool KeyMatches(const char* stored, const char* key, size_t length)
{
    return StrNICmp(stored, key, length) == 0 && stored[length] == '\0';
}

inline bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }
// White space in the sense of the C library: spaces, tabs and line breaks.
inline bool IsWhiteSpace(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r'; }
// A line ends at the terminator or at white space other than a blank.
inline bool IsLineEnd(char ch) { return ch == '\0' || (IsWhiteSpace(ch) && !IsBlank(ch)); }

const char* TrimBlanksBefore(const char* begin, const char* end)
{
    while (end > begin && IsBlank(end[-1]))
        --end;
    return end;
}

bool MatchesWord(const char* value, const char* word)
{
    return StrICmp(value, word) == 0;
}
} // namespace

const KeyNode* Data::FindKey(const char* key) const
{
    const size_t length = strlen(key);
    for (const KeyNode* node = m_First; node != nullptr; node = node->next)
        if (KeyMatches(node->key, key, length))
            return node;
    return nullptr;
}

KeyNode* Data::FindOrAddKey(const char* key, size_t length)
{
    for (KeyNode* node = m_First; node != nullptr; node = node->next)
        if (KeyMatches(node->key, key, length))
            return node;
    KeyNode* node = static_cast<KeyNode*>(malloc(sizeof(KeyNode)));
    char* copy = CopyText(key, length);
    if (node == nullptr || copy == nullptr)
    {
        free(node);
        free(copy);
        return nullptr;
    }
    node->next = nullptr;
    node->firstValue = nullptr;
    node->lastValue = nullptr;
    node->key = copy;
    if (m_Last != nullptr)
        m_Last->next = node;
    else
        m_First = node;
    m_Last = node;
    return node;
}

void Data::Append(const char* key, size_t keyLength, const char* value, size_t valueLength)
{
    KeyNode* node = FindOrAddKey(key, keyLength);
    if (node == nullptr || value == nullptr)
        return;
    ValueNode* entry = static_cast<ValueNode*>(malloc(sizeof(ValueNode)));
    char* copy = CopyText(value, valueLength);
    if (entry == nullptr || copy == nullptr)
    {
        free(entry);
        free(copy);
        return;
    }
    entry->next = nullptr;
    entry->text = copy;
    if (node->lastValue != nullptr)
        node->lastValue->next = entry;
    else
        node->firstValue = entry;
    node->lastValue = entry;
}

void Data::Append(const char* key, const char* value)
{
    if (key == nullptr)
        return;
    Append(key, strlen(key), value, value != nullptr ? strlen(value) : 0);
}

void Data::Set(const char* key, const char* value)
{
    if (key == nullptr)
        return;
    KeyNode* node = FindOrAddKey(key, strlen(key));
    if (node == nullptr)
        return;
    FreeValues(node);
    if (value != nullptr)
        Append(key, value);
}

void Data::Clear()
{
    KeyNode* node = m_First;
    while (node != nullptr)
    {
        KeyNode* next = node->next;
        FreeValues(node);
        free(node->key);
        free(node);
        node = next;
    }
    m_First = nullptr;
    m_Last = nullptr;
}

void Data::ApplyCommandLine(const char* const* arguments, size_t count)
{
    const char* key = "";
    for (size_t i = 0; i < count; ++i)
    {
        const char* argument = arguments[i];
        if (argument == nullptr)
            continue;
        if (StartsKey(argument))
        {
            key = argument + 1;
            Set(key, nullptr);
        }
        else
            Append(key, argument);
    }
}

void Data::Parse(const char* const* arguments, size_t count, const char* text)
{
    Clear();
    const char* p = text != nullptr ? text : "";
    for (;;)
    {
        while (IsWhiteSpace(*p))
            ++p;
        if (*p == '\0')
            break;

        const char* keyBegin = p;
        while (*p != '=' && !IsLineEnd(*p))
            ++p;
        const char* keyEnd = TrimBlanksBefore(keyBegin, p);
        if (*p != '=')
        {
            if (keyEnd != keyBegin)
                Append(keyBegin, size_t(keyEnd - keyBegin), nullptr, 0);
            continue;
        }

        ++p;
        while (IsBlank(*p))
            ++p;
        const char* valueBegin = p;
        while (!IsLineEnd(*p))
            ++p;
        const char* valueEnd = TrimBlanksBefore(valueBegin, p);
        Append(keyBegin, size_t(keyEnd - keyBegin), valueBegin, size_t(valueEnd - valueBegin));
    }
    ApplyCommandLine(arguments, count);
}

bool Data::LoadFile(const char* const* arguments, size_t count, const char* path)
{
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
        return false;
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 || uint64_t(info.st_size) >= SIZE_MAX / 2)
    {
        fclose(file);
        return false;
    }
    const size_t size = size_t(info.st_size);

    char stackBuffer[kMaxStackFileBytes];
    char* buffer = stackBuffer;
    if (size + 1 > kMaxStackFileBytes)
    {
        buffer = static_cast<char*>(KESTU_MALLOC_NULL(MemLabelIdentifier::TempAlloc, size + 1));
        if (buffer == nullptr)
        {
            fclose(file);
            ErrorStringMsg("Could not allocate %zu bytes to read the boot config '%s'.", size + 1, path);
            return false;
        }
    }
    // The file may have changed since it was measured: the text is what was read.
    const size_t read = fread(buffer, 1, size, file);
    fclose(file);
    buffer[read] = '\0';
    Parse(arguments, count, buffer);
    if (buffer != stackBuffer)
        KESTU_FREE(MemLabelIdentifier::TempAlloc, buffer);
    return true;
}

bool LoadFromPath(const char* const* arguments, size_t count, const char* pathFormat, ...)
{
    char path[kMaxPathBytes];
    va_list args;
    va_start(args, pathFormat);
    const int length = VFormatToBuffer(path, sizeof(path), pathFormat, args);
    va_end(args);
    if (length < 0 || size_t(length) >= sizeof(path))
    {
        ErrorStringMsg("Boot config path is too long: '%s'.", path);
        return false;
    }
    g_BootConfig.Clear();
    return g_BootConfig.LoadFile(arguments, count, path);
}

void ClearAndApplyCommandLine(const char* const* arguments, size_t count)
{
    g_BootConfig.Clear();
    g_BootConfig.ApplyCommandLine(arguments, count);
}

bool HasKey(const Data& store, const char* key)
{
    return key != nullptr && store.FindKey(key) != nullptr;
}

const char* GetValue(const Data& store, const char* key, size_t index)
{
    const KeyNode* node = key != nullptr ? store.FindKey(key) : nullptr;
    if (node == nullptr)
        return nullptr;
    const ValueNode* value = node->firstValue;
    for (; value != nullptr && index != 0; --index)
        value = value->next;
    return value != nullptr ? value->text : nullptr;
}

bool ParseBool(const char* value, bool defaultValue)
{
    if (value == nullptr || value[0] == '\0')
        return true;
    if (MatchesWord(value, "true") || MatchesWord(value, "yes") || MatchesWord(value, "1") || MatchesWord(value, "on"))
        return true;
    if (MatchesWord(value, "false") || MatchesWord(value, "no") || MatchesWord(value, "0") || MatchesWord(value, "off"))
        return false;
    return defaultValue;
}

namespace
{
// "%d"/"%u"-style scan: leading white space, a sign, digits; false without digits or when the
// number leaves [minimum, maximum].
bool ScanInteger(const char* value, long long minimum, long long maximum, long long& out)
{
    if (value == nullptr)
        return false;
    const char* p = value;
    while (IsWhiteSpace(*p))
        ++p;
    const char* digits = (*p == '+' || *p == '-') ? p + 1 : p;
    if (!(*digits >= '0' && *digits <= '9'))
        return false;
    errno = 0;
    char* end = nullptr;
    const long long parsed = strtoll(p, &end, 10);
    if (errno == ERANGE || parsed < minimum || parsed > maximum)
        return false;
    out = parsed;
    return true;
}
} // namespace

uint32_t ParseUInt(const char* value, uint32_t defaultValue)
{
    long long parsed = 0;
    return ScanInteger(value, 0, UINT32_MAX, parsed) ? uint32_t(parsed) : defaultValue;
}

int32_t ParseInt(const char* value, int32_t defaultValue)
{
    long long parsed = 0;
    return ScanInteger(value, INT32_MIN, INT32_MAX, parsed) ? int32_t(parsed) : defaultValue;
}
} // namespace BootConfig
