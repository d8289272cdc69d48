#include "Runtime/Utilities/PathNameUtility.h"
#include <cstring>

namespace
{
inline basic_string MakeString(const char* first, size_t length)
{
    return basic_string(first, length, MemLabelIdentifier::String);
}

// Last position before end holding ch, npos when there is none.
size_t FindLastBefore(basic_string_ref text, char ch, size_t end)
{
    while (end > 0)
    {
        if (text[--end] == ch)
            return end;
    }
    return basic_string::npos;
}
} // namespace

basic_string AppendPathName(basic_string_ref a, basic_string_ref b)
{
    basic_string result(MemLabelIdentifier::String);
    result.reserve(a.size() + b.size() + 1);
    if (a.empty() || b.empty())
    {
        const basic_string_ref only = a.empty() ? b : a;
        result.assign(only.data(), only.size());
        return result;
    }
    result.assign(a.data(), a.size());
    const bool bStartsWithSlash = IsPathSeparator(b[0]);
    if (IsPathSeparator(a[a.size() - 1]))
    {
        if (bStartsWithSlash)
            result.append(b.data() + 1, b.size() - 1);
        else
            result.append(b.data(), b.size());
    }
    else
    {
        if (!bStartsWithSlash)
            result.push_back('/');
        result.append(b.data(), b.size());
    }
    return result;
}

basic_string AppendPathNameExtension(const basic_string& path, basic_string_ref extension)
{
    if (extension.empty())
        return path;
    basic_string result(MemLabelIdentifier::String);
    result.reserve(path.size() + 1 + extension.size());
    result.assign(path.data(), path.size());
    result.push_back('.');
    result.append(extension.data(), extension.size());
    return result;
}

basic_string DeleteLastPathNameComponent(basic_string_ref path)
{
    size_t end = path.size();
    while (end > 0 && IsPathSeparator(path[end - 1]))
        --end;
    const size_t slash = FindLastBefore(path, '/', end);
    if (end == 0 || slash == basic_string::npos)
        return basic_string(MemLabelIdentifier::String);
    size_t cut = slash;
    while (cut > 0 && IsPathSeparator(path[cut - 1]))
        --cut;
    if (cut == 0)
        return MakeString("/", 1);
    return MakeString(path.data(), cut);
}

basic_string GetLastPathNameComponent(basic_string_ref path)
{
    const size_t slash = FindLastBefore(path, '/', path.size());
    if (slash == basic_string::npos)
        return MakeString(path.data(), path.size());
    return MakeString(path.data() + slash + 1, path.size() - slash - 1);
}

const char* FindFileNameInPath(const char* path)
{
    if (path == nullptr)
        return nullptr;
    if (const char* slash = std::strrchr(path, '/'))
        return slash + 1;
    if (const char* backslash = std::strrchr(path, '\\'))
        return backslash + 1;
    return path;
}

basic_string DeleteFirstPathNameComponent(basic_string_ref path)
{
    const size_t slash = path.find('/');
    if (slash == basic_string_ref::npos)
        return basic_string(MemLabelIdentifier::String);
    return MakeString(path.data() + slash + 1, path.size() - slash - 1);
}

basic_string GetPathNameExtension(basic_string_ref path)
{
    for (size_t i = path.size(); i > 0; --i)
    {
        const char ch = path[i - 1];
        if (ch == '/')
            break;
        if (ch == '.')
            return MakeString(path.data() + i, path.size() - i);
    }
    return basic_string(MemLabelIdentifier::String);
}

basic_string DeletePathNameExtension(basic_string_ref path)
{
    const size_t dot = FindLastBefore(path, '.', path.size());
    const size_t slash = FindLastBefore(path, '/', path.size());
    if (dot == basic_string::npos || (slash != basic_string::npos && slash > dot))
        return MakeString(path.data(), path.size());
    return MakeString(path.data(), dot);
}

basic_string StripLeadingSlash(const basic_string& path)
{
    if (path.size() >= 2 && path[0] == '/' && path[1] != '/')
        return MakeString(path.data() + 1, path.size() - 1);
    return path;
}

char* ConvertToForwardSlashes(char* text)
{
    for (; *text != 0; ++text)
    {
        if (*text == '\\')
            *text = '/';
    }
    return text;
}

void ConvertToForwardSlashes(basic_string& text)
{
    // Only a string that has a backslash is made writable (borrowed text stays borrowed).
    size_t pos = text.find('\\');
    if (pos == basic_string::npos)
        return;
    char* chars = text.begin();
    for (const size_t size = text.size(); pos < size; ++pos)
    {
        if (chars[pos] == '\\')
            chars[pos] = '/';
    }
}

const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, bool atStart)
{
    const char* position = path;
    if (atStart)
    {
        if (std::strncmp(path, prefix, prefixLength) != 0)
            return path;
        position = path + prefixLength;
    }
    else if (prefixLength != 0)
    {
        const void* hit = memmem(path, std::strlen(path), prefix, prefixLength);
        if (hit != nullptr)
            position = static_cast<const char*>(hit) + prefixLength;
    }
    while (IsPathSeparator(*position))
        ++position;
    return position;
}

basic_string ReplacePathPrefix(basic_string_ref path, basic_string_ref oldPrefix, basic_string_ref newPrefix)
{
    basic_string rest(path, MemLabelIdentifier::String);
    basic_string prefix(newPrefix, MemLabelIdentifier::String);
    ConvertToForwardSlashes(rest);
    ConvertToForwardSlashes(prefix);
    // Only the old prefix's length matters; it is converted like the others.
    rest.erase(0, oldPrefix.size());
    return AppendPathName(prefix, rest);
}
