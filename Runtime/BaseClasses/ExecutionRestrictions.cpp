#include "Runtime/BaseClasses/ExecutionRestrictions.h"

namespace
{
uint32_t s_ExecutionRestrictions = kNoRestriction;
}

uint32_t GetExecutionRestrictions()
{
    return s_ExecutionRestrictions;
}

uint32_t SetExecutionRestrictions(uint32_t restrictions)
{
    const uint32_t previous = s_ExecutionRestrictions;
    s_ExecutionRestrictions = restrictions;
    return previous;
}
