// Building and taking apart paths. The separator is always '/'; nothing here looks at the
// file system. Results are labelled String unless said otherwise.
#pragma once
#include <cstddef>
#include "Runtime/Utilities/BasicString.h"

inline bool IsPathSeparator(char ch)
{
    return ch == '/';
}

// a and b joined with exactly one '/' between them; either alone when the other is empty.
basic_string AppendPathName(basic_string_ref a, basic_string_ref b);
// path + "." + extension; a copy of path (keeping its label) when the extension is empty.
basic_string AppendPathNameExtension(const basic_string& path, basic_string_ref extension);
// The path without its last component and the separators before it; "/" for a component
// directly under the root, empty for a single component.
basic_string DeleteLastPathNameComponent(basic_string_ref path);
// The text after the last '/', or the whole path when it has none.
basic_string GetLastPathNameComponent(basic_string_ref path);
// Where the file name of a path as a file handler receives it begins: after the last '/', else
// after the last '\', else the whole path; null for null.
const char* FindFileNameInPath(const char* path);
// The text after the first '/', or empty when there is none.
basic_string DeleteFirstPathNameComponent(basic_string_ref path);
// The text after the last '.' of the last component, or empty.
basic_string GetPathNameExtension(basic_string_ref path);
// The path without the extension of its last component.
basic_string DeletePathNameExtension(basic_string_ref path);
// Drops a single leading '/' (not "//", not the path "/"); otherwise a copy keeping the label.
basic_string StripLeadingSlash(const basic_string& path);

// Turns every '\' into '/' in place; the C-string form returns the address of the terminator.
char* ConvertToForwardSlashes(char* text);
void ConvertToForwardSlashes(basic_string& text);

// A position in path behind prefix (atStart: only when path begins with it; otherwise behind
// its first occurrence, or the start when it does not occur), then behind any '/'.
const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, bool atStart);
// newPrefix joined with what follows the first oldPrefix.size() characters of path; the caller
// has checked that path begins with oldPrefix.
basic_string ReplacePathPrefix(basic_string_ref path, basic_string_ref oldPrefix, basic_string_ref newPrefix);
