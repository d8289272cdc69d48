#include "Runtime/Animation/AnimatedPropertyEvaluator.h"
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"

namespace
{
constexpr size_t kMaxFieldNameLength = 255;
constexpr uint32_t kFieldStatic = 0x10;

// The first instance field of that name in the class or its bases, searched up to the managed
// base classes whose fields scripts do not animate.
ScriptingFieldPtr FindAnimatableField(ScriptingClassPtr klass, const char* name)
{
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    dynamic_array<ScriptingFieldPtr, 0> fields(MemLabelIdentifier::TempAlloc);
    for (; klass != nullptr && klass != core.playableBehaviour && klass != core.scriptableObject; klass = ScriptingClassGetParent(klass))
    {
        fields.clear();
        ScriptingClassGetFields(klass, fields);
        for (ScriptingFieldPtr field : fields)
        {
            if ((ScriptingFieldGetFlags(field) & kFieldStatic) == 0 && std::strcmp(ScriptingFieldGetName(field), name) == 0)
                return field;
        }
    }
    return nullptr;
}
} // namespace

bool ResolveManagedFieldPath(const char* path, ScriptingObjectPtr managedObject, ManagedFieldReference& out)
{
    if (path == nullptr || managedObject == nullptr)
        return false;
    ScriptingClassPtr klass = ScriptingObjectGetClass(managedObject);
    int32_t offset = 0;
    int32_t kind = 0;
    const char* at = path;
    for (bool first = true;; first = false)
    {
        const char* dot = std::strchr(at, '.');
        const size_t length = dot != nullptr ? size_t(dot - at) : std::strlen(at);
        if (length == 0 || length > kMaxFieldNameLength || klass == nullptr)
            return false;
        char name[kMaxFieldNameLength + 1];
        std::memcpy(name, at, length);
        name[length] = '\0';
        ScriptingFieldPtr field = FindAnimatableField(klass, name);
        if (field == nullptr)
            return false;
        ScriptingTypePtr type = ScriptingFieldGetType(field);
        // Offsets count from the object's start, header included; a field inside a value type
        // counts from the value's start, which sits where the enclosing field lies.
        offset += ScriptingFieldGetOffset(field) - (first ? 0 : kScriptingObjectHeaderSize);
        kind = ScriptingTypeGetKind(type);
        if (dot == nullptr)
            break;
        // Only a value type lies inside the object; a reference would lead into another one.
        if (kind != kScriptingTypeValueType)
            return false;
        klass = ScriptingTypeGetClassOrElementClass(type);
        at = dot + 1;
    }
    out.kind = kind;
    out.offset = offset;
    out.flags = 0;
    return kind == kScriptingTypeBoolean || kind == kScriptingTypeR4 || kind == kScriptingTypeR8;
}

void WriteManagedFieldValue(const ManagedFieldReference& field, void* objectStorage, float value)
{
    uint8_t* at = static_cast<uint8_t*>(objectStorage) + field.offset;
    if (field.kind == kScriptingTypeR4)
        std::memcpy(at, &value, sizeof(value));
    else if (field.kind == kScriptingTypeR8)
    {
        const double wide = value;
        std::memcpy(at, &wide, sizeof(wide));
    }
    else if (field.kind == kScriptingTypeBoolean)
        *at = IsAnimatedBoolTrue(value) ? 1 : 0;
}

AnimatedPropertyEvaluator::AnimatedPropertyEvaluator() : m_Entries(MemLabelIdentifier::Animation) {}

AnimatedPropertyEvaluator::~AnimatedPropertyEvaluator()
{
    for (AnimatedPropertyEntry* entry : m_Entries)
        KESTU_DELETE(entry, MemLabelIdentifier::Animation);
}

void AnimatedPropertyEvaluator::BindCurve(const char* attribute, const AnimationCurve& curve, ScriptingObjectPtr managedObject)
{
    ManagedFieldReference field;
    if (!ResolveManagedFieldPath(attribute, managedObject, field))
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
    for (AnimatedPropertyEntry* entry : m_Entries)
    {
        AnimationCurve& curve = entry->curve;
        const float value = curve.GetKeyCount() == 1 ? curve.GetKey(0).value : curve.Evaluate(float(time));
        WriteManagedFieldValue(entry->field, managedObject, value);
    }
}

AnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(AnimationClip* clip, ScriptingObjectPtr managedObject)
{
    if (clip == nullptr)
        return nullptr;
    AnimatedPropertyEvaluator* evaluator = KESTU_NEW(AnimatedPropertyEvaluator, MemLabelIdentifier::Animation);
    if (managedObject == nullptr)
        return evaluator;
    for (const AnimationClip::FloatCurve& curve : clip->GetFloatCurves())
        evaluator->BindCurve(curve.attribute.c_str(), curve.curve, managedObject);
    return evaluator;
}
