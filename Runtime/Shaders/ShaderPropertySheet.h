// A set of named shader properties of five kinds (floats, vectors, matrices, textures, buffers).
// Each property has a 32-bit descriptor: the byte offset of its values in the sheet's value bytes
// (low 20 bits) and its element count (the next 10 bits). Floats take 4 bytes per element,
// vectors 16, matrices 64, a texture one ShaderTexturePropertyValue, a buffer its 32-bit handle.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/SharedObject.h"

class Texture;

enum ShaderPropertyKind : int32_t
{
    kShaderPropertyFloat = 0,
    kShaderPropertyVector = 1,
    kShaderPropertyMatrix = 2,
    kShaderPropertyTexture = 3,
    kShaderPropertyBuffer = 4,
    kShaderPropertyKindCount = 5,
};

constexpr uint32_t kShaderPropertyOffsetMask = 0xFFFFF;
constexpr uint32_t kShaderPropertyCountShift = 20;
constexpr uint32_t kShaderPropertyCountMask = 0x3FF;

inline uint32_t GetShaderPropertyOffset(uint32_t descriptor) { return descriptor & kShaderPropertyOffsetMask; }
inline uint32_t GetShaderPropertyCount(uint32_t descriptor)
{
    return (descriptor >> kShaderPropertyCountShift) & kShaderPropertyCountMask;
}

// A texture property's value: the texture id first, its dimension second (the layout the device's
// built-in texture environments share); a property that stands for a built-in environment names
// its index, else -1.
struct ShaderTexturePropertyValue
{
    TextureID textureID = 0;
    int32_t dimension = kTexDim2D;
    int32_t builtinTexEnv = -1;
    int32_t reserved = 0;
    Texture* texture = nullptr;
};

// Reference-counted when shared with the render thread (the last release destroys it with its
// label); a sheet embedded in another object or on the stack is destroyed in place.
class ShaderPropertySheet : public ThreadSharedObject<ShaderPropertySheet>
{
public:
    explicit ShaderPropertySheet(MemLabelId label = MemLabelIdentifier::Shader);
    virtual ~ShaderPropertySheet() {}

    // Each setter replaces the property's values, adding the property when the sheet has none of
    // that name and kind. False, with a logged error, when the values do not fit a descriptor.
    bool SetFloats(FastPropertyName name, const float* values, int32_t count);
    bool SetVectors(FastPropertyName name, const Vector4f* values, int32_t count);
    bool SetMatrices(FastPropertyName name, const Matrix4x4f* values, int32_t count);
    void SetFloat(FastPropertyName name, float value) { SetFloats(name, &value, 1); }
    void SetVector(FastPropertyName name, const Vector4f& value) { SetVectors(name, &value, 1); }
    void SetMatrix(FastPropertyName name, const Matrix4x4f& value) { SetMatrices(name, &value, 1); }
    void SetBuffer(FastPropertyName name, ComputeBufferID buffer);

    // Makes the texture property refer to the texture (its object may be null when only the id
    // is known), adding the property when the sheet has none of that name.
    void SetTextureByID(FastPropertyName name, Texture* texture, TextureID textureID, int32_t dimension = kTexDim2D);
    // Makes the texture property stand for the device's built-in texture environment.
    void SetTextureToBuiltin(FastPropertyName name, int32_t texEnvIndex);
    // The texture id of the named property; 0 when the sheet has none.
    TextureID FindTextureID(FastPropertyName name) const;
    // A destroyed texture's id leaves the global sheet: every texture property holding it is
    // set to 0.
    static void ClearTextureIDInGlobalProperties(TextureID textureID);

    int GetVectorCount() const { return GetPropertyCount(kShaderPropertyVector); }
    FastPropertyName GetVectorName(int index) const { return m_Names[kShaderPropertyVector][size_t(index)]; }
    Vector4f GetVector(int index) const;

    int GetPropertyCount(ShaderPropertyKind kind) const { return int(m_Names[kind].size()); }
    // Properties of every kind.
    int GetPropertyCount() const;
    // The index of the named property among the sheet's properties of the kind, or -1.
    int FindPropertyOfKind(FastPropertyName name, ShaderPropertyKind kind) const;
    uint32_t GetPropertyDescriptor(ShaderPropertyKind kind, int index) const { return m_Descriptors[kind][size_t(index)]; }
    const uint8_t* GetValueBytes() const { return m_Values.data(); }
    size_t GetValueByteCount() const { return m_Values.size(); }
    // Byte offset of the named texture's ShaderTexturePropertyValue, or -1.
    int32_t FindTextureValueOffset(FastPropertyName name) const;
    // Byte offset of the named buffer's 32-bit handle, or -1.
    int32_t FindBufferValueOffset(FastPropertyName name) const;

    // The flat form, one block in native byte order: the six kind boundaries (int32: first
    // float, vector, matrix, texture, buffer property, then the count n), the n names, the n
    // descriptors, the value bytes, then two 32-bit hashes (0: this sheet keeps none).
    // GetFlatSize = value bytes + 8 n + 32.
    size_t GetFlatSize() const;
    void WriteFlat(void* destination) const;
    // Makes the sheet a view of a flat block, nothing copied: the block must stay alive and
    // 8-aligned while the sheet is used. False, with a logged error and the sheet left empty,
    // when the block's counts, boundaries or value ranges do not fit its size.
    bool AttachFlat(const void* block, size_t size);

private:
    bool SetValues(ShaderPropertyKind kind, FastPropertyName name, const void* values, int32_t count, size_t elementSize);

    dynamic_array<FastPropertyName> m_Names[kShaderPropertyKindCount];
    dynamic_array<uint32_t> m_Descriptors[kShaderPropertyKindCount];
    dynamic_array<uint8_t> m_Values;
};
