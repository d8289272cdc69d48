// The container every shader value travels in: a material's properties, a renderer's block, the
// global values, one draw's values, a compute dispatch's arguments. Properties of five kinds
// (floats, vectors, matrices, textures, buffers) share one name array and one descriptor array,
// grouped by kind so that a lookup scans one kind's range; the value bytes lie in the order the
// properties were added. A descriptor holds the value's byte offset (bits 0-19), its element
// count (bits 20-29, 1 to 1023), the colour flag (bit 30: stored linear in a linear project) and
// the texture companion flag (bit 31). Every texture property carries three companion vectors:
// N_ST (scale, offset), N_TexelSize (1/w, 1/h, w, h) and N_HDR (decode values). Properties are
// never removed one by one, and a property's kind, offset and count never change once added.
//
// Not locked: one thread writes a sheet; others read it through a flat copy or once the writer
// is done.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"
#include "Runtime/ShaderProperties/TextureBinding.h"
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
constexpr uint32_t kShaderPropertyColorBit = 0x40000000u;
constexpr uint32_t kShaderPropertyTextureCompanionBit = 0x80000000u;
constexpr int32_t kShaderPropertyMaxArraySize = 1023;

// Flags of the adding operations and setters.
enum ShaderPropertyFlags : uint32_t
{
    kShaderPropertyFlagNone = 0,
    kShaderPropertyFlagColor = 1,     // the value is a colour
    kShaderPropertyFlagAlwaysAdd = 2, // no search: a new property every time
};

inline uint32_t GetShaderPropertyOffset(uint32_t descriptor) { return descriptor & kShaderPropertyOffsetMask; }
inline uint32_t GetShaderPropertyCount(uint32_t descriptor)
{
    return (descriptor >> kShaderPropertyCountShift) & kShaderPropertyCountMask;
}
// Bytes of one element of a kind: 4, 16, 64, 36 (a texture value), 4 (a buffer handle).
uint32_t GetShaderPropertyElementSize(int32_t kind);

enum ShaderTextureCompanion : int32_t
{
    kShaderTextureScaleOffset = 0, // "_ST"
    kShaderTextureTexelSize = 1,   // "_TexelSize"
    kShaderTextureHDRDecode = 2,   // "_HDR"
    kShaderTextureCompanionCount = 3,
};

// A texture property's value: the binding, the property's default texture name (-1 for none)
// and the indices of its companion vectors counted from the first vector (-1 until they exist).
// Vectors are only appended to the end of their range, so these stay valid whatever is added
// later.
struct ShaderTextureValue
{
    TextureBinding binding;
    FastPropertyName defaultName;
    int32_t companions[kShaderTextureCompanionCount] = {-1, -1, -1};
};
static_assert(sizeof(ShaderTextureValue) == 36, "a texture value is nine 32-bit fields");

// The names a texture setter takes: the texture's and its three companions'; a companion of -1 is
// the texture's text plus its suffix, interned when first needed.
struct TexturePropertyName
{
    FastPropertyName name;
    FastPropertyName companions[kShaderTextureCompanionCount];

    TexturePropertyName() = default;
    explicit TexturePropertyName(FastPropertyName textureName) : name(textureName) {}
};

// What a texture object tells the texture setters; the texture class installs the answer (it
// lives in a layer above this one). fullSize: the id the texture reports and its full size, else
// its own id and the size of its data. False when the texture declines to be bound now.
typedef bool (*ShaderTextureQuery)(const Texture& texture, bool fullSize, TexEnvData& out);
void SetShaderTextureQuery(ShaderTextureQuery query);

class ShaderPropertySheet : public ThreadSharedObject<ShaderPropertySheet>
{
public:
    explicit ShaderPropertySheet(MemLabelId label = MemLabelIdentifier::Shader);
    // Every field copied; the arrays are this sheet's own.
    ShaderPropertySheet(MemLabelId label, const ShaderPropertySheet& other);
    virtual ~ShaderPropertySheet();
    // Whether properties outside the layout wait to be sorted in (dynamic sheets).
    virtual bool HasDynamicProperties() const { return false; }

    // The other's kind boundaries, arrays and hashes; the label stays.
    void CopyFrom(const ShaderPropertySheet& other);
    // Empty, hashes 0; keepMemory keeps the arrays' storage for a refill.
    void Clear(bool keepMemory);
    void ReserveProperties(size_t count);
    void ReserveValueBytes(size_t bytes);
    // Frees the arrays of a sheet embedded in another object or on the stack.
    void DestroyInPlace();

    // Lookups scan one kind's range; -1 when absent.
    int FindPropertyOfKind(FastPropertyName name, int32_t kind) const
    {
        if (uint32_t(kind) >= uint32_t(kShaderPropertyKindCount))
            return -1;
        const FastPropertyName* names = m_Names.data();
        for (int32_t i = m_KindBegin[kind], end = m_KindBegin[kind + 1]; i < end; ++i)
            if (names[i].index == name.index)
                return i;
        return -1;
    }
    int FindFloatProperty(FastPropertyName name) const { return FindPropertyOfKind(name, kShaderPropertyFloat); }
    int FindVectorProperty(FastPropertyName name) const { return FindPropertyOfKind(name, kShaderPropertyVector); }
    int32_t FindFloatValueOffset(FastPropertyName name) const { return FindValueOffset(name, kShaderPropertyFloat); }
    int32_t FindVectorValueOffset(FastPropertyName name) const { return FindValueOffset(name, kShaderPropertyVector); }
    int32_t FindTextureValueOffset(FastPropertyName name) const { return FindValueOffset(name, kShaderPropertyTexture); }
    int32_t FindValueOffset(FastPropertyName name, int32_t kind) const
    {
        const int index = FindPropertyOfKind(name, kind);
        return index < 0 ? -1 : int32_t(GetShaderPropertyOffset(m_Descriptors.data()[index]));
    }
    bool HasProperty(FastPropertyName name) const;
    // The stored value; a colour reads back in gamma space in a linear project.
    float GetFloat(int index) const;
    Vector4f GetVector(int index) const;

    // The layout as it is: kind k covers GetKindBegin(k) to GetKindBegin(k + 1) - 1.
    int32_t GetKindBegin(int32_t kind) const { return m_KindBegin[kind]; }
    int GetPropertyCount() const { return m_KindBegin[kShaderPropertyKindCount]; }
    int GetPropertyCount(int32_t kind) const { return m_KindBegin[kind + 1] - m_KindBegin[kind]; }
    bool IsEmpty() const { return GetPropertyCount() == 0; }
    FastPropertyName GetName(int index) const { return m_Names[size_t(index)]; }
    uint32_t GetDescriptor(int index) const { return m_Descriptors[size_t(index)]; }
    const uint8_t* GetValueBytes() const { return m_Values.data(); }
    size_t GetValueByteCount() const { return m_Values.size(); }
    // The texture value at a byte offset FindTextureValueOffset gave.
    const ShaderTextureValue& GetTextureValueAt(int32_t offset) const
    {
        return *reinterpret_cast<const ShaderTextureValue*>(m_Values.data() + offset);
    }
    uint32_t GetHash() const { return m_Hash; }
    uint32_t GetLayoutHash() const { return m_LayoutHash; }

    // A new property at the end of its kind's range, its value bytes appended (not set: the caller
    // writes them). -1, with a logged error, for a count outside 1 to 1023 or when the values would
    // pass the 1 MiB the descriptors can address.
    int AddNewProperty(FastPropertyName name, int32_t kind, int32_t count);
    // The property of that kind and name, added with count elements when absent (always with
    // kShaderPropertyFlagAlwaysAdd); kShaderPropertyFlagColor marks it a colour for good.
    int GetOrAddProperty(FastPropertyName name, int32_t kind, int32_t count, uint32_t flags);

    // Element 0 of the property, added when absent. Nothing happens when it cannot be added.
    void SetFloat(FastPropertyName name, float value, uint32_t flags = kShaderPropertyFlagNone);
    void SetVector(FastPropertyName name, const Vector4f& value, uint32_t flags = kShaderPropertyFlagNone);
    void SetMatrix(FastPropertyName name, const Matrix4x4f& value, uint32_t flags = kShaderPropertyFlagNone);
    void SetBuffer(FastPropertyName name, ComputeBufferID buffer, uint32_t flags = kShaderPropertyFlagNone);
    // One component (0 to 3) of a vector; a new vector starts from the default.
    void SetVectorComponent(FastPropertyName name, int component, const Vector4f& defaultValue, uint32_t flags, float value);
    // A whole array of floats, vectors or matrices (data null: zeros). Counts above 1023 and above
    // an existing property's size are capped with a warning. The property's index; -1 for 0.
    int SetArrayProperty(FastPropertyName name, int32_t kind, const void* data, int32_t count);

    // Texture properties. The first two bind a texture object (null: nothing) and set its texel
    // size and decode values: its own id and data size, or the id it reports and its full size.
    void SetTexture(const TexturePropertyName& names, const Texture* texture);
    void SetTextureFullSize(const TexturePropertyName& names, const Texture* texture);
    void SetTextureWithScaleOffset(const TexturePropertyName& names, const Texture* texture, const Vector2f& scale, const Vector2f& offset);
    void SetTextureFullSizeWithScaleOffset(const TexturePropertyName& names, const Texture* texture, const Vector2f& scale, const Vector2f& offset);
    // Only the _ST vector; components within 1e-6 of 1 (scale) or 0 (offset) become exact.
    void SetTextureScaleOffset(const TexturePropertyName& names, const Vector2f& scale, const Vector2f& offset);
    void SetTextureFromTexEnvData(const TexturePropertyName& names, const TexEnvData* data);
    // A 2D binding with its texel size (id 0: nothing bound); decode values (1, 1, 0, 0).
    void SetTextureWithTexelSize(const TexturePropertyName& names, TextureID textureID, int32_t width, int32_t height, float texelWidth,
                                 float texelHeight);
    // A bare binding: no companion vectors are made.
    void SetTextureWithID(FastPropertyName name, TextureID textureID, int32_t dimension, int32_t extraValue = 0);
    // A whole texture value, its companion indices included.
    void SetTextureValue(FastPropertyName name, const ShaderTextureValue& value);
    // The byte offset of the texture value, adding the property with its companions when absent.
    int32_t FindOrAddTextureProperty(const TexturePropertyName& names);
    // The texture id bound to the named property; 0 when the sheet has none.
    TextureID FindTextureID(FastPropertyName name) const;

    // One property of another sheet: a vector with its colour and companion bits, a texture with
    // its binding, default name and companions.
    void CopyVectorPropertyFrom(const ShaderPropertySheet& other, int index);
    void CopyTexturePropertyFrom(const ShaderPropertySheet& other, FastPropertyName name);
    // Every texture property bound to the id is bound to nothing; companions stay.
    void RemoveTextureID(TextureID textureID);

    // Hash = XXH32 of the values seeded with the layout hash, which is XXH32 of the descriptors
    // seeded with XXH32 of the names (seed 0x8F37154B); both 0 for an empty sheet. Setters leave
    // them as they are.
    void ComputeHash();

    // The flat form, one block in native byte order: the six kind boundaries (int32), the n names,
    // the n descriptors, the value bytes, the hash, the layout hash. GetFlatSize = values + 8 n + 32.
    size_t GetFlatSize() const;
    void WriteFlat(void* destination) const;
    // Makes the sheet a view of a flat block, nothing copied or freed later: the block must stay
    // alive and 4-aligned while the sheet is used. False, with a logged error and the sheet left
    // empty, when the block's counts, boundaries or value ranges do not fit its size.
    bool AttachFlat(const void* block, size_t size);

protected:
    uint8_t* ValueAt(uint32_t descriptor) { return m_Values.data() + GetShaderPropertyOffset(descriptor); }
    const uint8_t* ValueAt(uint32_t descriptor) const { return m_Values.data() + GetShaderPropertyOffset(descriptor); }
    ShaderTextureValue& TextureValueAt(int32_t offset) { return *reinterpret_cast<ShaderTextureValue*>(m_Values.data() + offset); }
    // Appends value bytes; the offset, or -1 (logged) when the descriptors could not address them.
    int32_t GrowValues(size_t bytes, FastPropertyName name);
    // Whether colour values are stored converted (a linear project).
    static bool StoresLinearColors();
    // An attached (flat) sheet copies its arrays out before its first change.
    void EnsureOwnStorage();

    int32_t m_KindBegin[kShaderPropertyKindCount + 1];
    dynamic_array<FastPropertyName> m_Names;
    dynamic_array<uint32_t> m_Descriptors;
    dynamic_array<uint8_t> m_Values;
    uint32_t m_Hash;
    uint32_t m_LayoutHash;

private:
    void BindTextureObject(const TexturePropertyName& names, const Texture* texture, bool fullSize);
    void BindNothing(int32_t offset, const TexturePropertyName& names);
    void StoreCompanion(int32_t textureOffset, const TexturePropertyName& names, int32_t companion, const Vector4f& value);
};
