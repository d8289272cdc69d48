#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/FormatString.h"

basic_string Hash128ToString(const Hash128& hash)
{
    char text[32];
    BytesToHexString(hash.hashData.u8, 16, text);
    return basic_string(text, 32, MemLabelIdentifier::String);
}
