// Composite formatting: fills a template such as "{0}.{1} {2}" from typed arguments.
// Placeholders are {index[,alignment][:format]}; the index is a number or the name of a named
// argument; "{{" and "}}" are literal braces. An unknown index is copied as written.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include "Runtime/Utilities/BasicString.h"

// Appends one argument's text to output, following the placeholder's format part.
typedef void (*FormatArgumentFormatter)(basic_string& output, basic_string_ref format, const void* argument);

enum FormatArgumentType : uint32_t
{
    kFormatArgumentText = 1,   // const char*
    kFormatArgumentString = 2, // basic_string
    kFormatArgumentInt32 = 3,  // int32_t
};

struct FormatArgumentInfo
{
    FormatArgumentFormatter formatter;
    FormatArgumentType type;
};

// The argument list: a descriptor (count, named-argument bits, one formatter per argument)
// and one pointer per argument. Bit i of namedMask set: values[i] points to a NamedFormatArgument.
struct FormatArgumentList
{
    int32_t count;
    uint32_t namedMask;
    const FormatArgumentInfo* infos;
    const void* const* values;
};

struct NamedFormatArgument
{
    const char* name;
    const void* value;
};

// The formatters of the argument types.
void FormatArgumentAsText(basic_string& output, basic_string_ref format, const void* argument);
void FormatArgumentAsString(basic_string& output, basic_string_ref format, const void* argument);
// D/d (zero-padded decimal), E/e (scientific), F/f (fixed), X/x (hex in whole bytes), anything
// else general: scientific above 10^precision, otherwise decimal.
void FormatArgumentAsInt32(basic_string& output, basic_string_ref format, const void* argument);

// Label TempAlloc.
basic_string FormatStringTemplate(basic_string_ref format, const FormatArgumentList& arguments);

// A named argument: FormatStringTemplate("{group}", NamedArg("group", "Job")).
template<typename T>
struct NamedFormatValue
{
    const char* name;
    const T& value;
};
template<typename T>
NamedFormatValue<T> NamedArg(const char* name, const T& value) { return NamedFormatValue<T>{name, value}; }

namespace formatting_detail
{
// Holds one argument in the form its formatter reads, for the length of the call.
template<typename T>
struct Holder;

template<>
struct Holder<const char*>
{
    static constexpr FormatArgumentInfo kInfo = {&FormatArgumentAsText, kFormatArgumentText};
    static constexpr bool kNamed = false;
    explicit Holder(const char* text) : value(text) {}
    const void* Pointer() const { return &value; }
    const char* value;
};
template<>
struct Holder<char*> : Holder<const char*>
{
    using Holder<const char*>::Holder;
};
template<size_t N>
struct Holder<char[N]> : Holder<const char*>
{
    explicit Holder(const char* text) : Holder<const char*>(text) {}
};
template<>
struct Holder<basic_string>
{
    static constexpr FormatArgumentInfo kInfo = {&FormatArgumentAsString, kFormatArgumentString};
    static constexpr bool kNamed = false;
    explicit Holder(const basic_string& text) : value(text) {}
    const void* Pointer() const { return &value; }
    const basic_string& value;
};
template<>
struct Holder<int32_t>
{
    static constexpr FormatArgumentInfo kInfo = {&FormatArgumentAsInt32, kFormatArgumentInt32};
    static constexpr bool kNamed = false;
    explicit Holder(int32_t number) : value(number) {}
    const void* Pointer() const { return &value; }
    int32_t value;
};
template<typename T>
struct Holder<NamedFormatValue<T> >
{
    static constexpr FormatArgumentInfo kInfo = Holder<std::remove_cv_t<T> >::kInfo;
    static constexpr bool kNamed = true;
    explicit Holder(const NamedFormatValue<T>& named) : inner(named.value), record{named.name, nullptr} {}
    const void* Pointer() const
    {
        record.value = inner.Pointer();
        return &record;
    }
    Holder<std::remove_cv_t<T> > inner;
    mutable NamedFormatArgument record;
};

template<typename... Holders>
basic_string FormatWithHolders(basic_string_ref format, const Holders&... holders)
{
    static constexpr FormatArgumentInfo kInfos[sizeof...(Holders) + 1] = {Holders::kInfo..., {nullptr, FormatArgumentType(0)}};
    static_assert(sizeof...(Holders) <= 32, "at most 32 arguments");
    uint32_t namedMask = 0;
    uint32_t bit = 1;
    ((namedMask |= Holders::kNamed ? bit : 0u, bit <<= 1), ...);
    const void* values[sizeof...(Holders) + 1] = {holders.Pointer()..., nullptr};
    const FormatArgumentList list = {int32_t(sizeof...(Holders)), namedMask, kInfos, values};
    return FormatStringTemplate(format, list);
}
} // namespace formatting_detail

// Arguments: C strings, basic_string, int32_t, or NamedArg of one of them.
template<typename... Arguments>
basic_string FormatStringTemplate(basic_string_ref format, const Arguments&... arguments)
{
    return formatting_detail::FormatWithHolders(format, formatting_detail::Holder<std::remove_cv_t<Arguments> >(arguments)...);
}
