// What a GI probe set's data files load into: the kit's probe-set record and the probe positions.
// A record is a value owned by whoever holds it (a loader, then the GI data registry) and freed
// with Destroy.
#pragma once
#include <cstdint>
#include <kits/enlighten/data.h>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/Hash128.h"

// One position (x, y, z, w) per probe, label DynamicArray; the object itself comes from the kit's
// allocator under "ProbeSetPositions".
class ProbeSetPositions
{
public:
    static ProbeSetPositions* Create();
    // Frees the array and the object (null is ignored).
    static void Destroy(ProbeSetPositions* positions);

    dynamic_array<Vector4f> positions{MemLabelIdentifier::DynamicArray};

private:
    ProbeSetPositions() = default;
    ~ProbeSetPositions() = default;
};
static_assert(sizeof(Vector4f) == 16, "a probe position is 16 bytes");

struct ProbeSetData
{
    Enlighten::RadProbeSetCore* probeSet = nullptr;
    ProbeSetPositions* positions = nullptr;
    Hash128 probeSetGuid;

    // Frees the record's probe set and positions and zeroes its pointers (the GUID stays).
    void Destroy();
};
