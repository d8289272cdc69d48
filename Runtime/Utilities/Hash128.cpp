#include "Runtime/Utilities/Hash128.h"
#include <cstdio>

basic_string Hash128ToString(const Hash128& hash)
{
    char text[33];
    for (int i = 0; i < 16; ++i)
        snprintf(text + i * 2, 3, "%02hhx", hash.hashData.u8[i]);
    return basic_string(text, 32, MemLabelIdentifier::String);
}
