#include "Kits/CoreFoundation/UUID.h"
#include <cstring>
#include <uuid/uuid.h>

namespace CoreFoundation
{
UUIDBytes UUIDCreate()
{
    uuid_t uuid;
    uuid_generate_random(uuid);
    UUIDBytes result;
    memcpy(result.bytes, uuid, sizeof(result.bytes));
    return result;
}
}
