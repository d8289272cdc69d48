#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include <cstring>
#include "Runtime/Logging/LogAssert.h"

ShaderPropertySheet::ShaderPropertySheet(MemLabelId label)
    : ThreadSharedObject<ShaderPropertySheet>(label)
    , m_Names{dynamic_array<FastPropertyName>(label), dynamic_array<FastPropertyName>(label),
              dynamic_array<FastPropertyName>(label), dynamic_array<FastPropertyName>(label),
              dynamic_array<FastPropertyName>(label)}
    , m_Descriptors{dynamic_array<uint32_t>(label), dynamic_array<uint32_t>(label), dynamic_array<uint32_t>(label),
                    dynamic_array<uint32_t>(label), dynamic_array<uint32_t>(label)}
    , m_Values(label)
{
}

int ShaderPropertySheet::FindPropertyOfKind(FastPropertyName name, ShaderPropertyKind kind) const
{
    const dynamic_array<FastPropertyName>& names = m_Names[kind];
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return int(i);
    return -1;
}

bool ShaderPropertySheet::SetValues(ShaderPropertyKind kind, FastPropertyName name, const void* values, int32_t count,
                                    size_t elementSize)
{
    const size_t bytes = size_t(count) * elementSize;
    const int index = FindPropertyOfKind(name, kind);
    // Same element count: the values are replaced where they lie.
    if (index >= 0 && GetShaderPropertyCount(m_Descriptors[kind][size_t(index)]) == uint32_t(count))
    {
        std::memcpy(m_Values.data() + GetShaderPropertyOffset(m_Descriptors[kind][size_t(index)]), values, bytes);
        return true;
    }
    // Every value starts 4-aligned; records that hold a pointer start 8-aligned.
    const size_t offset = elementSize % 8 == 0 ? (m_Values.size() + 7) & ~size_t(7) : m_Values.size();
    if (count <= 0 || uint32_t(count) > kShaderPropertyCountMask || offset > kShaderPropertyOffsetMask)
    {
        ErrorStringMsg("Shader property '%s' with %d elements does not fit the property sheet", name.GetName(), count);
        return false;
    }
    m_Values.resize_initialized(offset + bytes, 0);
    std::memcpy(m_Values.data() + offset, values, bytes);
    const uint32_t descriptor = uint32_t(offset) | (uint32_t(count) << kShaderPropertyCountShift);
    if (index >= 0)
    {
        m_Descriptors[kind][size_t(index)] = descriptor;
        return true;
    }
    m_Names[kind].push_back(name);
    m_Descriptors[kind].push_back(descriptor);
    return true;
}

bool ShaderPropertySheet::SetFloats(FastPropertyName name, const float* values, int32_t count)
{
    return SetValues(kShaderPropertyFloat, name, values, count, sizeof(float));
}

bool ShaderPropertySheet::SetVectors(FastPropertyName name, const Vector4f* values, int32_t count)
{
    return SetValues(kShaderPropertyVector, name, values, count, sizeof(Vector4f));
}

bool ShaderPropertySheet::SetMatrices(FastPropertyName name, const Matrix4x4f* values, int32_t count)
{
    return SetValues(kShaderPropertyMatrix, name, values, count, sizeof(Matrix4x4f));
}

void ShaderPropertySheet::SetBuffer(FastPropertyName name, ComputeBufferID buffer)
{
    SetValues(kShaderPropertyBuffer, name, &buffer, 1, sizeof(buffer));
}

Vector4f ShaderPropertySheet::GetVector(int index) const
{
    Vector4f value;
    std::memcpy(&value, m_Values.data() + GetShaderPropertyOffset(m_Descriptors[kShaderPropertyVector][size_t(index)]),
                sizeof(value));
    return value;
}

void ShaderPropertySheet::SetTextureByID(FastPropertyName name, Texture* texture, TextureID textureID, int32_t dimension)
{
    ShaderTexturePropertyValue value;
    value.textureID = textureID;
    value.dimension = dimension;
    value.texture = texture;
    SetValues(kShaderPropertyTexture, name, &value, 1, sizeof(value));
}

void ShaderPropertySheet::SetTextureToBuiltin(FastPropertyName name, int32_t texEnvIndex)
{
    ShaderTexturePropertyValue value;
    value.dimension = kTexDimAny;
    value.builtinTexEnv = texEnvIndex;
    SetValues(kShaderPropertyTexture, name, &value, 1, sizeof(value));
}

int32_t ShaderPropertySheet::FindTextureValueOffset(FastPropertyName name) const
{
    const int index = FindPropertyOfKind(name, kShaderPropertyTexture);
    return index < 0 ? -1 : int32_t(GetShaderPropertyOffset(m_Descriptors[kShaderPropertyTexture][size_t(index)]));
}

int32_t ShaderPropertySheet::FindBufferValueOffset(FastPropertyName name) const
{
    const int index = FindPropertyOfKind(name, kShaderPropertyBuffer);
    return index < 0 ? -1 : int32_t(GetShaderPropertyOffset(m_Descriptors[kShaderPropertyBuffer][size_t(index)]));
}

TextureID ShaderPropertySheet::FindTextureID(FastPropertyName name) const
{
    const int32_t offset = FindTextureValueOffset(name);
    if (offset < 0)
        return 0;
    ShaderTexturePropertyValue value;
    std::memcpy(&value, m_Values.data() + offset, sizeof(value));
    return value.textureID;
}

void ShaderPropertySheet::ClearTextureIDInGlobalProperties(TextureID textureID)
{
    ShaderPropertySheet* sheet = GetGlobalShaderPropertySheet();
    if (sheet == nullptr || textureID == 0)
        return;
    for (uint32_t descriptor : sheet->m_Descriptors[kShaderPropertyTexture])
    {
        ShaderTexturePropertyValue value;
        uint8_t* bytes = sheet->m_Values.data() + GetShaderPropertyOffset(descriptor);
        std::memcpy(&value, bytes, sizeof(value));
        if (value.textureID != textureID)
            continue;
        value.textureID = 0;
        value.texture = nullptr;
        std::memcpy(bytes, &value, sizeof(value));
    }
}

namespace
{
constexpr size_t kFlatHeaderBytes = 6 * sizeof(int32_t);
constexpr size_t kFlatTrailerBytes = 2 * sizeof(uint32_t);

size_t ElementBytesOf(int kind)
{
    switch (kind)
    {
        case kShaderPropertyFloat: return sizeof(float);
        case kShaderPropertyVector: return sizeof(Vector4f);
        case kShaderPropertyMatrix: return sizeof(Matrix4x4f);
        case kShaderPropertyTexture: return sizeof(ShaderTexturePropertyValue);
        default: return sizeof(ComputeBufferID);
    }
}
}

int ShaderPropertySheet::GetPropertyCount() const
{
    size_t count = 0;
    for (const dynamic_array<FastPropertyName>& names : m_Names)
        count += names.size();
    return int(count);
}

size_t ShaderPropertySheet::GetFlatSize() const
{
    return m_Values.size() + 8 * size_t(GetPropertyCount()) + kFlatHeaderBytes + kFlatTrailerBytes;
}

void ShaderPropertySheet::WriteFlat(void* destination) const
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    const size_t count = size_t(GetPropertyCount());
    int32_t begins[kShaderPropertyKindCount + 1];
    begins[0] = 0;
    for (int kind = 0; kind < kShaderPropertyKindCount; ++kind)
        begins[kind + 1] = begins[kind] + int32_t(m_Names[kind].size());
    std::memcpy(out, begins, kFlatHeaderBytes);
    uint8_t* names = out + kFlatHeaderBytes;
    uint8_t* descriptors = names + 4 * count;
    for (int kind = 0; kind < kShaderPropertyKindCount; ++kind)
    {
        const size_t n = m_Names[kind].size();
        if (n == 0)
            continue;
        std::memcpy(names + 4 * size_t(begins[kind]), m_Names[kind].data(), 4 * n);
        std::memcpy(descriptors + 4 * size_t(begins[kind]), m_Descriptors[kind].data(), 4 * n);
    }
    uint8_t* values = descriptors + 4 * count;
    if (!m_Values.empty())
        std::memcpy(values, m_Values.data(), m_Values.size());
    std::memset(values + m_Values.size(), 0, kFlatTrailerBytes);
}

bool ShaderPropertySheet::AttachFlat(const void* block, size_t size)
{
    for (int kind = 0; kind < kShaderPropertyKindCount; ++kind)
    {
        m_Names[kind].free_storage();
        m_Descriptors[kind].free_storage();
    }
    m_Values.free_storage();

    const uint8_t* bytes = static_cast<const uint8_t*>(block);
    int32_t begins[kShaderPropertyKindCount + 1];
    bool valid = bytes != nullptr && size >= kFlatHeaderBytes + kFlatTrailerBytes;
    if (valid)
        std::memcpy(begins, bytes, kFlatHeaderBytes);
    for (int kind = 0; valid && kind < kShaderPropertyKindCount; ++kind)
        valid = begins[0] == 0 && begins[kind + 1] >= begins[kind];
    const size_t count = valid ? size_t(begins[kShaderPropertyKindCount]) : 0;
    valid = valid && count <= (size - kFlatHeaderBytes - kFlatTrailerBytes) / 8;
    const size_t valueBytes = valid ? size - kFlatHeaderBytes - kFlatTrailerBytes - 8 * count : 0;
    const uint8_t* names = bytes + kFlatHeaderBytes;
    const uint8_t* descriptors = names + 4 * count;
    for (int kind = 0; valid && kind < kShaderPropertyKindCount; ++kind)
        for (int32_t i = begins[kind]; valid && i < begins[kind + 1]; ++i)
        {
            uint32_t descriptor;
            std::memcpy(&descriptor, descriptors + 4 * size_t(i), sizeof(descriptor));
            valid = size_t(GetShaderPropertyOffset(descriptor)) + GetShaderPropertyCount(descriptor) * ElementBytesOf(kind) <= valueBytes;
        }
    if (!valid)
    {
        ErrorStringMsg("Flat shader property sheet of %zu bytes is damaged", size);
        return false;
    }
    // Views: the arrays never free or grow into the block (the first growth copies out).
    uint8_t* writable = const_cast<uint8_t*>(bytes);
    for (int kind = 0; kind < kShaderPropertyKindCount; ++kind)
    {
        const size_t first = size_t(begins[kind]);
        const size_t last = size_t(begins[kind + 1]);
        FastPropertyName* kindNames = reinterpret_cast<FastPropertyName*>(writable + kFlatHeaderBytes);
        uint32_t* kindDescriptors = reinterpret_cast<uint32_t*>(writable + kFlatHeaderBytes + 4 * count);
        m_Names[kind].assign_external(kindNames + first, kindNames + last);
        m_Descriptors[kind].assign_external(kindDescriptors + first, kindDescriptors + last);
    }
    uint8_t* values = writable + kFlatHeaderBytes + 8 * count;
    m_Values.assign_external(values, values + valueBytes);
    return true;
}
static_assert(sizeof(FastPropertyName) == 4, "a flat sheet holds 32-bit names");
