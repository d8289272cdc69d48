// Fuzz target of ExtractIfdefSection: the input is a sub-program's source text, cut the way the
// OpenGL ES back end cuts it (five stages in a row, each taking the previous rest). Any crash,
// sanitizer report or timeout is a fault, and so is output longer than its input.
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include "Runtime/GfxDevice/ShaderSourceHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    basic_string source(reinterpret_cast<const char*>(data), size);
    for (const char* stage : {"VERTEX", "FRAGMENT", "GEOMETRY", "HULL", "DOMAIN"})
    {
        basic_string rest;
        const basic_string result = ExtractIfdefSection(stage, source, &rest);
        if (result.size() + rest.size() > source.size())
            abort();
        source = rest;
    }
    return 0;
}
