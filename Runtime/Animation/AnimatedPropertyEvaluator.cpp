#include "Runtime/Animation/AnimatedPropertyEvaluator.h"
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Scripting/ScriptingApi.h"

namespace
{
constexpr size_t kMaxFieldNameLength = 255;
} // namespace

bool ResolveManagedFieldPath(const char* attribute, ScriptingClassPtr klass, ManagedFieldReference& out)
{
    if (attribute == nullptr || klass == nullptr)
        return false;
    int32_t offset = 0;
    int32_t kind = 0;
    const char* at = attribute;
    for (bool first = true;; first = false)
    {
        const char* dot = std::strchr(at, '.');
        const size_t length = dot != nullptr ? size_t(dot - at) : std::strlen(at);
        if (length == 0 || length > kMaxFieldNameLength || klass == nullptr)
            return false;
        char name[kMaxFieldNameLength + 1];
        std::memcpy(name, at, length);
        name[length] = '\0';
        ScriptingFieldPtr field = ScriptingClassGetFieldFromName(klass, name);
        if (field == nullptr)
            return false;
        ScriptingTypePtr type = ScriptingFieldGetType(field);
        // Offsets count from the object's start; a field inside a value type counts from the
        // value's start, which sits where the enclosing field lies.
        offset += ScriptingFieldGetOffset(field) - (first ? 0 : kScriptingObjectHeaderSize);
        kind = ScriptingTypeGetKind(type);
        if (dot == nullptr)
            break;
        if (kind != kScriptingTypeValueType)
            return false;
        klass = ScriptingTypeGetClassOrElementClass(type);
        at = dot + 1;
    }
    if (kind != kScriptingTypeBoolean && kind != kScriptingTypeR4 && kind != kScriptingTypeR8)
        return false;
    out = ManagedFieldReference{kind, offset};
    return true;
}

AnimatedPropertyEvaluator::AnimatedPropertyEvaluator() : m_Entries(MemLabelIdentifier::Animation) {}

AnimatedPropertyEvaluator::~AnimatedPropertyEvaluator()
{
    for (AnimatedPropertyEntry* entry : m_Entries)
        KESTU_DELETE(entry, MemLabelIdentifier::Animation);
}

void AnimatedPropertyEvaluator::BindCurve(const char* attribute, const AnimationCurve& curve, ScriptingClassPtr klass)
{
    ManagedFieldReference field;
    if (!ResolveManagedFieldPath(attribute, klass, field))
        return;
    AnimatedPropertyEntry* entry = KESTU_NEW(AnimatedPropertyEntry, MemLabelIdentifier::Animation);
    entry->field = field;
    entry->curve = curve;
    m_Entries.push_back(entry);
}

void AnimatedPropertyEvaluator::Evaluate(ScriptingObjectPtr managedObject, double time)
{
    if (managedObject == nullptr)
        return;
    uint8_t* base = reinterpret_cast<uint8_t*>(managedObject);
    for (AnimatedPropertyEntry* entry : m_Entries)
    {
        AnimationCurve& curve = entry->curve;
        const float value = curve.GetKeyCount() == 1 ? curve.GetKey(0).value : curve.Evaluate(float(time));
        uint8_t* field = base + entry->field.offset;
        if (entry->field.kind == kScriptingTypeBoolean)
            *field = IsAnimatedBoolTrue(value) ? 1 : 0;
        else if (entry->field.kind == kScriptingTypeR8)
        {
            const double wide = value;
            std::memcpy(field, &wide, sizeof(wide));
        }
        else
            std::memcpy(field, &value, sizeof(value));
    }
}

AnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(AnimationClip* clip, ScriptingObjectPtr managedObject)
{
    if (clip == nullptr)
        return nullptr;
    AnimatedPropertyEvaluator* evaluator = KESTU_NEW(AnimatedPropertyEvaluator, MemLabelIdentifier::Animation);
    if (managedObject == nullptr)
        return evaluator;
    ScriptingClassPtr klass = ScriptingObjectGetClass(managedObject);
    for (const AnimationClip::FloatCurve& curve : clip->GetFloatCurves())
        evaluator->BindCurve(curve.attribute.c_str(), curve.curve, klass);
    return evaluator;
}
