// Fuzz target of the uniform name helpers: the input is one uniform name as the linked program
// reports it (up to its first NUL). Any crash or sanitizer report is a fault, and so is a parsed
// struct or member name longer than the input.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include "Runtime/GfxDevice/ShaderSourceHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string name(reinterpret_cast<const char*>(data), size);
    bool endsInZero = false;
    IsArrayUniformName(name.c_str(), std::strlen(name.c_str()), int32_t(size), &endsInZero);
    basic_string structName;
    basic_string memberName;
    basic_string error;
    int32_t index = 0;
    if (ParseStructArrayParameterName(name.c_str(), &structName, &memberName, &index, &error) &&
        (structName.size() > size || memberName.size() > size || index < 0))
        abort();
    return 0;
}
