// Process-wide values of the visual-effect module, from start-up to process exit: the buffer
// descriptor classes with one global descriptor, the property names of the two effect events,
// the module's per-system tables, and its property identifiers that no name is given.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"

class VFXBufferDesc
{
public:
    explicit VFXBufferDesc(MemLabelId label) : m_Layout(label) {}
    virtual ~VFXBufferDesc() {}

    dynamic_array<uint32_t> m_Layout;
    uint64_t m_Capacity = 0;
};

class VFXCPUBufferDesc : public VFXBufferDesc
{
public:
    explicit VFXCPUBufferDesc(MemLabelId label) : VFXBufferDesc(label), m_Data(label) {}

    dynamic_array<uint8_t> m_Data;
};

struct VFXSystemTableRecord
{
    dynamic_array<uint32_t> first{MemLabelIdentifier::Default};
    dynamic_array<uint32_t> second{MemLabelIdentifier::Default};
    dynamic_array<uint32_t> third{MemLabelIdentifier::Default};
};

struct VFXSystemTables
{
    dynamic_array<uint32_t> first{MemLabelIdentifier::Default};
    dynamic_array<uint32_t> second{MemLabelIdentifier::Default};
    // Destroyed first, each record's lists last first.
    dynamic_array<VFXSystemTableRecord> records{MemLabelIdentifier::Default};
};

// The empty global descriptor, label Default.
VFXCPUBufferDesc& GetVFXGlobalBufferDesc();
VFXSystemTables& GetVFXSystemTables();

// "OnPlay" and "OnStop", interned at start-up.
const FastPropertyName& GetVFXPlayEventName();
const FastPropertyName& GetVFXStopEventName();

// The module's identifiers without a name: three of its effect unit and sixteen of its
// component unit, each -1.
constexpr int kVFXUnnamedPropertyCount = 3 + 16;
const FastPropertyName& GetVFXUnnamedProperty(int index);
