#include "Runtime/Network/NetworkTransportHooks.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/InitCleanup.h"
#include "Runtime/Utilities/Random.h"

namespace
{
Rand* s_RandomState = nullptr;
// The transport manager: nothing in this engine makes one.
const void* s_TransportManager = nullptr;

void CreateRandomStateCallback(void*)
{
    CreateDwexRandomState();
}

void DestroyRandomStateCallback(void*)
{
    DestroyDwexRandomState();
}

void ShutdownCallback(void*)
{
    ShutdownDwexTransport();
}

InitCleanupCallback s_RandomStateNode(&CreateRandomStateCallback, &DestroyRandomStateCallback, -5000);
InitCleanupCallback s_ShutdownNode(nullptr, &ShutdownCallback);
}

void CreateDwexRandomState()
{
    if (s_RandomState != nullptr)
        return;
    s_RandomState = KESTU_NEW(Rand, MemLabelIdentifier::Dwex);
    InitializeGlobalRandomSeed(s_RandomState);
}

void DestroyDwexRandomState()
{
    KESTU_DELETE(s_RandomState, MemLabelIdentifier::Dwex);
    s_RandomState = nullptr;
}

Rand* GetDwexRandomState()
{
    return s_RandomState;
}

uint32_t DwexRandomNext()
{
    return s_RandomState != nullptr ? s_RandomState->Get() : 0;
}

bool HasDwexTransportManager()
{
    return s_TransportManager != nullptr;
}

void ShutdownDwexTransport()
{
    if (!HasDwexTransportManager())
        return;
}
