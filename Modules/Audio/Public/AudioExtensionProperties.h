// The extension properties an audio source or listener carries for the spatializer and
// ambisonic extensions scripts attach to it: (extension name, property name, value) records,
// names as property-name ids. Scripts read them by index when an extension is made ready and
// then clear that extension's records.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"

struct AudioExtensionProperty
{
    uint32_t extensionName = 0;
    uint32_t propertyName = 0;
    float value = 0.0f;
};

class AudioExtensionPropertyList
{
public:
    int32_t GetCount() const { return int32_t(m_Entries.size()); }
    // Each read answers 0 for an index outside [0, count).
    uint32_t ReadExtensionName(int32_t index) const { return InRange(index) ? m_Entries[size_t(index)].extensionName : 0; }
    uint32_t ReadPropertyName(int32_t index) const { return InRange(index) ? m_Entries[size_t(index)].propertyName : 0; }
    float ReadValue(int32_t index) const { return InRange(index) ? m_Entries[size_t(index)].value : 0.0f; }
    // The value of an existing (extension, property) record is replaced.
    void Write(uint32_t extensionName, uint32_t propertyName, float value);
    // From the last record to the first, each record of the extension is replaced by the current
    // last one, so adjacent matches go as well.
    void Clear(uint32_t extensionName);

private:
    bool InRange(int32_t index) const { return index >= 0 && index < GetCount(); }

    dynamic_array<AudioExtensionProperty> m_Entries{MemLabelIdentifier::Audio};
};
