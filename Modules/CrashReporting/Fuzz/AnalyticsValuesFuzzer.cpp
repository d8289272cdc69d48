// Arbitrary bytes as an analytics "values" file: the reader answers an id or nothing, never reads
// past the bytes, and an id it answers lies between the marker and a double quote of the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include "Modules/CrashReporting/AnalyticsSessionService.h"
#include "Runtime/Testing/FuzzTarget.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeFuzzTarget();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    const basic_string id = ParseCloudAnalyticsUserId(text, size);
    if (id.empty())
        return 0;
    const std::string whole(text, size);
    const std::string expected = std::string("\"userid\":\"") + std::string(id.c_str(), id.size()) + "\"";
    if (id.size() >= size || whole.find(expected) == std::string::npos || memchr(id.c_str(), '"', id.size()) != nullptr)
        abort();
    return 0;
}
