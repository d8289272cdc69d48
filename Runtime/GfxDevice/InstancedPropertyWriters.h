// The pieces the per-instance value writers share: where a property's value comes from (the
// instance's own sheet, the default sheet, or nowhere) and how one instance's floats are stored
// in a property of the layout (float copied, half converted, int truncated toward zero).
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/InstancedPropertyLayout.h"

enum InstancePropertySourceKind : int32_t
{
    kInstancePropertyFromInstance = 0,
    kInstancePropertyFromDefault = 1,
    kInstancePropertyMissing = 2,
};

struct InstancePropertySource
{
    int32_t result = kInstancePropertyMissing;
    // The property's index in the sheet it was found in; -1 when missing.
    int32_t index = -1;
    // Byte offset of its value bytes in that sheet; 0 when missing.
    int32_t valueOffset = 0;
};

// The instance sheet (when not null) first, then the default sheet.
InstancePropertySource FindInstancePropertySource(FastPropertyName name, int32_t kind, const ShaderPropertySheet* instanceSheet,
                                                  const ShaderPropertySheet& defaultSheet);

// Whether the writers store a property of this type and component count: float and half 1, 2,
// 3, 4, 6, 8, 12 and 16 (32 for a merged matrix group in float), int 1 to 4.
bool IsInstancedValueWritable(InstancedPropertyType type, uint32_t components);
// Stores one instance's floats at dest in the property's type; false, writing nothing, when
// the type and count are not writable.
bool WriteInstancedValue(uint8_t* dest, InstancedPropertyType type, uint32_t components, const float* values);
// A half of the value: nearest, halfway cases away from zero, too large to infinity, any NaN a
// quiet NaN.
uint16_t InstancedFloatToHalf(float value);

// "Instancing: Ignore property '%s' because the data type is not supported. Values are undefined."
void LogUnsupportedInstancedProperty(FastPropertyName name);

// The component count the property at index k is written with: a group's first row whose bit is
// in mergedGroups stands for the whole group (the members' counts summed, k moved to its last
// member); any other property keeps its own.
uint32_t MergeInstancedGroup(const InstancedProperty* properties, uint32_t propertyCount, uint32_t& k, uint32_t mergedGroups);

// The per-draw inputs of the property-array path: the sheet whose arrays hold the per-instance
// values (one reference held), and light-probe values given for the whole draw.
struct InstanceDrawData
{
    enum GivenBits : uint8_t
    {
        kGivenSHL0L1 = 1,
        kGivenSHL2 = 2,
        kGivenProbeOcclusion = 4,
    };
    // The sprite and lightmap groups are never merged on this path.
    static constexpr uint32_t kAlwaysUnmergedGroups = 0x1004u;

    InstanceDrawData();
    // shL0L1 (3 float4), shL2 (4 float4) and probeOcclusion (float4) may each be null; the
    // occlusion channel is kept only without a probe occlusion value.
    InstanceDrawData(const ShaderPropertySheet* sheet, const float* shL0L1, const float* shL2, const float* probeOcclusion, int32_t occlusionChannel);
    InstanceDrawData(const InstanceDrawData& other);
    InstanceDrawData& operator=(const InstanceDrawData& other);
    ~InstanceDrawData();

    // Groups the array writer writes row by row.
    uint32_t noMergeGroups;
    const ShaderPropertySheet* instanceProperties;
    float shL0L1[12];
    float shL2[16];
    float probeOcclusion[4];
    // The component of the per-instance "kestu_ProbesOcclusion" vectors that goes into SHC's w;
    // -1 for none.
    int32_t occlusionChannel;
    uint8_t given;
};

// The property-array path's writer: instance i takes element first + i of the draw's sheet arrays
// (the light-probe rows the draw gives from the draw, the object-to-world rows from the matrix
// array "kestu_ObjectToWorldArray", inverted for world-to-object), the default sheet's value
// beyond an array or without one, else zeros (ones for probe occlusion).
void WriteArrayInstanceProperties(const InstancedProperty* properties, uint32_t propertyCount, uint32_t groupMask, void* const* blocks, uint32_t first,
    uint32_t count, const ShaderPropertySheet& defaultSheet, const InstanceDrawData& drawData);

