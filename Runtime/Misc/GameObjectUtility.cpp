#include "Runtime/Misc/GameObjectUtility.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ExecutionRestrictions.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Allocator/TempAllocScope.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/AssetBundleInterface.h"
#include "Runtime/Misc/ComponentRequirement.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Scripting/ScriptComponentServices.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/Prefetch.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr uint16_t kGameObjectUtilityMainCameraTag = 5;

bool StillExists(const Object* object, int32_t instanceID)
{
    return InstanceIDMapFind(instanceID) == object;
}

const TypeRecord* ScriptHostType()
{
    static const TypeRecord* s_ScriptHostType = nullptr;
    if (s_ScriptHostType == nullptr || !s_ScriptHostType->HasTypeIndex())
        s_ScriptHostType = FindTypeByName("MonoBehaviour");
    return s_ScriptHostType;
}

bool IsScriptHostType(const TypeRecord* type)
{
    const TypeRecord* host = ScriptHostType();
    return host != nullptr && type->IsDerivedFrom(host);
}

// The managed class a component is seen as: its script's class for a script host, else the
// class bound to its native class.
ScriptingClassPtr ManagedClassOfComponent(const Kestu::Component& component)
{
    if (component.IsScriptHost())
        return component.GetHostedScriptClass();
    return GetScriptingClassForNativeType(component.GetType());
}

bool ManagedClassDerivesFrom(ScriptingClassPtr klass, ScriptingClassPtr base)
{
    return klass != nullptr && base != nullptr && (klass == base || ScriptingClassIsSubclassOf(klass, base));
}

// One component the planning accepted.
struct PlannedComponent
{
    const TypeRecord* type;
    ScriptingClassPtr scriptClass;
};
typedef dynamic_array<PlannedComponent> PlannedComponentList;

bool SetPlanError(basic_string* error, const basic_string& text)
{
    if (error != nullptr)
        *error = text;
    return false;
}

const TypeRecord* FindConflictingComponentType(const GameObject& gameObject, const TypeRecord* type)
{
    const ComponentTypeSet& conflicts = FindConflictingComponents(type);
    if (conflicts.empty())
        return nullptr;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        const TypeRecord* existing = gameObject.GetComponentAtIndex(i).GetType();
        for (const TypeRecord* conflict : conflicts)
            if (existing->IsDerivedFrom(conflict))
                return existing;
    }
    return nullptr;
}

bool CanAddComponentOfType(const GameObject& gameObject, const TypeRecord* type)
{
    if (FindConflictingComponentType(gameObject, type) != nullptr)
        return false;
    if (DoesComponentAllowMultipleInclusion(type))
        return true;
    return gameObject.QueryComponentByType(type) == nullptr;
}

// "'A' or 'B'": every concrete class derived from the abstract one.
basic_string ConcreteClassNameList(const TypeRecord* type)
{
    dynamic_array<const TypeRecord*, 0> derived(MemLabelIdentifier::TempAlloc);
    GetTypeRegistry().FindAllDerivedClasses(type, derived, true);
    basic_string names(MemLabelIdentifier::TempAlloc);
    for (size_t i = 0; i < derived.size(); ++i)
    {
        if (i != 0)
            names.append(" or ");
        names.append("'");
        names.append(derived[i]->className);
        names.append("'");
    }
    return names;
}

bool CheckRequiredTypeNotAbstract(const GameObject& gameObject, const TypeRecord* type, basic_string* error)
{
    if (!type->isAbstract)
        return true;
    return SetPlanError(error, FormatString("Adding component failed. Add required component of type %s to the game object '%s' first.",
        ConcreteClassNameList(type).c_str(), gameObject.GetName()));
}

bool CheckScriptCanBeAdded(Object* script, basic_string* error)
{
    const char* name = script->GetName();
    switch (GetMonoScriptType(script))
    {
        case 0:
            return true;
        case -3:
            return SetPlanError(error, FormatString("Can't add script behaviour %s. The scripts file name does not match the name of the class defined in the script!", name));
        case -5:
            return SetPlanError(error, FormatString("Can't add script behaviour %s. The script can't be an interface!", name));
        case -4:
            return SetPlanError(error, FormatString("Can't add script behaviour %s. The script class can't be abstract!", name));
        case -1:
            return SetPlanError(error, FormatString("Script %s has not finished compilation yet. Please wait until compilation of the script has finished and try again.", name));
        case -6:
            return SetPlanError(error, FormatString("Can't add script behaviour %s. Generic MonoBehaviours are not supported!", name));
        default:
            return SetPlanError(error, FormatString("Can't add script behaviour %s. The script needs to derive from MonoBehaviour!", name));
    }
}

bool FindDisallowMultipleConflict(const GameObject& gameObject, ScriptingClassPtr scriptClass, basic_string* error)
{
    ScriptingClassPtr restricting = FindSingleInstanceRestrictingClass(scriptClass);
    if (restricting == nullptr)
        return true;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        const Kestu::Component& existing = gameObject.GetComponentAtIndex(i);
        if (!existing.IsScriptHost())
            continue;
        ScriptingClassPtr existingClass = existing.GetHostedScriptClass();
        if (!ManagedClassDerivesFrom(existingClass, restricting))
            continue;
        if (existingClass == restricting)
            return SetPlanError(error, FormatString("Can't add '%s' to %s because a '%s' is already added to the game object!",
                ScriptingClassGetName(scriptClass), gameObject.GetName(), ScriptingClassGetName(existingClass)));
        return SetPlanError(error, FormatString("Can't add '%s' to %s because a '%s' is already added to the game object!\nA GameObject can only contain one '%s' component.",
            ScriptingClassGetName(scriptClass), gameObject.GetName(), ScriptingClassGetName(existingClass), ScriptingClassGetName(restricting)));
    }
    return true;
}

bool IsEngineNamespace(const char* name)
{
    return StrICmp(name, "KestuEngine") == 0 || std::strncmp(name, "KestuEngine.", 12) == 0;
}

bool CollectComponentsToAdd(const GameObject& gameObject, const TypeRecord* type, ScriptingClassPtr scriptClass, PlannedComponentList& toAdd,
    PlannedComponentList& considered, basic_string* error);

bool SatisfiedByScriptClass(const GameObject& gameObject, const PlannedComponentList& considered, ScriptingClassPtr required)
{
    for (const PlannedComponent& entry : considered)
        if (ManagedClassDerivesFrom(entry.scriptClass != nullptr ? entry.scriptClass : GetScriptingClassForNativeType(entry.type), required))
            return true;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        if (ManagedClassDerivesFrom(ManagedClassOfComponent(gameObject.GetComponentAtIndex(i)), required))
            return true;
    return false;
}

bool PlanScriptRequirements(const GameObject& gameObject, ScriptingClassPtr scriptClass, PlannedComponentList& toAdd, PlannedComponentList& considered,
    basic_string* error)
{
    dynamic_array<ScriptingClassPtr> required(MemLabelIdentifier::TempAlloc);
    GetScriptRequiredComponents(scriptClass, required);
    for (ScriptingClassPtr klass : required)
    {
        if (klass == nullptr || SatisfiedByScriptClass(gameObject, considered, klass))
            continue;
        const TypeRecord* plannedType = nullptr;
        ScriptingClassPtr plannedScript = nullptr;
        if (IsEngineNamespace(ScriptingClassGetNamespace(klass)))
        {
            const TypeRecord* native = FindTypeByName(ScriptingClassGetName(klass));
            if (native != nullptr && native->IsDerivedFrom(TypeOf<Kestu::Component>()))
                plannedType = native;
        }
        if (plannedType == nullptr)
        {
            if (FindMonoScriptForClass(klass) == nullptr)
                continue;
            plannedType = ScriptHostType();
            plannedScript = klass;
        }
        if (!CheckRequiredTypeNotAbstract(gameObject, plannedType, error))
            return false;
        if (!CollectComponentsToAdd(gameObject, plannedType, plannedScript, toAdd, considered, error))
            return false;
    }
    return true;
}

bool CollectComponentsToAdd(const GameObject& gameObject, const TypeRecord* type, ScriptingClassPtr scriptClass, PlannedComponentList& toAdd,
    PlannedComponentList& considered, basic_string* error)
{
    if (gameObject.IsDestroying())
        return SetPlanError(error, basic_string("Can't add component to object that is being destroyed.", MemLabelIdentifier::TempAlloc));
    if (!type->IsDerivedFrom(TypeOf<Kestu::Component>()))
        return SetPlanError(error, FormatString("Can't add component because '%s' is not derived from Component.", type->className));
    if (const TypeRecord* existing = FindConflictingComponentType(gameObject, type))
        return SetPlanError(error, FormatString("Can't add component '%s' to %s because it conflicts with the existing '%s' derived component!",
            type->className, gameObject.GetName(), existing->className));
    const ComponentTypeSet& conflicts = FindConflictingComponents(type);
    for (const PlannedComponent& entry : considered)
        for (const TypeRecord* conflict : conflicts)
            if (entry.type->IsDerivedFrom(conflict))
                return SetPlanError(error, FormatString("Can't add component '%s' to %s because it conflicts with the '%s' derived component!",
                    type->className, gameObject.GetName(), conflict->className));
    if (!CanAddComponentOfType(gameObject, type))
        return SetPlanError(error, FormatString("Can't add component '%s' to %s because such a component is already added to the game object!",
            type->className, gameObject.GetName()));
    if (type->isAbstract)
        return SetPlanError(error, FormatString("Cannot add component of type '%s' because it is abstract. Add component of type that is derived from '%s' instead.",
            type->className, type->className));

    considered.push_back(PlannedComponent{type, scriptClass});

    for (const TypeRecord* required : FindRequiredComponents(type))
    {
        bool satisfied = false;
        for (int i = 0; i < gameObject.GetComponentCount() && !satisfied; ++i)
            satisfied = gameObject.GetComponentAtIndex(i).GetType()->IsDerivedFrom(required);
        for (size_t i = 0; i < considered.size() && !satisfied; ++i)
            satisfied = considered[i].type->IsDerivedFrom(required);
        if (satisfied)
            continue;
        if (!CheckRequiredTypeNotAbstract(gameObject, required, error))
            return false;
        if (!CollectComponentsToAdd(gameObject, required, nullptr, toAdd, considered, error))
            return false;
    }

    if (IsScriptHostType(type) && scriptClass != nullptr)
    {
        if (Object* script = FindMonoScriptForClass(scriptClass))
            if (!CheckScriptCanBeAdded(script, error))
                return false;
        if (!FindDisallowMultipleConflict(gameObject, scriptClass, error))
            return false;
        if (!PlanScriptRequirements(gameObject, scriptClass, toAdd, considered, error))
            return false;
    }

    toAdd.push_back(PlannedComponent{type, scriptClass});
    return true;
}

Kestu::Component* CreateComponentObject(const TypeRecord* type)
{
    Object* created = ProduceObject(TypeOf<Kestu::Component>(), type, 0, MemLabelIdentifier::BaseObject, ObjectCreationMode::Main);
    if (created == nullptr)
        return nullptr;
    created->Reset();
    return static_cast<Kestu::Component*>(created);
}

// Reset and SmartReset once attached; false when they destroyed the component.
bool ResetAttachedComponent(Kestu::Component& component, int32_t instanceID)
{
    component.Reset();
    component.SmartReset();
    return StillExists(&component, instanceID);
}

void DestroyComponentHighLevel(Kestu::Component& component)
{
    const int32_t instanceID = component.GetInstanceID();
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr)
    {
        component.WillDestroyComponent();
        if (StillExists(&component, instanceID))
            DestroySingleObject(&component);
        return;
    }
    if (gameObject->IsActive())
    {
        component.Deactivate(kWillDestroySingleComponentDeactivate);
        if (!StillExists(&component, instanceID))
            return;
    }
    component.WillDestroyComponent();
    if (!StillExists(&component, instanceID))
        return;
    const int index = gameObject->GetComponentIndex(&component);
    if (index == -1)
        ErrorString("Component Removing internal failure");
    else
        gameObject->RemoveComponentAtIndex(index);
    DestroySingleObject(&component);
}

void LogActivationRefusal(const GameObject& gameObject)
{
    DebugStringToFile("Cannot destroy GameObject while it is being activated or deactivated.", kLogModeError, __FILE__, __LINE__, gameObject.GetInstanceID());
}

// Marks the subtree as being destroyed (skipping the subtrees of game objects in an activation
// pass) and counts its objects.
size_t MarkTreeBeingDestroyed(GameObject& gameObject)
{
    if (gameObject.IsActivating())
    {
        LogActivationRefusal(gameObject);
        return 0;
    }
    gameObject.WillDestroyGameObject();
    size_t total = size_t(gameObject.GetComponentCount()) + 1;
    if (Transform* transform = gameObject.QueryTransform())
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                total += MarkTreeBeingDestroyed(*child);
    return total;
}

// Children first; each game object's components before it.
void FillDestructionBatch(GameObject& gameObject, dynamic_array<Object*>& batch)
{
    if (gameObject.IsActivating())
    {
        LogActivationRefusal(gameObject);
        return;
    }
    if (Transform* transform = gameObject.QueryTransform())
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                FillDestructionBatch(*child, batch);
    GameObject::Container& components = gameObject.GetComponentContainerInternal();
    for (const ComponentPair& entry : components)
        QueueObjectForDestruction(entry.component, batch);
    // The list must not name freed components.
    components.clear();
    QueueObjectForDestruction(&gameObject, batch);
}

// The first walk over a tree chases its pointers level by level, a cache miss at each step. Its
// transforms are listed in its storage, so they are asked for at once, then their game objects,
// then what each walk step reads next. Hints only: everything read here is alive.
void PrefetchTreeToDestroy(const GameObject& gameObject)
{
    const Transform* root = gameObject.QueryTransform();
    if (root == nullptr || root->GetChildrenCount() == 0)
        return;
    const TransformAccess access = root->GetTransformAccessNoFence();
    const TransformHierarchy* storage = access.hierarchy;
    if (storage == nullptr || storage->deepChildCounts[access.index] <= 1)
        return;
    // A bound on the work for a large tree: its first levels gain most.
    constexpr uint32_t kMaxMembers = 64;
    const uint32_t count = std::min(storage->deepChildCounts[access.index], kMaxMembers);
    const Transform* members[kMaxMembers];
    uint32_t n = 0;
    for (int32_t slot = int32_t(access.index); slot >= 0 && n < count; slot = storage->nextIndices[slot])
        members[n++] = storage->transforms[slot];
    for (uint32_t i = 0; i < n; ++i)
        PrefetchLines<sizeof(Transform)>(members[i]);
    for (uint32_t i = 0; i < n; ++i)
    {
        __builtin_prefetch(members[i]->GetChildrenInternal().begin());
        if (const GameObject* member = members[i]->GetGameObjectPtr())
            PrefetchLines<sizeof(GameObject)>(member);
    }
    for (uint32_t i = 0; i < n; ++i)
        if (const GameObject* member = members[i]->GetGameObjectPtr())
            __builtin_prefetch(member->GetComponentContainerInternal().begin());
}

void DestroyGameObjectHighLevel(GameObject& gameObject)
{
    PrefetchTreeToDestroy(gameObject);
    const int32_t instanceID = gameObject.GetInstanceID();
    const uint64_t erasures = GetObjectMapsEraseCount();
    gameObject.Deactivate(kWillDestroyGameObjectDeactivate);
    // Only when something left the registry meanwhile is it looked up again: the lookup is a
    // cache miss for every root of a scene unload, where deactivation mostly runs no code.
    if (GetObjectMapsEraseCount() != erasures && !StillExists(&gameObject, instanceID))
        return;

    const size_t total = MarkTreeBeingDestroyed(gameObject);
    // The tree leaves its parent and its scene before anything is deleted.
    if (Transform* transform = gameObject.QueryTransform())
        transform->DetachForDestroy();
    if (total == 0)
        return;

    // The batch is scratch memory: on the stack for a small tree.
    KESTU_ALLOC_TEMP(batchMemory, Object*, total);
    dynamic_array<Object*> batch(MemLabelIdentifier::TempAlloc);
    batch.assign_external(batchMemory, batchMemory + total);
    batch.clear();
    FillDestructionBatch(gameObject, batch);
    // Files already forgot their objects while the batch was filled. Each run of 256 is
    // unregistered under one taking of the registry lock; the deletion thread runs the
    // destructors and frees the memory.
    CommitObjectsInBatches(batch.data(), batch.size());
}
}

Kestu::Component* AddSingleComponent(GameObject& gameObject, const TypeRecord* type, ScriptingClassPtr scriptClass, Object* script, basic_string* error)
{
    if (type == nullptr)
        return nullptr;
    if (type == TypeOf<Transform>() && gameObject.QueryComponentByExactType(type) != nullptr)
    {
        SetPlanError(error, FormatString("Can't add a %s component because one is already added.", type->className));
        return nullptr;
    }
    Kestu::Component* component = CreateComponentObject(type);
    if (component == nullptr)
    {
        SetPlanError(error, FormatString("Failure to create component of type '%s' (0x%08X)", type->className, uint32_t(type->classID)));
        return nullptr;
    }
    const int32_t instanceID = component->GetInstanceID();
    // A replacing transform keeps the values it took over from the one it replaces.
    if (type->IsDerivedFrom(TypeOf<Transform>()) && gameObject.QueryTransform() != nullptr)
        gameObject.ReplaceTransformComponent(*static_cast<Transform*>(component));
    else
    {
        if (type->IsDerivedFrom(TypeOf<Transform>()))
            gameObject.AddComponentAtFront(component);
        else
            gameObject.AddComponentInternal(component);
        if (!StillExists(component, instanceID))
            return nullptr;
        if (component->IsScriptHost())
        {
            BindScriptToBehaviour(*component, script, scriptClass);
            if (!StillExists(component, instanceID))
                return nullptr;
        }
        if (!ResetAttachedComponent(*component, instanceID))
            return nullptr;
    }

    MessageData data;
    data.pointerValue = component;
    gameObject.SendMessageAny(kOnDidAddComponent, &data);
    if (!StillExists(component, instanceID))
        return nullptr;
    component->PostLoad(kPostLoadModeCreated);
    return component;
}

Kestu::Component* AddComponent(GameObject& gameObject, const TypeRecord* type, ScriptingClassPtr scriptClass, basic_string* error)
{
    if (type == nullptr)
        return nullptr;
    PlannedComponentList toAdd(MemLabelIdentifier::TempAlloc);
    PlannedComponentList considered(MemLabelIdentifier::TempAlloc);
    if (!CollectComponentsToAdd(gameObject, type, scriptClass, toAdd, considered, error) || toAdd.empty())
        return nullptr;
    Kestu::Component* last = nullptr;
    for (const PlannedComponent& entry : toAdd)
    {
        basic_string stepError(MemLabelIdentifier::TempAlloc);
        Object* script = entry.scriptClass != nullptr ? FindMonoScriptForClass(entry.scriptClass) : nullptr;
        last = AddSingleComponent(gameObject, entry.type, entry.scriptClass, script, error != nullptr ? &stepError : nullptr);
        if (error != nullptr)
            error->append(stepError);
    }
    return last;
}

Kestu::Component* AddComponentNoChecks(GameObject& gameObject, const TypeRecord* type)
{
    Kestu::Component* component = type != nullptr ? CreateComponentObject(type) : nullptr;
    if (component == nullptr)
        return nullptr;
    const int32_t instanceID = component->GetInstanceID();
    gameObject.AddComponentInternal(component);
    if (!StillExists(component, instanceID) || !ResetAttachedComponent(*component, instanceID))
        return nullptr;
    component->PostLoad(kPostLoadModeCreated);
    return component;
}

Kestu::Component* AddComponentByName(GameObject& gameObject, const char* name, basic_string* error)
{
    if (std::strncmp(name, "KestuEngine.", 12) == 0)
        name += 12;
    const TypeRecord* native = FindTypeByName(name);
    if (native != nullptr && native->IsDerivedFrom(TypeOf<Kestu::Component>()))
        return AddComponent(gameObject, native, nullptr, error);
    if (Object* script = FindMonoScriptByClassName(name))
        return AddComponent(gameObject, ScriptHostType(), GetMonoScriptClass(script), error);
    if (native != nullptr)
        SetPlanError(error, FormatString("Can't add component because '%s' is not derived from Component.", name));
    else
        SetPlanError(error, FormatString("Can't add component because class '%s' doesn't exist!", name));
    return nullptr;
}

void AddComponentsByNames(GameObject& gameObject, const char* const* names)
{
    for (; names != nullptr && *names != nullptr; ++names)
    {
        basic_string error(MemLabelIdentifier::TempAlloc);
        if (AddComponentByName(gameObject, *names, &error) == nullptr)
            DebugStringToFile(error.c_str(), kLogModeError, __FILE__, __LINE__, gameObject.GetInstanceID());
    }
}

namespace
{
GameObject* ProduceGameObject()
{
    return static_cast<GameObject*>(ProduceObject(TypeOf<GameObject>(), TypeOf<GameObject>(), 0, MemLabelIdentifier::BaseObject, ObjectCreationMode::Main));
}
}

GameObject* CreateGameObjectWithComponents(const char* name, const char* const* componentNames)
{
    GameObject* gameObject = ProduceGameObject();
    if (gameObject == nullptr)
        return nullptr;
    gameObject->Reset();
    gameObject->SetName(name);
    gameObject->PostLoad(kPostLoadModeCreated);
    gameObject->Activate();
    AddComponentsByNames(*gameObject, componentNames);
    return gameObject;
}

GameObject* CreateGameObjectWithHideFlags(const char* name, bool activate, uint32_t hideFlags, const char* const* componentNames)
{
    GameObject* gameObject = ProduceGameObject();
    if (gameObject == nullptr)
        return nullptr;
    gameObject->SetHideFlags(hideFlags);
    gameObject->Reset();
    gameObject->SetName(name);
    gameObject->PostLoad(kPostLoadModeCreated);
    if (activate)
        gameObject->Activate();
    AddComponentsByNames(*gameObject, componentNames);
    return gameObject;
}

bool CheckObjectDestructionAllowed(Object* object)
{
    if (object == nullptr || (object->GetHideFlags() & Object::kHideFlagDontAllowDestruction) == 0)
        return true;
    DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, object->GetInstanceID(), "Destroying object \"%s\" is not allowed at this time.", object->GetName());
    return false;
}

namespace
{
const char kDestroyMultipleTimes[] = "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";

bool CheckComponentDestroyAllowed(Kestu::Component& component, bool ignoreDependents)
{
    if (component.IsScriptHost() && component.IsHostBeingDestroyed())
    {
        ErrorString(kDestroyMultipleTimes);
        return false;
    }
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr)
        return true;
    if ((GetExecutionRestrictions() & 1) != 0)
    {
        ErrorStringObject("Destroying components immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead.",
            component.GetInstanceID());
        return false;
    }
    if (gameObject->IsDestroying())
    {
        ErrorString(kDestroyMultipleTimes);
        return false;
    }
    if (gameObject->IsActivating())
    {
        ErrorStringObject("Cannot destroy Component while GameObject is being activated or deactivated.", gameObject->GetInstanceID());
        return false;
    }
    if (!ignoreDependents)
    {
        basic_string error(MemLabelIdentifier::TempAlloc);
        if (!CanRemoveComponent(component, &error))
        {
            ErrorStringObject(error.c_str(), component.GetInstanceID());
            return false;
        }
    }
    if (component.Is<Transform>())
    {
        const char* className = component.GetType()->className;
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, 0,
            "Can't destroy %s component of '%s'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the %s component is not allowed.",
            className, gameObject->GetName(), className);
        return false;
    }
    return true;
}

bool CheckGameObjectDestroyAllowed(GameObject& gameObject)
{
    if ((GetExecutionRestrictions() & 1) != 0)
    {
        ErrorStringObject("Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead.",
            gameObject.GetInstanceID());
        return false;
    }
    if (gameObject.IsDestroying())
    {
        ErrorString(kDestroyMultipleTimes);
        return false;
    }
    if (gameObject.IsActivating())
    {
        ErrorStringObject("Cannot destroy GameObject while it is being activated or deactivated.", gameObject.GetInstanceID());
        return false;
    }
    Transform* transform = gameObject.QueryTransform();
    Transform* father = transform != nullptr ? transform->GetParent() : nullptr;
    GameObject* fatherObject = father != nullptr ? father->GetGameObjectPtr() : nullptr;
    if (fatherObject != nullptr && (fatherObject->GetActivationState() & (kActivatingChildren | kDeactivatingChildren)) != 0)
    {
        ErrorStringObject("Cannot destroy GameObject while it's parent is being activated or deactivated.", gameObject.GetInstanceID());
        return false;
    }
    return true;
}

// The name a removal refusal gives the component: a script's class name with " (Script)".
basic_string RemovedComponentName(const Kestu::Component& component)
{
    if (component.IsScriptHost() && component.GetHostedScriptClass() != nullptr)
        return FormatString("%s (Script)", ScriptingClassGetName(component.GetHostedScriptClass()));
    return basic_string(component.GetType()->className, MemLabelIdentifier::TempAlloc);
}

bool IsSameComponentClass(const Kestu::Component& a, const Kestu::Component& b)
{
    if (a.GetType() != b.GetType())
        return false;
    return !a.IsScriptHost() || a.GetHostedScriptClass() == b.GetHostedScriptClass();
}
}

bool CanRemoveComponent(Kestu::Component& component, basic_string* error)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr || gameObject->GetComponentIndex(&component) == -1)
        return false;
    const TypeRecord* removedType = component.GetType();
    if (removedType == TypeOf<Transform>())
        return SetPlanError(error, FormatString(
            "Can't destroy Transform component of '%s'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the transform component is not allowed.",
            gameObject->GetName()));

    const bool removedIsTransform = removedType->IsDerivedFrom(TypeOf<Transform>());
    basic_string dependents(MemLabelIdentifier::TempAlloc);
    int sameClassCount = 0;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        const Kestu::Component& other = gameObject->GetComponentAtIndex(i);
        if (IsSameComponentClass(other, component))
            ++sameClassCount;
        for (const TypeRecord* required : FindRequiredComponents(other.GetType()))
        {
            // A transform stays on the game object whichever class it has.
            if (removedIsTransform && required == TypeOf<Transform>())
                continue;
            if (!removedType->IsDerivedFrom(required))
                continue;
            if (!dependents.empty())
                dependents.append(", ");
            dependents.append(other.GetType()->className);
            break;
        }
    }
    if (!dependents.empty() && sameClassCount < 2)
        return SetPlanError(error, FormatString("Can't remove %s because %s depends on it", RemovedComponentName(component).c_str(), dependents.c_str()));
    if (error != nullptr)
        error->resize(0);
    return true;
}

bool CheckDestroyAllowed(Object* object, bool ignoreDependents)
{
    if (object == nullptr)
        return true;
    if (object->Is<Kestu::Component>())
        return CheckComponentDestroyAllowed(*static_cast<Kestu::Component*>(object), ignoreDependents);
    if (object->Is<GameObject>())
        return CheckGameObjectDestroyAllowed(*static_cast<GameObject*>(object));
    // Null in this player: it has no asset-bundle module.
    if (IAssetBundleModule* bundles = GetAssetBundleModuleInterface(); bundles != nullptr && bundles->IsAssetBundle(*object))
    {
        ErrorString("Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an AssetBundle.");
        return false;
    }
    return true;
}

void DestroyObjectHighLevel(Object* object, bool ignoreDependents)
{
    if (object == nullptr || !CheckDestroyAllowed(object, ignoreDependents))
        return;
    DestroyObjectHighLevelInternal(object);
}

void DestroyObjectHighLevelInternal(Object* object)
{
    if (object == nullptr)
        return;
    if (object->Is<Kestu::Component>())
        DestroyComponentHighLevel(*static_cast<Kestu::Component*>(object));
    else if (object->Is<GameObject>())
        DestroyGameObjectHighLevel(*static_cast<GameObject*>(object));
    else
        DestroySingleObject(object);
}

void QueueObjectForDestruction(Object* object, dynamic_array<Object*>& pending)
{
    if (object->IsPersistent())
        if (PersistentManager* manager = GetPersistentManagerPtr())
            manager->MakeObjectUnpersistent(object->GetInstanceID(), kDestroyFromFile);
    if (pending.size() == pending.capacity())
        pending.reserve(pending.capacity() + 256);
    pending.push_back(object);
}

Transform* GetTransformOfObject(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (object->Is<Kestu::Component>())
    {
        GameObject* gameObject = static_cast<Kestu::Component*>(object)->GetGameObjectPtr();
        return gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    }
    if (object->Is<GameObject>())
        return static_cast<GameObject*>(object)->QueryTransform();
    return nullptr;
}

int CountDerivedComponents(const GameObject& gameObject, const TypeRecord* type)
{
    int count = 0;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        if (gameObject.GetComponentAtIndex(i).GetType()->IsDerivedFrom(type))
            ++count;
    return count;
}

Kestu::Component* GetComponentByTypeOrScript(const GameObject& gameObject, const TypeRecord* type, ScriptingClassPtr scriptClass)
{
    if (scriptClass == nullptr || !IsScriptHostType(type))
        return gameObject.QueryComponentByType(type);
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Kestu::Component& component = gameObject.GetComponentAtIndex(i);
        if (component.IsScriptHost() && ManagedClassDerivesFrom(component.GetHostedScriptClass(), scriptClass))
            return &component;
    }
    return nullptr;
}

void GetComponentsInChildrenRecursive(GameObject& gameObject, bool includeInactive, const TypeRecord* type, dynamic_array<Kestu::Component*>& result)
{
    if (includeInactive || gameObject.IsActive())
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            if (gameObject.GetComponentAtIndex(i).GetType()->IsDerivedFrom(type))
                result.push_back(&gameObject.GetComponentAtIndex(i));
    if (Transform* transform = gameObject.QueryTransform())
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                GetComponentsInChildrenRecursive(*child, includeInactive, type, result);
}

Kestu::Component* FindComponentInSelfOrAncestors(GameObject& gameObject, const TypeRecord* type)
{
    for (Transform* transform = gameObject.QueryTransform(); transform != nullptr; transform = transform->GetParent())
    {
        GameObject* owner = transform->GetGameObjectPtr();
        if (Kestu::Component* found = owner != nullptr ? owner->QueryComponentByType(type) : nullptr)
            return found;
    }
    return nullptr;
}

void FindGameObjectsWithTag(uint32_t tag, dynamic_array<GameObject*>& result)
{
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    if (lists == nullptr || lists->tagged.next == nullptr)
        return;
    for (GameObjectListNode* node = lists->tagged.next; node != &lists->tagged; node = node->next)
        if (node->owner != nullptr && node->owner->GetTag() == tag)
            result.push_back(node->owner);
}

Kestu::Component* FindMainCamera()
{
    const TypeRecord* cameraType = FindTypeByName("Camera");
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    if (cameraType == nullptr || lists == nullptr || lists->tagged.next == nullptr)
        return nullptr;
    for (GameObjectListNode* node = lists->tagged.next; node != &lists->tagged; node = node->next)
    {
        GameObject* gameObject = node->owner;
        if (gameObject == nullptr || gameObject->GetTag() != kGameObjectUtilityMainCameraTag)
            continue;
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Kestu::Component& component = gameObject->GetComponentAtIndex(i);
            if (component.GetType()->IsDerivedFrom(cameraType) && component.GetEnabled())
                return &component;
        }
    }
    return nullptr;
}

basic_string ObjectToString(Object* object)
{
    if (object == nullptr)
        return basic_string("null", MemLabelIdentifier::String);
    if (object->IsScriptHost())
    {
        char fullName[512];
        if (object->GetLoadedScriptFullClassName(fullName, sizeof(fullName)))
            return FormatString("%s (%s)", object->GetName(), fullName);
        if (ScriptingClassPtr klass = object->GetHostedScriptClass())
        {
            const char* nameSpace = ScriptingClassGetNamespace(klass);
            return FormatString("%s (%s%s%s)", object->GetName(), nameSpace, nameSpace[0] != '\0' ? "." : "", ScriptingClassGetName(klass));
        }
    }
    return FormatString("%s (KestuEngine.%s)", object->GetName(), object->GetType()->className);
}

uint32_t StringToTag(const char* name, Object* context)
{
    const int32_t contextID = context != nullptr ? context->GetInstanceID() : 0;
    if (name == nullptr || name[0] == '\0')
    {
        ErrorStringObject("Tag: tag name is null or empty.", contextID);
        return 0xFFFFFFFFu;
    }
    TagManager* tags = GetTagManagerPtr();
    const int32_t tag = tags != nullptr ? tags->StringToTag(name) : -1;
    if (tag == -1)
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, contextID, "Tag: %s is not defined.", name);
    return static_cast<uint32_t>(tag);
}

void SendMessageToEveryone(const MessageIdentifier& message, MessageData* data)
{
    dynamic_array<int32_t, 0> gameObjects(MemLabelIdentifier::TempAlloc);
    Object::FindAllDerivedObjectIDs(TypeOf<GameObject>(), gameObjects, false);
    for (int32_t instanceID : gameObjects)
    {
        GameObject* gameObject = static_cast<GameObject*>(InstanceIDMapFind(instanceID));
        if (gameObject != nullptr && gameObject->IsActive())
            gameObject->SendMessageAny(message, data);
    }
}
