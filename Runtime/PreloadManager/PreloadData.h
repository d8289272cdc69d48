// The list of assets a scene or the global managers need, stored as local identifier 1 of a
// shared-assets file; loading it first lets the loader fetch every listed asset in one batch.
// It holds the asset list only and has no serialized form of its own.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Containers/DynamicArray.h"

class PreloadData : public NamedObject
{
    REGISTER_CLASS(PreloadData, NamedObject);

public:
    PreloadData(MemLabelId label, ObjectCreationMode mode);
    ~PreloadData() override;

    // The unused-asset walk does not follow a preload list.
    bool SkipsDependencyTracking() const override { return true; }

    // Instance IDs of the listed assets.
    const dynamic_array<int32_t>& GetAssets() const { return m_Assets; }
    dynamic_array<int32_t>& GetAssets() { return m_Assets; }

private:
    dynamic_array<int32_t> m_Assets;
};
