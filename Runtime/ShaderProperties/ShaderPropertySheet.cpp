#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include <xxhash.h>
#include <cmath>
#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
constexpr uint32_t kSheetHashSeed = 0x8F37154Bu;
constexpr size_t kValueBytesLimit = size_t(kShaderPropertyOffsetMask) + 1;
constexpr size_t kFlatHeaderBytes = (kShaderPropertyKindCount + 1) * sizeof(int32_t);
constexpr size_t kFlatTrailerBytes = 2 * sizeof(uint32_t);

const char* const kCompanionSuffixes[kShaderTextureCompanionCount] = {"_ST", "_TexelSize", "_HDR"};
const Vector4f kNoTextureTexelSize(1.0f, 1.0f, 1.0f, 1.0f);
const Vector4f kNoTextureDecodeValues(1.0f, 1.0f, 0.0f, 0.0f);
const Vector4f kDefaultScaleOffset(1.0f, 1.0f, 0.0f, 0.0f);

ShaderTextureQuery s_TextureQuery = nullptr;

// A fresh texture value: nothing bound, any dimension accepted, no default name.
ShaderTextureValue FreshTextureValue()
{
    return ShaderTextureValue();
}

Vector4f ToLinear(const Vector4f& value)
{
    return Vector4f(GammaToLinearSpace(value.x), GammaToLinearSpace(value.y), GammaToLinearSpace(value.z), value.w);
}

// Within 1e-6 of the target, both components become exactly the target.
Vector2f Snapped(const Vector2f& value, float target)
{
    if (std::fabs(value.x - target) < 1e-6f && std::fabs(value.y - target) < 1e-6f)
        return Vector2f(target, target);
    return value;
}
} // namespace

uint32_t GetShaderPropertyElementSize(int32_t kind)
{
    switch (kind)
    {
        case kShaderPropertyFloat: return sizeof(float);
        case kShaderPropertyVector: return sizeof(Vector4f);
        case kShaderPropertyMatrix: return sizeof(Matrix4x4f);
        case kShaderPropertyTexture: return sizeof(ShaderTextureValue);
        case kShaderPropertyBuffer: return sizeof(ComputeBufferID);
        default: return 0;
    }
}

void SetShaderTextureQuery(ShaderTextureQuery query)
{
    s_TextureQuery = query;
}

ShaderPropertySheet::ShaderPropertySheet(MemLabelId label)
    : ThreadSharedObject<ShaderPropertySheet>(label)
    , m_KindBegin{0, 0, 0, 0, 0, 0}
    , m_Names(label)
    , m_Descriptors(label)
    , m_Values(label)
    , m_Hash(0)
    , m_LayoutHash(0)
{
}

ShaderPropertySheet::ShaderPropertySheet(MemLabelId label, const ShaderPropertySheet& other)
    : ShaderPropertySheet(label)
{
    CopyFrom(other);
}

ShaderPropertySheet::~ShaderPropertySheet()
{
}

void ShaderPropertySheet::CopyFrom(const ShaderPropertySheet& other)
{
    if (&other == this)
        return;
    std::memcpy(m_KindBegin, other.m_KindBegin, sizeof(m_KindBegin));
    // Owned copies, whatever the other's arrays are.
    m_Names.free_storage();
    m_Descriptors.free_storage();
    m_Values.free_storage();
    m_Names.assign(other.m_Names.begin(), other.m_Names.end());
    m_Descriptors.assign(other.m_Descriptors.begin(), other.m_Descriptors.end());
    m_Values.assign(other.m_Values.begin(), other.m_Values.end());
    m_Hash = other.m_Hash;
    m_LayoutHash = other.m_LayoutHash;
}

void ShaderPropertySheet::Clear(bool keepMemory)
{
    std::memset(m_KindBegin, 0, sizeof(m_KindBegin));
    m_Hash = m_LayoutHash = 0;
    // Attached storage is the block's: a refill must never write into it.
    if (keepMemory && m_Names.owns_data() && m_Descriptors.owns_data() && m_Values.owns_data())
    {
        m_Names.clear();
        m_Descriptors.clear();
        m_Values.clear();
        return;
    }
    DestroyInPlace();
}

void ShaderPropertySheet::ReserveProperties(size_t count)
{
    EnsureOwnStorage();
    m_Names.reserve(count);
    m_Descriptors.reserve(count);
}

void ShaderPropertySheet::ReserveValueBytes(size_t bytes)
{
    EnsureOwnStorage();
    m_Values.reserve(bytes);
}

void ShaderPropertySheet::DestroyInPlace()
{
    std::memset(m_KindBegin, 0, sizeof(m_KindBegin));
    m_Hash = m_LayoutHash = 0;
    m_Names.free_storage();
    m_Descriptors.free_storage();
    m_Values.free_storage();
}

void ShaderPropertySheet::EnsureOwnStorage()
{
    if (!m_Names.owns_data())
        m_Names.reserve_exact(m_Names.size());
    if (!m_Descriptors.owns_data())
        m_Descriptors.reserve_exact(m_Descriptors.size());
    if (!m_Values.owns_data())
        m_Values.reserve_exact(m_Values.size());
}

bool ShaderPropertySheet::StoresLinearColors()
{
    return GetActiveColorSpace() == kLinearColorSpace;
}

// ---------------------------------------------------------------------------------------------
// Lookups

bool ShaderPropertySheet::HasProperty(FastPropertyName name) const
{
    for (size_t i = 0, count = size_t(GetPropertyCount()); i < count; ++i)
        if (m_Names[i] == name)
            return true;
    return false;
}

float ShaderPropertySheet::GetFloat(int index) const
{
    const uint32_t descriptor = m_Descriptors[size_t(index)];
    float value;
    std::memcpy(&value, ValueAt(descriptor), sizeof(value));
    if ((descriptor & kShaderPropertyColorBit) != 0 && StoresLinearColors())
        value = LinearToGammaSpace(value);
    return value;
}

Vector4f ShaderPropertySheet::GetVector(int index) const
{
    const uint32_t descriptor = m_Descriptors[size_t(index)];
    Vector4f value;
    std::memcpy(&value, ValueAt(descriptor), sizeof(value));
    if ((descriptor & kShaderPropertyColorBit) != 0 && StoresLinearColors())
        value = Vector4f(LinearToGammaSpace(value.x), LinearToGammaSpace(value.y), LinearToGammaSpace(value.z), value.w);
    return value;
}

TextureID ShaderPropertySheet::FindTextureID(FastPropertyName name) const
{
    const int32_t offset = FindTextureValueOffset(name);
    return offset < 0 ? 0 : GetTextureValueAt(offset).binding.textureID;
}

// ---------------------------------------------------------------------------------------------
// Adding

int32_t ShaderPropertySheet::GrowValues(size_t bytes, FastPropertyName name)
{
    const size_t offset = m_Values.size();
    if (offset + bytes > kValueBytesLimit)
    {
        ErrorStringMsg("Property sheet value storage exceeds 1 MiB; property '%s' not added", name.GetName());
        return -1;
    }
    m_Values.resize_uninitialized(offset + bytes);
    return int32_t(offset);
}

int ShaderPropertySheet::AddNewProperty(FastPropertyName name, int32_t kind, int32_t count)
{
    if (kind < 0 || kind >= kShaderPropertyKindCount || count < 1 || count > kShaderPropertyMaxArraySize)
    {
        ErrorStringMsg("Property (%s) of kind %d cannot hold %d elements", name.GetName(), kind, count);
        return -1;
    }
    EnsureOwnStorage();
    const int32_t offset = GrowValues(size_t(count) * GetShaderPropertyElementSize(kind), name);
    if (offset < 0)
        return -1;
    const int32_t index = m_KindBegin[kind + 1];
    m_Names.insert(m_Names.begin() + index, name);
    m_Descriptors.insert(m_Descriptors.begin() + index, uint32_t(offset) | (uint32_t(count) << kShaderPropertyCountShift));
    for (int32_t k = kind + 1; k <= kShaderPropertyKindCount; ++k)
        ++m_KindBegin[k];
    return index;
}

int ShaderPropertySheet::GetOrAddProperty(FastPropertyName name, int32_t kind, int32_t count, uint32_t flags)
{
    int index = (flags & kShaderPropertyFlagAlwaysAdd) != 0 ? -1 : FindPropertyOfKind(name, kind);
    if (index < 0)
        index = AddNewProperty(name, kind, count);
    else
        EnsureOwnStorage();
    if (index >= 0 && (flags & kShaderPropertyFlagColor) != 0)
        m_Descriptors[size_t(index)] |= kShaderPropertyColorBit;
    return index;
}

// ---------------------------------------------------------------------------------------------
// Setters

void ShaderPropertySheet::SetFloat(FastPropertyName name, float value, uint32_t flags)
{
    const int index = GetOrAddProperty(name, kShaderPropertyFloat, 1, flags);
    if (index < 0)
        return;
    const uint32_t descriptor = m_Descriptors[size_t(index)];
    if ((descriptor & kShaderPropertyColorBit) != 0 && StoresLinearColors())
        value = GammaToLinearSpace(value);
    std::memcpy(ValueAt(descriptor), &value, sizeof(value));
}

void ShaderPropertySheet::SetVector(FastPropertyName name, const Vector4f& value, uint32_t flags)
{
    const int index = GetOrAddProperty(name, kShaderPropertyVector, 1, flags);
    if (index < 0)
        return;
    const uint32_t descriptor = m_Descriptors[size_t(index)];
    const Vector4f stored = (descriptor & kShaderPropertyColorBit) != 0 && StoresLinearColors() ? ToLinear(value) : value;
    std::memcpy(ValueAt(descriptor), &stored, sizeof(stored));
}

void ShaderPropertySheet::SetMatrix(FastPropertyName name, const Matrix4x4f& value, uint32_t flags)
{
    const int index = GetOrAddProperty(name, kShaderPropertyMatrix, 1, flags);
    if (index >= 0)
        std::memcpy(ValueAt(m_Descriptors[size_t(index)]), value.m_Data, sizeof(Matrix4x4f));
}

void ShaderPropertySheet::SetBuffer(FastPropertyName name, ComputeBufferID buffer, uint32_t flags)
{
    const int index = GetOrAddProperty(name, kShaderPropertyBuffer, 1, flags);
    if (index >= 0)
        std::memcpy(ValueAt(m_Descriptors[size_t(index)]), &buffer, sizeof(buffer));
}

void ShaderPropertySheet::SetVectorComponent(FastPropertyName name, int component, const Vector4f& defaultValue, uint32_t flags, float value)
{
    if (component < 0 || component > 3)
    {
        ErrorStringMsg("Vector component %d of property (%s) does not exist", component, name.GetName());
        return;
    }
    const bool linear = StoresLinearColors();
    Vector4f start;
    const int existing = (flags & kShaderPropertyFlagAlwaysAdd) != 0 ? -1 : FindVectorProperty(name);
    if (existing >= 0)
        std::memcpy(&start, ValueAt(m_Descriptors[size_t(existing)]), sizeof(start));
    else
        start = component < 3 && (flags & kShaderPropertyFlagColor) != 0 && linear ? ToLinear(defaultValue) : defaultValue;
    const int index = GetOrAddProperty(name, kShaderPropertyVector, 1, flags);
    if (index < 0)
        return;
    const uint32_t descriptor = m_Descriptors[size_t(index)];
    if (component < 3 && (descriptor & kShaderPropertyColorBit) != 0 && linear)
        value = GammaToLinearSpace(value);
    float* components = &start.x;
    components[component] = value;
    std::memcpy(ValueAt(descriptor), &start, sizeof(start));
}

int ShaderPropertySheet::SetArrayProperty(FastPropertyName name, int32_t kind, const void* data, int32_t count)
{
    if (count <= 0)
        return -1;
    if (kind == kShaderPropertyTexture || GetShaderPropertyElementSize(kind) == 0)
    {
        ErrorStringMsg("Property (%s) of kind %d cannot be set as an array", name.GetName(), kind);
        return -1;
    }
    if (count > kShaderPropertyMaxArraySize)
    {
        WarningStringMsg("Property (%s) exceeds maximum allowed array size (%d). Cap to (%d).", name.GetName(), count,
                         kShaderPropertyMaxArraySize);
        count = kShaderPropertyMaxArraySize;
    }
    const int index = GetOrAddProperty(name, kind, count, kShaderPropertyFlagNone);
    if (index < 0)
        return -1;
    const uint32_t descriptor = m_Descriptors[size_t(index)];
    const int32_t existing = int32_t(GetShaderPropertyCount(descriptor));
    if (existing < count)
    {
        WarningStringMsg("Property (%s) exceeds previous array size (%d vs %d). Cap to previous size.", name.GetName(), count, existing);
        count = existing;
    }
    const size_t bytes = size_t(count) * GetShaderPropertyElementSize(kind);
    if (data != nullptr)
        std::memcpy(ValueAt(descriptor), data, bytes);
    else
        std::memset(ValueAt(descriptor), 0, bytes);
    return index;
}

// ---------------------------------------------------------------------------------------------
// Textures

void ShaderPropertySheet::StoreCompanion(int32_t textureOffset, const TexturePropertyName& names, int32_t companion, const Vector4f& value)
{
    int32_t vectorIndex = TextureValueAt(textureOffset).companions[companion];
    // A value copied from another sheet may carry indices this sheet does not have.
    if (vectorIndex < 0 || vectorIndex >= GetPropertyCount(kShaderPropertyVector))
    {
        FastPropertyName companionName = names.companions[companion];
        if (!companionName.IsValid())
        {
            if (!names.name.IsValid())
                return;
            basic_string text(names.name.GetName(), MemLabelIdentifier::TempAlloc);
            text.append(kCompanionSuffixes[companion]);
            companionName.Init(text.c_str());
        }
        const int index = GetOrAddProperty(companionName, kShaderPropertyVector, 1, kShaderPropertyFlagNone);
        if (index < 0)
            return;
        m_Descriptors[size_t(index)] |= kShaderPropertyTextureCompanionBit;
        vectorIndex = index - m_KindBegin[kShaderPropertyVector];
        TextureValueAt(textureOffset).companions[companion] = vectorIndex;
    }
    const uint32_t descriptor = m_Descriptors[size_t(m_KindBegin[kShaderPropertyVector] + vectorIndex)];
    std::memcpy(ValueAt(descriptor), &value, sizeof(value));
}

int32_t ShaderPropertySheet::FindOrAddTextureProperty(const TexturePropertyName& names)
{
    int32_t offset = FindTextureValueOffset(names.name);
    if (offset >= 0)
    {
        EnsureOwnStorage();
        return offset;
    }
    const int index = AddNewProperty(names.name, kShaderPropertyTexture, 1);
    if (index < 0)
        return -1;
    offset = int32_t(GetShaderPropertyOffset(m_Descriptors[size_t(index)]));
    const ShaderTextureValue fresh = FreshTextureValue();
    std::memcpy(m_Values.data() + offset, &fresh, sizeof(fresh));
    StoreCompanion(offset, names, kShaderTextureScaleOffset, kDefaultScaleOffset);
    StoreCompanion(offset, names, kShaderTextureTexelSize, kNoTextureTexelSize);
    StoreCompanion(offset, names, kShaderTextureHDRDecode, kNoTextureDecodeValues);
    return offset;
}

void ShaderPropertySheet::BindNothing(int32_t offset, const TexturePropertyName& names)
{
    TextureBinding& binding = TextureValueAt(offset).binding;
    binding.textureID = 0;
    binding.dimension = kTexDimNone;
    binding.extraValue = 0;
    binding.multisampled = 0;
    StoreCompanion(offset, names, kShaderTextureTexelSize, kNoTextureTexelSize);
    StoreCompanion(offset, names, kShaderTextureHDRDecode, kNoTextureDecodeValues);
}

void ShaderPropertySheet::BindTextureObject(const TexturePropertyName& names, const Texture* texture, bool fullSize)
{
    const int32_t offset = FindOrAddTextureProperty(names);
    if (offset < 0)
        return;
    TexEnvData data;
    if (texture == nullptr || s_TextureQuery == nullptr || !s_TextureQuery(*texture, fullSize, data))
    {
        BindNothing(offset, names);
        return;
    }
    TextureBinding::SetChecked(TextureValueAt(offset).binding, data.textureID, data.dimension, data.bindingUsage, data.multisampled ? 1 : 0,
                               names.name);
    StoreCompanion(offset, names, kShaderTextureTexelSize, Vector4f(data.texelSize.x, data.texelSize.y, data.width, data.height));
    StoreCompanion(offset, names, kShaderTextureHDRDecode, data.decodeValues);
}

void ShaderPropertySheet::SetTexture(const TexturePropertyName& names, const Texture* texture)
{
    BindTextureObject(names, texture, false);
}

void ShaderPropertySheet::SetTextureFullSize(const TexturePropertyName& names, const Texture* texture)
{
    BindTextureObject(names, texture, true);
}

void ShaderPropertySheet::SetTextureWithScaleOffset(const TexturePropertyName& names, const Texture* texture, const Vector2f& scale,
                                                    const Vector2f& offset)
{
    SetTexture(names, texture);
    SetTextureScaleOffset(names, scale, offset);
}

void ShaderPropertySheet::SetTextureFullSizeWithScaleOffset(const TexturePropertyName& names, const Texture* texture, const Vector2f& scale,
                                                            const Vector2f& offset)
{
    SetTextureFullSize(names, texture);
    SetTextureScaleOffset(names, scale, offset);
}

void ShaderPropertySheet::SetTextureScaleOffset(const TexturePropertyName& names, const Vector2f& scale, const Vector2f& offset)
{
    const int32_t at = FindOrAddTextureProperty(names);
    if (at < 0)
        return;
    const Vector2f s = Snapped(scale, 1.0f);
    const Vector2f o = Snapped(offset, 0.0f);
    StoreCompanion(at, names, kShaderTextureScaleOffset, Vector4f(s.x, s.y, o.x, o.y));
}

void ShaderPropertySheet::SetTextureFromTexEnvData(const TexturePropertyName& names, const TexEnvData* data)
{
    const int32_t offset = FindOrAddTextureProperty(names);
    if (offset < 0)
        return;
    if (data == nullptr || data->textureID == 0)
    {
        BindNothing(offset, names);
        return;
    }
    TextureBinding::SetChecked(TextureValueAt(offset).binding, data->textureID, data->dimension, data->bindingUsage,
                               data->multisampled ? 1 : 0, names.name);
    StoreCompanion(offset, names, kShaderTextureTexelSize, Vector4f(data->texelSize.x, data->texelSize.y, data->width, data->height));
    StoreCompanion(offset, names, kShaderTextureHDRDecode, data->decodeValues);
}

void ShaderPropertySheet::SetTextureWithTexelSize(const TexturePropertyName& names, TextureID textureID, int32_t width, int32_t height,
                                                  float texelWidth, float texelHeight)
{
    const int32_t offset = FindOrAddTextureProperty(names);
    if (offset < 0)
        return;
    if (textureID == 0)
        BindNothing(offset, names);
    else
    {
        TextureBinding::SetChecked(TextureValueAt(offset).binding, textureID, kTexDim2D, 0, 0, names.name);
        StoreCompanion(offset, names, kShaderTextureTexelSize, Vector4f(texelWidth, texelHeight, float(width), float(height)));
    }
    StoreCompanion(offset, names, kShaderTextureHDRDecode, kNoTextureDecodeValues);
}

void ShaderPropertySheet::SetTextureWithID(FastPropertyName name, TextureID textureID, int32_t dimension, int32_t extraValue)
{
    int32_t offset = FindTextureValueOffset(name);
    if (offset < 0)
    {
        const int index = AddNewProperty(name, kShaderPropertyTexture, 1);
        if (index < 0)
            return;
        offset = int32_t(GetShaderPropertyOffset(m_Descriptors[size_t(index)]));
        const ShaderTextureValue fresh = FreshTextureValue();
        std::memcpy(m_Values.data() + offset, &fresh, sizeof(fresh));
    }
    else
        EnsureOwnStorage();
    TextureBinding::SetChecked(TextureValueAt(offset).binding, textureID, dimension, extraValue, 0, name);
}

void ShaderPropertySheet::SetTextureValue(FastPropertyName name, const ShaderTextureValue& value)
{
    const int index = GetOrAddProperty(name, kShaderPropertyTexture, 1, kShaderPropertyFlagNone);
    if (index >= 0)
        std::memcpy(ValueAt(m_Descriptors[size_t(index)]), &value, sizeof(value));
}

void ShaderPropertySheet::CopyVectorPropertyFrom(const ShaderPropertySheet& other, int index)
{
    if (index < other.m_KindBegin[kShaderPropertyVector] || index >= other.m_KindBegin[kShaderPropertyMatrix])
    {
        ErrorStringMsg("Property index %d is not a vector of the sheet copied from", index);
        return;
    }
    const uint32_t source = other.m_Descriptors[size_t(index)];
    // The stored bytes as they are: a colour is already in the space it is kept in.
    Vector4f value;
    std::memcpy(&value, other.ValueAt(source), sizeof(value));
    const int here = GetOrAddProperty(other.m_Names[size_t(index)], kShaderPropertyVector, 1, kShaderPropertyFlagNone);
    if (here < 0)
        return;
    m_Descriptors[size_t(here)] |= source & (kShaderPropertyColorBit | kShaderPropertyTextureCompanionBit);
    std::memcpy(ValueAt(m_Descriptors[size_t(here)]), &value, sizeof(value));
}

void ShaderPropertySheet::CopyTexturePropertyFrom(const ShaderPropertySheet& other, FastPropertyName name)
{
    const int32_t sourceOffset = other.FindTextureValueOffset(name);
    if (sourceOffset < 0)
        return;
    const ShaderTextureValue source = other.GetTextureValueAt(sourceOffset);
    const int32_t offset = FindOrAddTextureProperty(TexturePropertyName(name));
    if (offset < 0)
        return;
    ShaderTextureValue& value = TextureValueAt(offset);
    value.binding = source.binding;
    value.defaultName = source.defaultName;
    for (int32_t& companion : value.companions)
        companion = -1;
    for (int32_t c = 0; c < kShaderTextureCompanionCount; ++c)
    {
        const int32_t index = source.companions[c];
        if (index < 0 || index >= other.GetPropertyCount(kShaderPropertyVector))
            continue;
        const int sourceIndex = other.m_KindBegin[kShaderPropertyVector] + index;
        CopyVectorPropertyFrom(other, sourceIndex);
        // The copy keeps its link, whatever its name is.
        const int here = FindVectorProperty(other.m_Names[size_t(sourceIndex)]);
        if (here >= 0)
            TextureValueAt(offset).companions[c] = here - m_KindBegin[kShaderPropertyVector];
    }
}

void ShaderPropertySheet::RemoveTextureID(TextureID textureID)
{
    if (textureID == 0)
        return;
    for (int32_t i = m_KindBegin[kShaderPropertyTexture]; i < m_KindBegin[kShaderPropertyBuffer]; ++i)
    {
        const int32_t offset = int32_t(GetShaderPropertyOffset(m_Descriptors[size_t(i)]));
        if (GetTextureValueAt(offset).binding.textureID != textureID)
            continue;
        EnsureOwnStorage();
        TextureValueAt(offset).binding.textureID = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Hash and flat form

void ShaderPropertySheet::ComputeHash()
{
    const size_t count = size_t(GetPropertyCount());
    if (count == 0)
    {
        m_Hash = m_LayoutHash = 0;
        return;
    }
    const uint32_t names = XXH32(m_Names.data(), count * sizeof(FastPropertyName), kSheetHashSeed);
    m_LayoutHash = XXH32(m_Descriptors.data(), count * sizeof(uint32_t), names);
    m_Hash = XXH32(m_Values.data(), m_Values.size(), m_LayoutHash);
}

size_t ShaderPropertySheet::GetFlatSize() const
{
    return m_Values.size() + 8 * size_t(GetPropertyCount()) + kFlatHeaderBytes + kFlatTrailerBytes;
}

void ShaderPropertySheet::WriteFlat(void* destination) const
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    const size_t count = size_t(GetPropertyCount());
    std::memcpy(out, m_KindBegin, kFlatHeaderBytes);
    out += kFlatHeaderBytes;
    if (count != 0)
    {
        std::memcpy(out, m_Names.data(), 4 * count);
        std::memcpy(out + 4 * count, m_Descriptors.data(), 4 * count);
    }
    out += 8 * count;
    if (!m_Values.empty())
        std::memcpy(out, m_Values.data(), m_Values.size());
    out += m_Values.size();
    std::memcpy(out, &m_Hash, sizeof(m_Hash));
    std::memcpy(out + sizeof(m_Hash), &m_LayoutHash, sizeof(m_LayoutHash));
}

bool ShaderPropertySheet::AttachFlat(const void* block, size_t size)
{
    DestroyInPlace();
    const uint8_t* bytes = static_cast<const uint8_t*>(block);
    int32_t begins[kShaderPropertyKindCount + 1] = {};
    bool valid = bytes != nullptr && (reinterpret_cast<uintptr_t>(bytes) & 3) == 0 && size >= kFlatHeaderBytes + kFlatTrailerBytes;
    if (valid)
        std::memcpy(begins, bytes, kFlatHeaderBytes);
    valid = valid && begins[0] == 0;
    for (int kind = 0; valid && kind < kShaderPropertyKindCount; ++kind)
        valid = begins[kind + 1] >= begins[kind];
    const size_t count = valid ? size_t(begins[kShaderPropertyKindCount]) : 0;
    valid = valid && count <= (size - kFlatHeaderBytes - kFlatTrailerBytes) / 8;
    const size_t valueBytes = valid ? size - kFlatHeaderBytes - kFlatTrailerBytes - 8 * count : 0;
    valid = valid && valueBytes <= kValueBytesLimit;
    const uint8_t* descriptors = bytes + kFlatHeaderBytes + 4 * count;
    for (int kind = 0; valid && kind < kShaderPropertyKindCount; ++kind)
        for (int32_t i = begins[kind]; valid && i < begins[kind + 1]; ++i)
        {
            uint32_t descriptor;
            std::memcpy(&descriptor, descriptors + 4 * size_t(i), sizeof(descriptor));
            const size_t offset = GetShaderPropertyOffset(descriptor);
            const size_t elements = GetShaderPropertyCount(descriptor);
            valid = elements != 0 && offset % 4 == 0 && offset + elements * GetShaderPropertyElementSize(kind) <= valueBytes;
        }
    if (!valid)
    {
        ErrorStringMsg("Flat shader property sheet of %zu bytes is damaged", size);
        return false;
    }
    // Views of the block: never freed, never written (a change copies the arrays out first).
    uint8_t* writable = const_cast<uint8_t*>(bytes);
    FastPropertyName* names = reinterpret_cast<FastPropertyName*>(writable + kFlatHeaderBytes);
    uint32_t* descriptorWords = reinterpret_cast<uint32_t*>(writable + kFlatHeaderBytes + 4 * count);
    uint8_t* values = writable + kFlatHeaderBytes + 8 * count;
    m_Names.assign_external(names, names + count);
    m_Descriptors.assign_external(descriptorWords, descriptorWords + count);
    m_Values.assign_external(values, values + valueBytes);
    std::memcpy(m_KindBegin, begins, sizeof(m_KindBegin));
    std::memcpy(&m_Hash, values + valueBytes, sizeof(m_Hash));
    std::memcpy(&m_LayoutHash, values + valueBytes + sizeof(m_Hash), sizeof(m_LayoutHash));
    return true;
}
static_assert(sizeof(FastPropertyName) == 4, "a flat sheet holds 32-bit names");
