#include "Runtime/Renderer/RendererAnimationBindings.h"
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cmath>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Animation/Interface/AnimationInterface.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/GIInterface.h"
#include "Runtime/Renderer/Renderer.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/ModuleInterface.h"

namespace
{
constexpr int32_t kPropertyBindingType = 26;
constexpr uint32_t kNameMask = 0x0FFFFFFF;

RendererAnimationBinding* s_MaterialReferences = nullptr;
RendererMaterialAnimationBinding* s_MaterialProperties = nullptr;
GenericPropertyBinding<16>* s_Properties = nullptr;

Renderer* BoundRenderer(const CurveTarget& target)
{
    return target.targetObject != nullptr && target.targetObject->Is<Renderer>() ? static_cast<Renderer*>(target.targetObject) : nullptr;
}

// The decimal after the bracket: leading white space and a sign allowed, digits up to the first
// other character, none gives 0. Saturates rather than overflowing.
int32_t ParseMaterialIndex(const char* text)
{
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = std::min<int64_t>(value * 10 + (*text - '0'), int64_t(INT32_MAX) + 1);
    value = negative ? -value : value;
    return int32_t(std::max<int64_t>(std::min<int64_t>(value, INT32_MAX), INT32_MIN));
}

float ReadReceiveShadows(Object& target, const CurveTarget&)
{
    return (static_cast<Renderer&>(target).GetRendererData().flags & BaseRendererData::kReceiveShadowsBit) != 0 ? 1.0f : 0.0f;
}

void WriteReceiveShadows(Object& target, const CurveTarget&, float value)
{
    uint32_t& flags = static_cast<Renderer&>(target).GetRendererData().flags;
    flags = IsAnimatedBoolTrue(value) ? flags | BaseRendererData::kReceiveShadowsBit : flags & ~BaseRendererData::kReceiveShadowsBit;
}

float ReadSortingOrder(Object& target, const CurveTarget&)
{
    return float(static_cast<Renderer&>(target).GetSortingOrder());
}

void WriteSortingOrder(Object& target, const CurveTarget&, float value)
{
    // Rounded half up, then the low 16 bits (40000 becomes -25536); a value beyond any integer
    // (or NaN) sets nothing.
    const double rounded = std::floor(double(value) + 0.5);
    if (!std::isfinite(rounded) || std::fabs(rounded) > 2147483647.0)
        return;
    static_cast<Renderer&>(target).SetSortingOrder(int16_t(uint16_t(uint32_t(int64_t(rounded)))));
}

bool ComponentOf(char c, uint32_t& component, bool& color)
{
    static const char kColor[] = "rgba";
    static const char kVector[] = "xyzw";
    for (uint32_t i = 0; i < 4; ++i)
    {
        if (c == kColor[i] || c == kVector[i])
        {
            component = i;
            color = c == kColor[i];
            return true;
        }
    }
    return false;
}
} // namespace

// --- material references ---

void RendererAnimationBinding::WriteObjectReference(const CurveTarget& target, int32_t instanceID) const
{
    Renderer* renderer = BoundRenderer(target);
    const int32_t index = int32_t(target.GetPropertyIndex());
    if (renderer != nullptr && index >= 0 && index < renderer->GetMaterialCount())
        renderer->SetMaterial(instanceID, index);
}

int32_t RendererAnimationBinding::ReadObjectReference(const CurveTarget& target) const
{
    const Renderer* renderer = BoundRenderer(target);
    const int32_t index = int32_t(target.GetPropertyIndex());
    return renderer != nullptr && index >= 0 && index < renderer->GetMaterialCount() ? renderer->GetMaterialID(index) : 0;
}

bool RendererAnimationBinding::MatchAttribute(const char* attribute, bool isPPtrCurve, GenericBinding& binding) const
{
    static const char kPrefix[] = "m_Materials.Array.data[";
    if (!isPPtrCurve || attribute == nullptr || std::strchr(attribute, ']') == nullptr || std::strncmp(attribute, kPrefix, sizeof(kPrefix) - 1) != 0)
        return false;
    const int32_t index = ParseMaterialIndex(attribute + sizeof(kPrefix) - 1);
    if (index == -1)
        return false;
    binding.attribute = uint32_t(index);
    return true;
}

const TypeRecord* RendererAnimationBinding::BindTarget(Object& targetObject, const GenericBinding& binding, CurveTarget& target) const
{
    if (!targetObject.Is<Renderer>())
        return nullptr;
    target.SetPropertyIndex(binding.attribute);
    return TypeOf<Material>();
}

// --- material properties ---

bool RendererMaterialAnimationBinding::MatchAttribute(const char* attribute, bool isPPtrCurve, GenericBinding& binding) const
{
    static const char kPrefix[] = "material.";
    if (isPPtrCurve || attribute == nullptr || std::strncmp(attribute, kPrefix, sizeof(kPrefix) - 1) != 0)
        return false;
    const char* text = attribute + sizeof(kPrefix) - 1;
    const char* dot = std::strchr(text, '.');
    if (dot == nullptr)
    {
        FastPropertyName name(text);
        binding.attribute = ComputePropertyNameHash(text) | (kFloat << 30);
        return true;
    }
    uint32_t component = 0;
    bool color = false;
    if (dot[1] == '\0' || dot[2] != '\0' || !ComponentOf(dot[1], component, color))
        return false;
    const basic_string nameText(text, size_t(dot - text), MemLabelIdentifier::TempAlloc);
    FastPropertyName name(nameText.c_str());
    binding.attribute = ComputePropertyNameHash(nameText.c_str()) | (component << 28) | ((color ? kColorComponent : kVectorComponent) << 30);
    return true;
}

const TypeRecord* RendererMaterialAnimationBinding::BindTarget(Object& targetObject, const GenericBinding& binding, CurveTarget& target) const
{
    if (!targetObject.Is<Renderer>())
        return nullptr;
    FastPropertyName name;
    FindPropertyNameByHash(name, binding.attribute & kNameMask);
    target.SetPropertyIndex((uint32_t(name.index) & kNameMask) | (binding.attribute & ~kNameMask));
    return &NonObjectTypes::Float;
}

void RendererMaterialAnimationBinding::WriteFloat(const CurveTarget& target, float value) const
{
    Renderer* renderer = BoundRenderer(target);
    if (renderer == nullptr)
        return;
    const uint32_t bound = target.GetPropertyIndex();
    FastPropertyName name;
    name.index = int32_t(bound & kNameMask);
    ShaderPropertySheet& block = *renderer->GetOrCreateCustomProperties();
    const Vector4f zero(0.0f, 0.0f, 0.0f, 0.0f);
    switch (GetKind(bound))
    {
        case kVectorComponent: block.SetVectorComponent(name, int(GetComponent(bound)), zero, kShaderPropertyFlagNone, value); break;
        case kColorComponent: block.SetVectorComponent(name, int(GetComponent(bound)), zero, kShaderPropertyFlagColor, value); break;
        case kFloat: block.SetFloat(name, value); break;
        default: break;
    }
    block.ComputeHash();
    // A renderer in the real-time GI hands it its animated emission colour once a frame, after
    // the blue channel (the last that animation writes).
    if ((GetKind(bound) == kVectorComponent || GetKind(bound) == kColorComponent) && GetComponent(bound) == 2 &&
        name.index == MaterialPropertyNames::kEmissionColor.index &&
        renderer->GetRendererData().dynamicLightmapIndex <= 0xFFFD)
        if (IEnlighten* gi = GetGIModule())
        {
            const int index = block.FindVectorProperty(name);
            if (index >= 0)
            {
                const Vector4f colour = block.GetVector(index);
                gi->UpdateEmissiveColor(renderer, ColorRGBAf(colour.x, colour.y, colour.z, colour.w));
            }
        }
}

float RendererMaterialAnimationBinding::ReadFloat(const CurveTarget& target) const
{
    Renderer* renderer = BoundRenderer(target);
    if (renderer == nullptr)
        return 0.0f;
    const uint32_t bound = target.GetPropertyIndex();
    const uint32_t kind = GetKind(bound);
    if (kind > kFloat)
        return 0.0f;
    FastPropertyName name;
    name.index = int32_t(bound & kNameMask);
    auto readFrom = [&](const ShaderPropertySheet& sheet, float& out) {
        const int index = kind == kFloat ? sheet.FindFloatProperty(name) : sheet.FindVectorProperty(name);
        if (index < 0)
            return false;
        if (kind == kFloat)
            out = sheet.GetFloat(index);
        else
        {
            const Vector4f v = sheet.GetVector(index);
            const float components[4] = {v.x, v.y, v.z, v.w};
            out = components[GetComponent(bound)];
        }
        return true;
    };
    float result = 0.0f;
    if (const ShaderPropertySheet* block = renderer->GetCustomProperties())
        if (readFrom(*block, result))
            return result;
    for (int32_t i = 0; i < renderer->GetMaterialCount(); ++i)
    {
        Object* object = renderer->GetMaterialID(i) != 0 ? InstanceIDMapFind(renderer->GetMaterialID(i)) : nullptr;
        if (object == nullptr || !object->Is<Material>())
            continue;
        SharedMaterialData* data = static_cast<Material*>(object)->AcquireSharedMaterialData();
        if (data == nullptr)
            continue;
        const bool found = readFrom(data->properties, result);
        data->Release();
        if (found)
            return result;
    }
    return 0.0f;
}

// --- registration ---

void InitializeRendererAnimationBindings()
{
    IAnimation* animation = GetIAnimation();
    if (animation == nullptr || s_MaterialReferences != nullptr)
        return;
    s_MaterialReferences = KESTU_NEW(RendererAnimationBinding, MemLabelIdentifier::Animation);
    s_MaterialProperties = KESTU_NEW(RendererMaterialAnimationBinding, MemLabelIdentifier::Animation);
    s_Properties = KESTU_NEW(GenericPropertyBinding<16>, MemLabelIdentifier::Animation);
    GenericPropertyBindingT<16>& table = s_Properties->GetProperties();
    table.AddProperty("m_ReceiveShadows", &NonObjectTypes::Float, &ReadReceiveShadows, &WriteReceiveShadows);
    table.AddProperty("m_SortingOrder", &NonObjectTypes::Float, &ReadSortingOrder, &WriteSortingOrder);
    animation->RegisterCustomBinding(TypeOf<Renderer>(), RendererAnimationBinding::kBindingType, s_MaterialReferences);
    animation->RegisterCustomBinding(TypeOf<Renderer>(), RendererMaterialAnimationBinding::kBindingType, s_MaterialProperties);
    animation->RegisterCustomBinding(TypeOf<Renderer>(), kPropertyBindingType, s_Properties);
}

void CleanupRendererAnimationBindings()
{
    if (s_MaterialReferences == nullptr)
        return;
    if (IAnimation* animation = GetIAnimation())
    {
        animation->RegisterCustomBinding(TypeOf<Renderer>(), RendererAnimationBinding::kBindingType, nullptr);
        animation->RegisterCustomBinding(TypeOf<Renderer>(), RendererMaterialAnimationBinding::kBindingType, nullptr);
        animation->RegisterCustomBinding(TypeOf<Renderer>(), kPropertyBindingType, nullptr);
    }
    KESTU_DELETE(s_MaterialReferences, MemLabelIdentifier::Animation);
    KESTU_DELETE(s_MaterialProperties, MemLabelIdentifier::Animation);
    KESTU_DELETE(s_Properties, MemLabelIdentifier::Animation);
    s_MaterialReferences = nullptr;
    s_MaterialProperties = nullptr;
    s_Properties = nullptr;
}

RendererAnimationBinding* GetRendererAnimationBinding()
{
    return s_MaterialReferences;
}

RendererMaterialAnimationBinding* GetRendererMaterialAnimationBinding()
{
    return s_MaterialProperties;
}

GenericPropertyBinding<16>* GetRendererPropertyBinding()
{
    return s_Properties;
}
