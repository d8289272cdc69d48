#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include <new>

namespace
{
constexpr const char* kProbeSetPositionsName = "ProbeSetPositions";
}

ProbeSetPositions* ProbeSetPositions::Create()
{
    void* memory = Geo::Allocate(sizeof(ProbeSetPositions), alignof(ProbeSetPositions), kProbeSetPositionsName);
    return memory != nullptr ? new (memory) ProbeSetPositions() : nullptr;
}

void ProbeSetPositions::Destroy(ProbeSetPositions* positions)
{
    if (positions == nullptr)
        return;
    positions->~ProbeSetPositions();
    Geo::Free(positions, kProbeSetPositionsName);
}

void ProbeSetData::Destroy()
{
    Enlighten::DeleteRecord(probeSet);
    probeSet = nullptr;
    ProbeSetPositions::Destroy(positions);
    positions = nullptr;
}
