#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include <algorithm>
#include "Runtime/Containers/SortedIntVector.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Tagged built-in ids (0x40000000 and up, read unsigned) are not ordinary properties; -1 is.
void InsertName(GpuProgramNameList* names, FastPropertyName name)
{
    if (names != nullptr && (name.index == -1 || static_cast<uint32_t>(name.index) < 0x40000000u))
        SortedIntVectorInsert(*names, name.index);
}

FastPropertyName MakeName(const char* name)
{
    FastPropertyName id;
    id.Init(name);
    return id;
}

uint32_t ElementCount(int32_t arraySize)
{
    return arraySize > 0 ? static_cast<uint32_t>(arraySize) : 1u;
}
}

// An unused slot names no buffer: id 0, not the -1 of an uninitialised name.
GpuProgramParameters::GpuProgramParameters()
{
    for (BuiltinMatrixSlot& slot : m_BuiltinMatrices)
        slot.constantBufferName.index = 0;
}

GpuProgramConstantBuffer* GpuProgramParameters::FindConstantBuffer(int32_t constantBufferIndex, const char* name)
{
    if (constantBufferIndex < 0 || static_cast<size_t>(constantBufferIndex) >= m_ConstantBuffers.size())
    {
        ErrorStringMsg("GPU program parameter '%s' names constant buffer %d of %d; it is dropped", name,
                       constantBufferIndex, static_cast<int>(m_ConstantBuffers.size()));
        return nullptr;
    }
    return &m_ConstantBuffers[constantBufferIndex];
}

GpuProgramStructParameter* GpuProgramParameters::FindStruct(int32_t constantBufferIndex, int32_t structIndex,
                                                            const char* name)
{
    GpuProgramConstantBuffer* buffer = FindConstantBuffer(constantBufferIndex, name);
    if (buffer == nullptr)
        return nullptr;
    if (structIndex < 0 || static_cast<size_t>(structIndex) >= buffer->structs.size())
    {
        ErrorStringMsg("GPU program parameter '%s' names struct %d of %d in its constant buffer; it is dropped", name,
                       structIndex, static_cast<int>(buffer->structs.size()));
        return nullptr;
    }
    return &buffer->structs[structIndex];
}

void GpuProgramParameters::AddValueParam(const char* name, int32_t index, int32_t arraySize, int32_t valueType,
                                         int32_t columns, int32_t constantBufferIndex, int32_t structIndex,
                                         GpuProgramNameList* names)
{
    if (structIndex != -1)
    {
        AddShapedValueParam(name, index, arraySize, valueType, 1, columns, constantBufferIndex, structIndex, 0, names);
        return;
    }
    dynamic_array<GpuProgramValueParameter>* list = &m_ValueParams;
    if (constantBufferIndex >= 0)
    {
        GpuProgramConstantBuffer* buffer = FindConstantBuffer(constantBufferIndex, name);
        if (buffer == nullptr)
            return;
        list = &buffer->values;
    }
    GpuProgramValueParameter& value = list->push_back();
    value = GpuProgramValueParameter{MakeName(name), index, arraySize, valueType, 1, static_cast<uint8_t>(columns), 0};
    InsertName(names, value.name);
}

void GpuProgramParameters::AddShapedValueParam(const char* name, int32_t index, int32_t arraySize, int32_t valueType,
                                               int32_t rows, int32_t columns, int32_t constantBufferIndex,
                                               int32_t structIndex, uint8_t flags, GpuProgramNameList* names)
{
    if (structIndex != -1)
    {
        GpuProgramStructParameter* structParam = FindStruct(constantBufferIndex, structIndex, name);
        if (structParam == nullptr)
            return;
        GpuProgramStructMember& member = structParam->members.push_back();
        member = GpuProgramStructMember{MakeName(name), index, valueType, static_cast<uint8_t>(rows),
                                        static_cast<uint8_t>(columns)};
        InsertName(names, member.name);
        return;
    }

    GpuProgramConstantBuffer* buffer = nullptr;
    if (constantBufferIndex >= 0)
    {
        buffer = FindConstantBuffer(constantBufferIndex, name);
        if (buffer == nullptr)
            return;
    }

    int32_t slot = -1;
    if (BuiltinPropertyNameIndex::FindPerDrawMatrix(name, &slot))
    {
        BuiltinMatrixSlot& builtin = m_BuiltinMatrices[slot];
        builtin.index = index;
        builtin.rows = static_cast<uint16_t>(rows);
        builtin.columns = static_cast<uint16_t>(columns);
        if (buffer != nullptr)
        {
            builtin.constantBufferName = buffer->name;
            builtin.constantBufferSize = buffer->size;
        }
        builtin.vectorized = (flags & kGpuProgramValueVectorized) != 0 ? 1 : 0;
        // Object-to-world and world-to-object exist only as slots.
        if (slot == 0 || slot == 1)
            return;
    }

    dynamic_array<GpuProgramValueParameter>& list = buffer != nullptr ? buffer->values : m_ValueParams;
    GpuProgramValueParameter& value = list.push_back();
    value = GpuProgramValueParameter{MakeName(name), index, arraySize, valueType, static_cast<uint8_t>(rows),
                                     static_cast<uint8_t>(columns), flags};
    InsertName(names, value.name);
}

void GpuProgramParameters::AddMatrixParam(const char* name, int32_t index, int32_t arraySize, int32_t valueType,
                                          int32_t rows, int32_t columns, int32_t constantBufferIndex,
                                          int32_t structIndex, GpuProgramNameList* names)
{
    AddShapedValueParam(name, index, arraySize, valueType, rows, columns, constantBufferIndex, structIndex,
                        kGpuProgramValueMatrix, names);
}

void GpuProgramParameters::AddTextureParam(const char* name, int32_t index, int32_t samplerIndex, bool multisampled,
                                           int32_t dimension, GpuProgramNameList* names)
{
    GpuProgramTextureParameter& texture = m_TextureParams.push_back();
    texture = GpuProgramTextureParameter{MakeName(name), index, samplerIndex, static_cast<uint8_t>(multisampled ? 1 : 0),
                                         dimension};
    InsertName(names, texture.name);
}

void GpuProgramParameters::AddUAVParam(const char* name, int32_t index, int32_t originalIndex, GpuProgramNameList* names)
{
    GpuProgramUAVParameter& uav = m_UAVParams.push_back();
    uav = GpuProgramUAVParameter{MakeName(name), index, originalIndex};
    InsertName(names, uav.name);
}

void GpuProgramParameters::AddBufferParam(const char* name, int32_t index, GpuProgramNameList* names, int32_t backEndA,
                                          int32_t backEndB)
{
    GpuProgramBufferParameter& buffer = m_BufferParams.push_back();
    buffer = GpuProgramBufferParameter{MakeName(name), index, backEndA, backEndB};
    InsertName(names, buffer.name);
}

void GpuProgramParameters::SortValueList(dynamic_array<GpuProgramValueParameter>& values, uint32_t* floatCount,
                                         uint32_t* vectorCount, uint32_t* matrixCount)
{
    if (values.size() >= 2)
    {
        std::sort(values.begin(), values.end(), [](const GpuProgramValueParameter& a, const GpuProgramValueParameter& b) {
            if (a.rows != b.rows)
                return a.rows < b.rows;
            if (a.columns != b.columns)
                return a.columns < b.columns;
            return (a.flags & kGpuProgramValueMatrix) < (b.flags & kGpuProgramValueMatrix);
        });
    }
    size_t position = 0;
    while (position < values.size() && values[position].columns == 1)
        ++position;
    *floatCount = static_cast<uint32_t>(position);
    const size_t vectorsStart = position;
    while (position < values.size() && (values[position].flags & kGpuProgramValueMatrix) == 0)
        ++position;
    *vectorCount = static_cast<uint32_t>(position - vectorsStart);
    *matrixCount = static_cast<uint32_t>(values.size() - position);
}

uint32_t GpuProgramParameters::ComputeValueGroupSize(const dynamic_array<GpuProgramValueParameter>& values)
{
    uint32_t size = 4;
    for (const GpuProgramValueParameter& value : values)
    {
        uint32_t elementBytes = 16;
        if ((value.flags & kGpuProgramValueMatrix) != 0)
            elementBytes = 64;
        else if (value.columns == 1)
            elementBytes = 4;
        size += 4 + elementBytes * ElementCount(value.arraySize);
    }
    return size;
}

void GpuProgramParameters::MakeReady()
{
    SortValueList(m_ValueParams, &m_FloatCount, &m_VectorCount, &m_MatrixCount);
    uint32_t size = ComputeValueGroupSize(m_ValueParams);
    for (GpuProgramConstantBuffer& buffer : m_ConstantBuffers)
    {
        SortValueList(buffer.values, &buffer.floatCount, &buffer.vectorCount, &buffer.matrixCount);
        size += buffer.kind != kConstantBufferGathered ? 4 : ComputeValueGroupSize(buffer.values);
    }
    size += 4 + 16 * static_cast<uint32_t>(m_TextureParams.size());
    size += 4 + 8 * static_cast<uint32_t>(m_SamplerParams.size());
    size += 20 * static_cast<uint32_t>(m_BufferParams.size()) + 4;
    m_PreparedSize = size;
}
