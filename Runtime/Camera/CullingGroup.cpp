#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Allocator/MemoryMacros.h"

CullingGroup* CreateCullingGroup()
{
    return KESTU_NEW(CullingGroup, MemLabelIdentifier::Culling);
}

void DestroyCullingGroup(CullingGroup* group)
{
    if (group != nullptr)
        KESTU_DELETE(group, MemLabelIdentifier::Culling);
}
