#include "Runtime/Utilities/GUID.h"
#include <cstring>
#include "Runtime/Utilities/SystemInfo.h"

void GUID::Generate()
{
    uint8_t bytes[16];
    systeminfo::CreateRandomUUID(bytes);
    memcpy(data, bytes, sizeof(data));
}

GUID NewGUID()
{
    GUID guid;
    guid.Generate();
    return guid;
}

basic_string GUIDToString(const GUID& guid)
{
    static const char kHexDigits[] = "0123456789abcdef";
    char text[32];
    for (int word = 0; word < 4; ++word)
    {
        uint32_t value = guid.data[word];
        for (int nibble = 0; nibble < 8; ++nibble)
        {
            text[word * 8 + nibble] = kHexDigits[value & 0xF];
            value >>= 4;
        }
    }
    return basic_string(text, 32, MemLabelIdentifier::String);
}
