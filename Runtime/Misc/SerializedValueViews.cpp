#include "Runtime/Misc/SerializedValueViews.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/SerializedFile.h"

int32_t GetStoredClassID(const TypeRecord* type)
{
    return type != nullptr ? type->classID : -1;
}

const TypeRecord* ResolveStoredClassSlot(const StoredClassSlot& slot)
{
    if ((slot.bits & kStoredClassSlotMarker) == kStoredClassSlotMarker)
        return FindTypeOrPlaceholder(int32_t(uint32_t(slot.bits)));
    return slot.type;
}
