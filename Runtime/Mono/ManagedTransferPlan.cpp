#include "Runtime/Mono/ManagedTransferPlan.h"
#include "Runtime/Allocator/MemoryMacros.h"

struct ScriptTransferPlans
{
    int32_t count = 0;
};

void DestroyScriptTransferPlans(ScriptTransferPlans* plans)
{
    if (plans != nullptr)
        KESTU_DELETE(plans, MemLabelIdentifier::Mono);
}
