// Readable gtest output for engine strings and views.
#pragma once
#include <ostream>
#include "Runtime/Utilities/BasicString.h"

namespace core
{
inline void PrintTo(const basic_string<char>& text, std::ostream* os)
{
    *os << '"';
    os->write(text.data(), static_cast<std::streamsize>(text.size()));
    *os << '"';
}

inline void PrintTo(const basic_string_ref<char>& text, std::ostream* os)
{
    *os << '"';
    os->write(text.data(), static_cast<std::streamsize>(text.size()));
    *os << '"';
}
} // namespace core
