#include "Runtime/GfxDevice/InstancedPropertyLayout.h"
#include <algorithm>
#include "Runtime/ShaderProperties/BuiltinPropertyNameIndex.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/InstancingSupport.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"

namespace
{
// Shader value types as the program parameters give them.
constexpr int32_t kValueTypeFloat = 0;
constexpr int32_t kValueTypeInt = 1;
constexpr int32_t kValueTypeHalf = 3;
constexpr int32_t kValueTypeUInt = 5;

constexpr uint32_t kNoProperty = 0xFFFFFFFFu;

bool PropertyBefore(const InstancedProperty& property, uint32_t bufferIndex, uint32_t offset)
{
    return property.bufferIndex != bufferIndex ? property.bufferIndex < bufferIndex : property.offset < offset;
}

bool MapValueType(int32_t valueType, InstancedPropertyType* type)
{
    switch (valueType)
    {
        case kValueTypeFloat: *type = kInstancedPropertyFloat; return true;
        case kValueTypeInt:
        case kValueTypeUInt: *type = kInstancedPropertyInt; return true;
        case kValueTypeHalf: *type = kInstancedPropertyHalf; return true;
        default: return false;
    }
}
} // namespace

InstancedPropertyLayout::InstancedPropertyLayout() = default;

void InstancedPropertyLayout::Reset()
{
    m_RuntimeSized = (GetInstancingCaps().flags & kInstancingRuntimeSizedArrays) != 0 ? 1 : 0;
    m_MaxInstances = -1;
    m_BuiltinMask = 0;
    m_Material = nullptr;
    m_PropertyKinds.clear();
    m_ConstantBuffers.free_storage();
    m_LastPropertyOfBuffer.free_storage();
    m_Properties.free_storage();
    m_GroupMask = 0;
}

void InstancedPropertyLayout::InitFromProgramStages(const GfxPassPrograms& programs)
{
    const GpuProgramParameters* stages[kShaderTypeCount] = {};
    for (int32_t stage = 0; stage < kShaderTypeCount; ++stage)
        stages[stage] = programs.stages[stage] != nullptr ? programs.stages[stage]->parameters : nullptr;
    InitFromProgramStages(stages, kShaderTypeCount);
}

void InstancedPropertyLayout::InitFromProgramStages(const GpuProgramParameters* const stages[], int32_t stageCount)
{
    Reset();
    for (int32_t stage = 0; stage < stageCount; ++stage)
        if (stages[stage] != nullptr)
            AddStage(*stages[stage]);
    if (m_MaxInstances == -1)
        return;
    if (m_BuiltinMask != 0)
        DetectGroups();
    FillLastPropertyOfBuffer();
    if (m_RuntimeSized)
        LimitByConstantBufferSize();

    for (int32_t stage = 0; stage < stageCount; ++stage)
    {
        if (stages[stage] == nullptr)
            continue;
        for (const GpuProgramValueParameter& value : stages[stage]->GetValueParams())
            m_PropertyKinds.push_back({value.name.index, kInstancedPropertyKindUniform});
        for (const GpuProgramConstantBuffer& buffer : stages[stage]->GetConstantBuffers())
            if (buffer.kind != kConstantBufferInstancing)
                for (const GpuProgramValueParameter& value : buffer.values)
                    m_PropertyKinds.push_back({value.name.index, kInstancedPropertyKindUniform});
    }
    // Stable: a name both instanced and a plain uniform keeps its instanced kind (added first).
    std::stable_sort(m_PropertyKinds.begin(), m_PropertyKinds.end(), [](const InstancedPropertyKind& a, const InstancedPropertyKind& b) { return a.name < b.name; });
    InstancedPropertyKind* last = std::unique(m_PropertyKinds.begin(), m_PropertyKinds.end(), [](const InstancedPropertyKind& a, const InstancedPropertyKind& b) { return a.name == b.name; });
    m_PropertyKinds.erase(last, m_PropertyKinds.end());
}

void InstancedPropertyLayout::AddStage(const GpuProgramParameters& stage)
{
    for (const GpuProgramConstantBuffer& buffer : stage.GetConstantBuffers())
    {
        if (buffer.kind != kConstantBufferInstancing)
            continue;
        if (!buffer.values.empty())
        {
            DebugStringToFileFormat(kLogModeWarning, "", 0, 0, "Instancing: CB '%s' has non-struct arrays. Ignoring.", buffer.name.GetName());
            continue;
        }
        if (buffer.structs.empty())
            continue;
        // A declared length of 2 is the placeholder for a length chosen when the buffer is bound.
        if (m_RuntimeSized && !(buffer.structs.size() == 1 && buffer.structs[0].arraySize == 2))
            m_RuntimeSized = 0;

        const uint64_t key = uint64_t(uint32_t(buffer.name.index)) | (uint64_t(buffer.size) << 32);
        const uint64_t* found = std::find(m_ConstantBuffers.begin(), m_ConstantBuffers.end(), key);
        const uint32_t bufferIndex = uint32_t(found - m_ConstantBuffers.begin());
        if (found == m_ConstantBuffers.end())
            m_ConstantBuffers.push_back(key);

        for (const GpuProgramStructParameter& array : buffer.structs)
        {
            if (array.arraySize <= 0)
            {
                DebugStringToFileFormat(kLogModeWarning, "", 0, 0, "Instancing: Ignore non-array property '%s' declared in CB '%s'.", array.name.GetName(), buffer.name.GetName());
                continue;
            }
            m_MaxInstances = int32_t(std::min(uint32_t(m_MaxInstances), uint32_t(array.arraySize)));
            for (const GpuProgramStructMember& member : array.members)
            {
                const InstancedProperty* added = AddProperty(member.name, bufferIndex, member.valueType, member.rows, member.columns, array.structSize, array.index + member.offset);
                if (added == nullptr)
                    continue;
                if (added->builtin != kInstancedPropertyNotBuiltin)
                    m_BuiltinMask |= 1u << added->builtin;
                else
                    m_PropertyKinds.push_back({added->name.index, int32_t(added->GetShape())});
            }
        }
    }
}

const InstancedProperty* InstancedPropertyLayout::AddProperty(FastPropertyName name, uint32_t bufferIndex, int32_t valueType, int32_t rows,
                                                               int32_t columns, int32_t structSize, int32_t offset)
{
    InstancedPropertyType type;
    if (!MapValueType(valueType, &type))
        return nullptr;
    const uint32_t components = uint32_t(rows) * uint32_t(columns);
    const uint32_t stride = structSize != 0 ? uint32_t(structSize) : (type == kInstancedPropertyHalf ? 2u : 4u) * components;
    // Program data: values beyond the record's widths lie past any constant buffer a layout may
    // fill, and an index past 255 cannot be recorded.
    if (bufferIndex > 0xFF || rows <= 0 || columns <= 0 || components > 0xFF || offset < 0 || offset > 0xFFFF || structSize < 0 || stride > 0xFFFF)
        return nullptr;

    InstancedProperty* at = std::lower_bound(m_Properties.begin(), m_Properties.end(), 0, [&](const InstancedProperty& property, int) { return PropertyBefore(property, bufferIndex, uint32_t(offset)); });
    if (at != m_Properties.end() && at->bufferIndex == bufferIndex && at->offset == offset)
        return nullptr;

    InstancedProperty record;
    record.name = name;
    record.builtin = kInstancedPropertyNotBuiltin;
    const BuiltinInstancedProperty* rowsOfBuiltins = GetBuiltinInstancedProperties();
    for (int32_t row = 0; row < kBuiltinInstancedPropertyCount; ++row)
    {
        if (rowsOfBuiltins[row].arrayName == name)
        {
            record.name = rowsOfBuiltins[row].propertyName;
            record.builtin = uint8_t(row);
            break;
        }
    }
    record.bufferIndex = uint8_t(bufferIndex);
    const InstancedPropertyShape shape = rows > 1 ? kInstancedPropertyMatrix : (columns == 1 ? kInstancedPropertyScalar : kInstancedPropertyVector);
    record.format = uint8_t(type | (shape << 4));
    record.components = uint8_t(components);
    record.offset = uint16_t(offset);
    record.stride = uint16_t(stride);
    return m_Properties.insert(at, record);
}

void InstancedPropertyLayout::DetectGroups()
{
    const BuiltinInstancedProperty* rows = GetBuiltinInstancedProperties();
    const size_t count = m_Properties.size();
    size_t i = 0;
    while (i < count)
    {
        const InstancedProperty& first = m_Properties[i];
        const uint32_t n = first.builtin < kBuiltinInstancedPropertyCount ? rows[first.builtin].groupCount : 0;
        if (n == 0 || count - i < n)
        {
            ++i;
            continue;
        }
        bool contiguous = true;
        for (uint32_t j = 1; j < n && contiguous; ++j)
        {
            const InstancedProperty& previous = m_Properties[i + j - 1];
            const InstancedProperty& next = m_Properties[i + j];
            contiguous = next.builtin == first.builtin + j && next.bufferIndex == previous.bufferIndex && next.stride == previous.stride &&
                         next.GetType() == previous.GetType() && next.offset == previous.GetEnd();
        }
        if (contiguous)
        {
            m_GroupMask |= 1u << first.builtin;
            i += n;
        }
        else
            ++i;
    }
}

void InstancedPropertyLayout::FillLastPropertyOfBuffer()
{
    // A buffer no instanced member landed in names no property: it is 0 bytes and sets no limit.
    m_LastPropertyOfBuffer.resize_initialized(m_ConstantBuffers.size(), kNoProperty);
    for (uint32_t i = 0; i < m_Properties.size(); ++i)
    {
        uint32_t& last = m_LastPropertyOfBuffer[m_Properties[i].bufferIndex];
        if (last == kNoProperty || m_Properties[i].GetEnd() > m_Properties[last].GetEnd())
            last = i;
    }
}

void InstancedPropertyLayout::LimitByConstantBufferSize()
{
    const InstancingCaps& caps = GetInstancingCaps();
    m_MaxInstances = int32_t(caps.runtimeArrayBound);
    for (size_t buffer = 0; buffer < m_ConstantBuffers.size(); ++buffer)
    {
        const uint32_t last = m_LastPropertyOfBuffer[buffer];
        if (last == kNoProperty)
            continue;
        const InstancedProperty& p = m_Properties[last];
        // A buffer that cannot hold one instance below the limit would otherwise wrap the
        // subtraction (no limit at all) or allow batches of no instances.
        const uint32_t fit = p.offset < caps.maxConstantBufferBytes && p.stride != 0 ? (caps.maxConstantBufferBytes - p.offset) / p.stride : 0;
        if (fit == 0)
        {
            FastPropertyName name;
            name.index = int32_t(uint32_t(m_ConstantBuffers[buffer]));
            DebugStringToFileFormat(kLogModeWarning, "", 0, 0, "Instancing: CB '%s' does not fit in %u bytes. Ignoring instancing.", name.GetName(),
                                    caps.maxConstantBufferBytes);
            m_MaxInstances = -1;
            return;
        }
        m_MaxInstances = int32_t(std::min(uint32_t(m_MaxInstances), fit));
    }
}

int32_t InstancedPropertyLayout::FindPropertyKind(FastPropertyName name) const
{
    const InstancedPropertyKind* found = std::lower_bound(m_PropertyKinds.begin(), m_PropertyKinds.end(), name.index,
                                                          [](const InstancedPropertyKind& entry, int32_t id) { return entry.name < id; });
    return found != m_PropertyKinds.end() && found->name == name.index ? found->kind : -1;
}

bool InstancedPropertyLayout::CanInstance(const ShaderPropertySheet& sheet) const
{
    if (sheet.GetPropertyCount(kShaderPropertyTexture) != 0 || sheet.GetPropertyCount(kShaderPropertyBuffer) != 0)
        return false;
    for (int32_t kind = kShaderPropertyFloat; kind <= kShaderPropertyMatrix; ++kind)
    {
        for (int32_t i = sheet.GetKindBegin(kind), end = sheet.GetKindBegin(kind + 1); i < end; ++i)
        {
            if (GetShaderPropertyCount(sheet.GetDescriptor(i)) != 1)
                return false;
            const int32_t layoutKind = FindPropertyKind(sheet.GetName(i));
            if (layoutKind != -1 && layoutKind != kind)
                return false;
        }
    }
    return true;
}
