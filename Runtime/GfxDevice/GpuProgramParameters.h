// What one GPU program reads: its loose values, constant buffers with their struct arrays,
// textures, buffers, random-write targets, samplers and the six per-draw built-in matrix slots.
// Producers (the sub-program loader, the OpenGL ES reflection, internal shaders) add entries, then
// call MakeReady once; afterwards the set is read-only and read from any thread without locks.
#pragma once
#include <cstdint>
#include <vector>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/ShaderProperties/BuiltinPropertyNameIndex.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"

// The program's ascending list of ordinary property ids it reads (tagged built-in ids excluded).
using GpuProgramNameList = std::vector<int32_t>;

enum GpuProgramValueFlags : uint8_t
{
    kGpuProgramValueMatrix = 1 << 0,
    // The program declares the matrix as an array of column vectors.
    kGpuProgramValueVectorized = 1 << 1,
};

enum ConstantBufferKind : uint32_t
{
    kConstantBufferGathered = 0,
    kConstantBufferInstancing = 1,
    kConstantBufferBuiltin = 2,
};

struct GpuProgramValueParameter
{
    FastPropertyName name;
    // The back end's location of a global value, or the byte offset inside its constant buffer.
    int32_t index = 0;
    // 0 means a single element.
    int32_t arraySize = 0;
    int32_t valueType = 0;
    uint8_t rows = 1;
    uint8_t columns = 1;
    uint8_t flags = 0;
};

struct GpuProgramStructMember
{
    FastPropertyName name;
    int32_t offset = 0;
    int32_t valueType = 0;
    uint8_t rows = 1;
    uint8_t columns = 1;
};

struct GpuProgramStructParameter
{
    FastPropertyName name;
    int32_t index = 0;
    int32_t structSize = 0;
    int32_t arraySize = 0;
    dynamic_array<GpuProgramStructMember> members{MemLabelIdentifier::GfxDevice};
};

struct GpuProgramConstantBuffer
{
    FastPropertyName name;
    dynamic_array<GpuProgramValueParameter> values{MemLabelIdentifier::GfxDevice};
    dynamic_array<GpuProgramStructParameter> structs{MemLabelIdentifier::GfxDevice};
    uint32_t size = 0;
    int32_t bindIndex = -1;
    uint32_t kind = kConstantBufferGathered;
    uint32_t floatCount = 0;
    uint32_t vectorCount = 0;
    uint32_t matrixCount = 0;
};

struct GpuProgramTextureParameter
{
    FastPropertyName name;
    int32_t index = 0;
    int32_t samplerIndex = -1;
    uint8_t multisampled = 0;
    // Texture dimension code; 1 accepts any dimension.
    int32_t dimension = 0;
};

struct GpuProgramUAVParameter
{
    FastPropertyName name;
    int32_t index = 0;
    int32_t originalIndex = 0;
};

struct GpuProgramBufferParameter
{
    FastPropertyName name;
    // Bit 31: an OpenGL ES buffer read through the texture unit in the low bits.
    int32_t index = 0;
    int32_t backEndA = -1;
    int32_t backEndB = -1;
};

struct GpuProgramSamplerParameter
{
    uint32_t bindPoint = 0;
    uint32_t sampler = 0;
};

struct GpuProgramImageBinding
{
    int32_t first = 0;
    int32_t second = 0;
};

struct BuiltinMatrixSlot
{
    // -1 while the program does not use this matrix.
    int32_t index = -1;
    uint16_t rows = 0;
    uint16_t columns = 0;
    // The buffer that holds the matrix; id 0 and size 0 for a global.
    FastPropertyName constantBufferName;
    uint32_t constantBufferSize = 0;
    uint8_t vectorized = 0;
};

class GpuProgramParameters
{
public:
    GpuProgramParameters();

    // A one-row, non-matrix value; never a built-in matrix slot. Constant-buffer index -1: the
    // global list; struct index -1: a loose value, else a member of that struct.
    void AddValueParam(const char* name, int32_t index, int32_t arraySize, int32_t valueType, int32_t columns,
                       int32_t constantBufferIndex, int32_t structIndex, GpuProgramNameList* names);
    void AddShapedValueParam(const char* name, int32_t index, int32_t arraySize, int32_t valueType, int32_t rows,
                             int32_t columns, int32_t constantBufferIndex, int32_t structIndex, uint8_t flags,
                             GpuProgramNameList* names);
    void AddMatrixParam(const char* name, int32_t index, int32_t arraySize, int32_t valueType, int32_t rows,
                        int32_t columns, int32_t constantBufferIndex, int32_t structIndex, GpuProgramNameList* names);
    void AddTextureParam(const char* name, int32_t index, int32_t samplerIndex, bool multisampled, int32_t dimension,
                         GpuProgramNameList* names);
    void AddUAVParam(const char* name, int32_t index, int32_t originalIndex, GpuProgramNameList* names);
    void AddBufferParam(const char* name, int32_t index, GpuProgramNameList* names, int32_t backEndA = -1,
                        int32_t backEndB = -1);
    // Sorts and counts every value list and computes the prepared size.
    void MakeReady();

    // Sorts floats, then vectors by width, then matrices by rows and columns, and counts each run.
    static void SortValueList(dynamic_array<GpuProgramValueParameter>& values, uint32_t* floatCount,
                              uint32_t* vectorCount, uint32_t* matrixCount);
    // Bytes of the prepared value group of a sorted list, its terminator included.
    static uint32_t ComputeValueGroupSize(const dynamic_array<GpuProgramValueParameter>& values);

    uint32_t GetFloatCount() const { return m_FloatCount; }
    uint32_t GetVectorCount() const { return m_VectorCount; }
    uint32_t GetMatrixCount() const { return m_MatrixCount; }
    // Upper bound in bytes of the prepared value block.
    uint32_t GetPreparedSize() const { return m_PreparedSize; }

    const dynamic_array<GpuProgramValueParameter>& GetValueParams() const { return m_ValueParams; }
    const dynamic_array<GpuProgramTextureParameter>& GetTextureParams() const { return m_TextureParams; }
    const dynamic_array<GpuProgramUAVParameter>& GetUAVParams() const { return m_UAVParams; }
    const dynamic_array<GpuProgramBufferParameter>& GetBufferParams() const { return m_BufferParams; }
    const dynamic_array<GpuProgramSamplerParameter>& GetSamplerParams() const { return m_SamplerParams; }
    const dynamic_array<GpuProgramConstantBuffer>& GetConstantBuffers() const { return m_ConstantBuffers; }
    const BuiltinMatrixSlot& GetBuiltinMatrixSlot(int32_t slot) const { return m_BuiltinMatrices[slot]; }

    // Producers fill these lists themselves, before any value refers to them.
    dynamic_array<GpuProgramConstantBuffer>& GetConstantBuffers() { return m_ConstantBuffers; }
    dynamic_array<GpuProgramSamplerParameter>& GetSamplerParams() { return m_SamplerParams; }
    dynamic_array<GpuProgramImageBinding>& GetImageBindings() { return m_ImageBindings; }
    dynamic_array<int32_t>& GetAtomicCounterBindings() { return m_AtomicCounterBindings; }

private:
    // Null, with a logged error, when the indices name no record: they come from file data.
    GpuProgramConstantBuffer* FindConstantBuffer(int32_t constantBufferIndex, const char* name);
    GpuProgramStructParameter* FindStruct(int32_t constantBufferIndex, int32_t structIndex, const char* name);

    uint32_t m_FloatCount = 0;
    uint32_t m_VectorCount = 0;
    uint32_t m_MatrixCount = 0;
    uint32_t m_PreparedSize = 0;
    dynamic_array<GpuProgramValueParameter> m_ValueParams{MemLabelIdentifier::GfxDevice};
    dynamic_array<GpuProgramTextureParameter> m_TextureParams{MemLabelIdentifier::GfxDevice};
    dynamic_array<GpuProgramUAVParameter> m_UAVParams{MemLabelIdentifier::GfxDevice};
    dynamic_array<GpuProgramBufferParameter> m_BufferParams{MemLabelIdentifier::GfxDevice};
    dynamic_array<GpuProgramSamplerParameter> m_SamplerParams{MemLabelIdentifier::GfxDevice};
    dynamic_array<GpuProgramConstantBuffer> m_ConstantBuffers{MemLabelIdentifier::GfxDevice};
    dynamic_array<GpuProgramImageBinding> m_ImageBindings{MemLabelIdentifier::GfxDevice};
    dynamic_array<int32_t> m_AtomicCounterBindings{MemLabelIdentifier::GfxDevice};
    BuiltinMatrixSlot m_BuiltinMatrices[kBuiltinPerDrawMatrixCount];
};
