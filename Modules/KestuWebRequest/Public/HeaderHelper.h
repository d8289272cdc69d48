// Header lists of web requests and responses: name/value pairs whose names are unique without
// regard to ASCII case, and the validation rules of request headers.
#pragma once
#include <cstddef>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/BasicString.h"

struct HeaderPair
{
    basic_string name;
    basic_string value;
};

class HeaderHelper
{
public:
    HeaderHelper();

    // The value of the header of that name (ASCII case-insensitive), or null.
    const basic_string* Find(basic_string_ref name) const;
    // A name not present yet appends a pair; a present one gets the new value when replace is
    // set, else "," and the new value after the old one. Both texts are copied.
    void HeaderListSet(basic_string_ref name, basic_string_ref value, bool replace);
    void Clear() { m_Headers.clear(); }

    size_t size() const { return m_Headers.size(); }
    const HeaderPair& operator[](size_t index) const { return m_Headers[index]; }

private:
    dynamic_array<HeaderPair> m_Headers;
};

// A request header name is one or more bytes of 0x21-0x7E other than the separators
// ( ) < > @ , ; : \ " / [ ] ? = { }.
bool IsValidHeaderName(basic_string_ref name);
// One pass with quoted strings, backslash escapes of text bytes inside quotes, nested comments in
// parentheses (when allowed) and folded lines (CR LF then a blank); controls, 0x7F and bytes of
// 0x80 and above are refused. An empty value is valid.
bool IsValidHeaderValue(basic_string_ref value, bool allowComments);
