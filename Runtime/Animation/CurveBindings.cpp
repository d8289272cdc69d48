#include "Runtime/Animation/CurveBindings.h"
#include <cstring>
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/Sorvel/HumanCurveAttributes.h"
#include "Runtime/Animation/Sorvel/Skeleton.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagedObjectHost.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Scripting/ScriptComponentServices.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CRC32.h"

namespace
{
bool IsClass(const TypeRecord* type, int32_t classID)
{
    return type != nullptr && type->classID == classID;
}

bool IsScriptComponentClass(const TypeRecord* type)
{
    const TypeRecord* behaviour = FindTypeByClassID(kMonoBehaviourClassID);
    return type != nullptr && behaviour != nullptr && type->IsDerivedFrom(behaviour);
}

} // namespace

ScriptingClassPtr GetScriptClassOfScriptID(int32_t scriptInstanceID)
{
    Object* script = scriptInstanceID != 0 ? static_cast<Object*>(PPtr<Object>(scriptInstanceID)) : nullptr;
    if (script == nullptr || !IsClass(script->GetType(), kMonoScriptClassID))
        return nullptr;
    return GetMonoScriptClass(script);
}

namespace
{

// The first script component whose class derives from the script's class.
Kestu::Component* FindScriptComponent(GameObject& gameObject, int32_t scriptInstanceID)
{
    ScriptingClassPtr klass = GetScriptClassOfScriptID(scriptInstanceID);
    if (klass == nullptr)
        return nullptr;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Kestu::Component& component = gameObject.GetComponentAtIndex(i);
        if (component.IsScriptHost() && ComponentIsOfScriptingClass(&component, klass))
            return &component;
    }
    return nullptr;
}

const TypeRecord* ResolveAnimatableProperty(const ClassPropertyTable& table, const GenericBinding& binding, Object& targetObject,
    void* baseAddress, int32_t managedOffsetBase, CurveTarget& target)
{
    const AnimatableProperty* entry = FindAnimatableProperty(table, binding.attribute);
    const TypeRecord* result = nullptr;
    if (entry != nullptr && !binding.isPPtrCurve)
    {
        if (entry->bindType == kBindInt || entry->bindType == kBindEnum)
            result = &NonObjectTypes::Int;
        else if (entry->bindType == kBindBool)
            result = &NonObjectTypes::Bool;
        else if (entry->bindType == kBindFloat)
            result = &NonObjectTypes::Float;
    }
    else if (entry != nullptr && entry->bindType == kBindScriptObjectReference)
        result = entry->referencedType;
    if (result == nullptr)
    {
        target.valueAddress = nullptr;
        target.targetObject = nullptr;
        target.bindType = kUnboundType;
        return nullptr;
    }
    target.bindType = entry->bindType;
    target.customBinding = nullptr;
    target.targetObject = &targetObject;
    if (managedOffsetBase >= 0)
    {
        target.valueAddress = nullptr;
        target.managedOffset = int32_t(entry->offset);
    }
    else
    {
        target.valueAddress = static_cast<uint8_t*>(baseAddress) + entry->offset;
        target.managedOffset = -1;
    }
    return result;
}

const TypeRecord* BindCustomCurve(AnimationBindingRegistry& registry, const GenericBinding& binding, GameObject& gameObject, CurveTarget& target)
{
    const TypeRecord* type = FindTypeByClassID(binding.typeID);
    Object* object = nullptr;
    if (IsClass(type, kMonoBehaviourClassID))
        object = FindScriptComponent(gameObject, binding.script);
    else if (type != nullptr)
        object = gameObject.QueryComponentByType(type);
    IAnimationBinding* custom = binding.customType < AnimationBindingRegistry::kCustomBindingTypeCount ? registry.customBindings[binding.customType] : nullptr;
    if (object == nullptr || custom == nullptr)
        return nullptr;
    CurveTarget prepared;
    prepared.bindType = binding.customType;
    prepared.customBinding = custom;
    prepared.targetObject = object;
    const TypeRecord* result = custom->BindTarget(*object, binding, prepared);
    if (result != nullptr)
        target = prepared;
    return result;
}

const TypeRecord* BindScriptCurve(AnimationBindingRegistry& registry, const GenericBinding& binding, GameObject& gameObject, CurveTarget& target)
{
    Kestu::Component* component = FindScriptComponent(gameObject, binding.script);
    if (component == nullptr)
        return nullptr;
    ScriptingObjectPtr instance = component->GetScriptingHandle().Resolve();
    if (instance == nullptr)
    {
        target.bindType = kUnboundType;
        return nullptr;
    }
    ClassPropertyTable* table = GetScriptPropertyTable(registry, ScriptingObjectGetClass(instance), instance, *component);
    if (table == nullptr)
        return nullptr;
    return ResolveAnimatableProperty(*table, binding, *component, nullptr, 0, target);
}

const TypeRecord* BindComponentCurve(AnimationBindingRegistry& registry, const GenericBinding& binding, GameObject& gameObject, CurveTarget& target)
{
    const TypeRecord* type = FindTypeByClassID(binding.typeID);
    Kestu::Component* component = type != nullptr ? gameObject.QueryComponentByType(type) : nullptr;
    if (component == nullptr)
        return nullptr;
    ClassPropertyTable* table = GetClassPropertyTable(registry, component->GetType(), *component);
    if (table == nullptr)
        return nullptr;
    return ResolveAnimatableProperty(*table, binding, *component, component, -1, target);
}

void CollectPreOrder(Transform& transform, dynamic_array<Transform*>& out)
{
    out.push_back(&transform);
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        CollectPreOrder(transform.GetChild(i), out);
}

int32_t CountMatchingSkeletonNodes(const sorvel::Skeleton& skeleton, Transform& transform, int32_t node, uint32_t state)
{
    int32_t count = 0;
    int32_t matches = 0;
    const int32_t childCount = transform.GetChildrenCount();
    for (uint32_t j = uint32_t(node); j < skeleton.m_NodeCount && childCount > 0; ++j)
    {
        if (skeleton.m_Node[j].m_ParentId != node)
            continue;
        for (int32_t step = 0; step < childCount; ++step)
        {
            Transform& child = transform.GetChild((matches + step) % childCount);
            const uint32_t childState = AppendPathHash(state, child.GetName());
            if (j < skeleton.m_IDCount && CRC32End(childState) == skeleton.m_ID[j])
            {
                ++matches;
                count += 1 + CountMatchingSkeletonNodes(skeleton, child, int32_t(j), childState);
                break;
            }
        }
    }
    return count;
}

int32_t CountMatchingChildNames(Transform& transform, const uint32_t* ids, uint32_t idCount)
{
    int32_t count = 0;
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
    {
        const uint32_t hash = CRC32OfText(transform.GetChild(i).GetName());
        for (uint32_t k = 0; k < idCount; ++k)
            count += ids[k] == hash ? 1 : 0;
    }
    return count;
}
} // namespace

void CreateGenericBinding(const AnimationBindingRegistry* registry, const char* path, const TypeRecord* type, int32_t scriptInstanceID,
    const char* attribute, bool isPPtrCurve, GenericBinding& outBinding)
{
    outBinding = GenericBinding{};
    outBinding.path = CRC32OfText(path);
    outBinding.attribute = CRC32OfText(attribute);
    outBinding.typeID = type != nullptr ? type->classID : 0;
    outBinding.isPPtrCurve = isPPtrCurve ? 1 : 0;
    outBinding.script = scriptInstanceID;
    if (!isPPtrCurve)
    {
        outBinding.isIntCurve = IsEnumScriptField(scriptInstanceID, attribute, type) ? 1 : 0;
        if (IsClass(type, kAnimatorClassID))
        {
            const int32_t index = sorvel::FindHumanCurveAttribute(outBinding.attribute);
            if (index >= 0)
            {
                outBinding.attribute = uint32_t(index);
                outBinding.customType = kHumanoidCustomType;
                return;
            }
        }
    }
    if (type == nullptr || registry == nullptr)
        return;
    for (const AnimationBindingRegistry::Registration& registration : registry->registrations)
    {
        IAnimationBinding* binding = registry->customBindings[registration.bindingType];
        if (registration.type == nullptr || binding == nullptr || !type->IsDerivedFrom(registration.type))
            continue;
        if (binding->MatchAttribute(attribute != nullptr ? attribute : "", isPPtrCurve, outBinding))
        {
            outBinding.customType = uint8_t(registration.bindingType);
            return;
        }
    }
}

bool IsEnumScriptField(int32_t scriptInstanceID, const char* attribute, const TypeRecord* type)
{
    if (attribute == nullptr || !IsScriptComponentClass(type))
        return false;
    ScriptingClassPtr klass = GetScriptClassOfScriptID(scriptInstanceID);
    ScriptingFieldPtr field = klass != nullptr ? ScriptingClassGetFieldFromName(klass, attribute) : nullptr;
    if (field == nullptr)
        return false;
    ScriptingTypePtr fieldType = ScriptingFieldGetType(field);
    return ScriptingTypeGetKind(fieldType) == kScriptingTypeValueType && ScriptingClassIsEnum(ScriptingTypeGetClassOrElementClass(fieldType));
}

const TypeRecord* BindValueCurve(AnimationBindingRegistry& registry, const GenericBinding& binding, Transform& boundTransform, CurveTarget& target)
{
    GameObject& gameObject = boundTransform.GetGameObject();
    if (binding.customType != 0)
        return BindCustomCurve(registry, binding, gameObject, target);
    switch (binding.typeID)
    {
        case kGameObjectClassID:
            if (binding.attribute != registry.isActiveHash || binding.path == 0)
                return nullptr;
            target = CurveTarget{};
            target.bindType = kBindGameObjectActive;
            target.targetObject = &gameObject;
            return &NonObjectTypes::Bool;
        case kAnimatorClassID:
            return &NonObjectTypes::Float;
        case kMonoBehaviourClassID:
            return BindScriptCurve(registry, binding, gameObject, target);
        default:
            return BindComponentCurve(registry, binding, gameObject, target);
    }
}

const TypeRecord* BindObjectReferenceCurve(AnimationBindingRegistry& registry, const GenericBinding& binding, Transform& boundTransform, CurveTarget& target)
{
    GameObject& gameObject = boundTransform.GetGameObject();
    if (binding.customType != 0)
        return BindCustomCurve(registry, binding, gameObject, target);
    if (binding.typeID == kMonoBehaviourClassID)
        return BindScriptCurve(registry, binding, gameObject, target);
    return nullptr;
}

uint32_t AppendPathHash(uint32_t state, const char* name)
{
    if (state != CRC32Begin())
        state = CRC32Update(state, "/", 1);
    return CRC32Update(state, name, name != nullptr ? std::strlen(name) : 0);
}

Transform* FindSkeletonRootTransform(const sorvel::Skeleton& skeleton, const uint32_t* ids, Transform& root, int32_t mode)
{
    dynamic_array<Transform*> candidates(MemLabelIdentifier::TempAlloc);
    candidates.reserve(size_t(skeleton.m_NodeCount) * 2);
    CollectPreOrder(root, candidates);
    Transform* best = nullptr;
    int32_t bestScore = 0;
    for (size_t i = 0; i < candidates.size(); ++i)
    {
        const int32_t score = mode == 1 ? CountMatchingSkeletonNodes(skeleton, *candidates[i], 0, CRC32Begin())
                                        : (ids != nullptr ? CountMatchingChildNames(*candidates[i], ids, skeleton.m_NodeCount) : 0);
        if (score > bestScore)
        {
            bestScore = score;
            best = candidates[i];
        }
        if (best != nullptr && size_t(bestScore) >= candidates.size() - 1 - i)
            break;
    }
    return best;
}

void MakeTransformBinding(const char* path, uint32_t attribute, GenericBinding& outBinding)
{
    outBinding = GenericBinding{};
    outBinding.path = CRC32OfText(path);
    outBinding.attribute = attribute;
    outBinding.typeID = kTransformClassID;
}

int32_t GetTransformBindingValueCount(uint32_t attribute)
{
    switch (attribute)
    {
        case kBindTransformRotation:
            return 4;
        case kBindTransformPosition:
        case kBindTransformScale:
        case kBindTransformEuler:
            return 3;
        default:
            return 1;
    }
}

bool IsTransformBinding(const GenericBinding& binding)
{
    return binding.typeID == kTransformClassID;
}

int32_t GetBindingValueCount(const GenericBinding& binding)
{
    return IsTransformBinding(binding) ? GetTransformBindingValueCount(binding.attribute) : 1;
}

bool IsHumanoidCurveBinding(const GenericBinding& binding)
{
    return binding.typeID == kAnimatorClassID && binding.customType == kHumanoidCustomType;
}
