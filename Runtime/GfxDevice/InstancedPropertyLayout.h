// Where per-instance values live in a pass's instancing constant buffers: the buffers, every
// instanced member with its offset and stride, how many instances one batch may hold, the
// built-in per-instance properties the programs declare, and which names are plain uniforms.
// Built from the pass's program parameters whenever the pass changes; a value object on the
// stack or in a batching context, all its arrays temporary memory.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"

class GpuProgramParameters;
class ShaderPropertySheet;
class SharedMaterialData;
struct GfxPassPrograms;

enum InstancedPropertyType : uint8_t
{
    kInstancedPropertyFloat = 0,
    kInstancedPropertyHalf = 1,
    kInstancedPropertyInt = 2,
};

enum InstancedPropertyShape : uint8_t
{
    kInstancedPropertyScalar = 0,
    kInstancedPropertyVector = 1,
    kInstancedPropertyMatrix = 2,
};

// The kind of a name in the layout: the three shapes of instanced values, or a plain uniform.
constexpr int32_t kInstancedPropertyKindUniform = 3;
// The built-in row of an ordinary member.
constexpr uint8_t kInstancedPropertyNotBuiltin = 255;

#pragma pack(push, 1)
struct InstancedProperty
{
    FastPropertyName name;
    uint8_t bufferIndex;
    uint8_t builtin;
    // Bits 0-3 the data type, bits 4-5 the shape.
    uint8_t format;
    // Rows times columns.
    uint8_t components;
    // Of instance 0's value, within the buffer.
    uint16_t offset;
    // From one instance's value to the next.
    uint16_t stride;

    InstancedPropertyType GetType() const { return InstancedPropertyType(format & 0x0F); }
    InstancedPropertyShape GetShape() const { return InstancedPropertyShape((format >> 4) & 0x03); }
    uint32_t GetElementBytes() const { return GetType() == kInstancedPropertyHalf ? 2u : 4u; }
    uint32_t GetEnd() const { return uint32_t(offset) + GetElementBytes() * components; }
};
#pragma pack(pop)

struct InstancedPropertyKind
{
    int32_t name;
    int32_t kind;
};

class InstancedPropertyLayout
{
public:
    InstancedPropertyLayout();

    // Builds over the present stages of the applied pass (a null slot, or one without
    // parameters, is absent).
    void InitFromProgramStages(const GfxPassPrograms& programs);
    void InitFromProgramStages(const GpuProgramParameters* const stages[], int32_t stageCount);
    // The layout of a pass that is not drawn instanced.
    void Reset();
    // Whether a renderer's property sheet can join a batch drawn through this layout.
    bool CanInstance(const ShaderPropertySheet& sheet) const;

    bool IsRuntimeSized() const { return m_RuntimeSized != 0; }
    // -1: the programs cannot be instanced.
    int32_t GetMaxInstances() const { return m_MaxInstances; }
    uint32_t GetBuiltinMask() const { return m_BuiltinMask; }
    uint32_t GetGroupMask() const { return m_GroupMask; }
    SharedMaterialData* GetMaterial() const { return m_Material; }
    void SetMaterial(SharedMaterialData* material) { m_Material = material; }
    // Per buffer: name id in the low 32 bits, declared bytes in the high 32.
    const dynamic_array<uint64_t>& GetConstantBuffers() const { return m_ConstantBuffers; }
    // Per buffer: the index of its property that ends last; -1 (as unsigned) for a buffer that
    // received no instanced property.
    const dynamic_array<uint32_t>& GetLastPropertyOfBuffer() const { return m_LastPropertyOfBuffer; }
    const dynamic_array<InstancedProperty>& GetProperties() const { return m_Properties; }
    const dynamic_array<InstancedPropertyKind>& GetPropertyKinds() const { return m_PropertyKinds; }
    // The kind a name has in this layout; -1 when the layout does not know it.
    int32_t FindPropertyKind(FastPropertyName name) const;

private:
    // The record added, or null when the member is not instanced (or was seen before).
    const InstancedProperty* AddProperty(FastPropertyName name, uint32_t bufferIndex, int32_t valueType, int32_t rows,
                                         int32_t columns, int32_t structSize, int32_t offset);
    void AddStage(const GpuProgramParameters& stage);
    void LimitByConstantBufferSize();
    void DetectGroups();
    void FillLastPropertyOfBuffer();

    uint8_t m_RuntimeSized = 0;
    int32_t m_MaxInstances = -1;
    uint32_t m_BuiltinMask = 0;
    SharedMaterialData* m_Material = nullptr;
    dynamic_array<InstancedPropertyKind> m_PropertyKinds{MemLabelIdentifier::TempAlloc};
    dynamic_array<uint64_t> m_ConstantBuffers{MemLabelIdentifier::TempAlloc};
    dynamic_array<uint32_t> m_LastPropertyOfBuffer{MemLabelIdentifier::TempAlloc};
    dynamic_array<InstancedProperty> m_Properties{MemLabelIdentifier::TempAlloc};
    uint32_t m_GroupMask = 0;
};
