#include "Runtime/Scripting/ComponentSearch.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Transform/Transform.h"

namespace
{
enum ComponentSearchMatchKind
{
    kSearchMatchNative,
    kSearchMatchScriptClass,
    kSearchMatchInterface,
};

struct ComponentSearchMatcher
{
    ComponentSearchMatchKind kind;
    ScriptingClassPtr klass;
    const TypeRecord* nativeType;

    bool Matches(Kestu::Component& component) const
    {
        switch (kind)
        {
            case kSearchMatchNative:
                return component.IsDerivedFrom(nativeType);
            case kSearchMatchScriptClass:
            {
                if (!component.IsScriptHost())
                    return false;
                ScriptingClassPtr scriptClass = component.GetHostedScriptClass();
                return scriptClass != nullptr && ScriptingClassHasParent(scriptClass, klass);
            }
            case kSearchMatchInterface:
            {
                ScriptingClassPtr componentClass =
                    component.IsScriptHost() ? component.GetHostedScriptClass() : GetScriptingClassForNativeType(component.GetType());
                return componentClass != nullptr && ScriptingClassIsSubclassOf(componentClass, klass);
            }
        }
        return false;
    }
};

ComponentSearchMatcher MakeComponentSearchMatcher(const ScriptingManager::ClassNativeTypePair& searched)
{
    if (searched.type != nullptr)
        return ComponentSearchMatcher{kSearchMatchNative, searched.klass, searched.type};
    return ComponentSearchMatcher{
        ScriptingClassIsInterface(searched.klass) ? kSearchMatchInterface : kSearchMatchScriptClass, searched.klass, nullptr};
}

// One walk of the search; stops at the first match when asked to.
class ComponentSearchWalk
{
public:
    ComponentSearchWalk(const ComponentSearchMatcher& matcher, bool firstOnly, bool includeInactive, dynamic_array<Object*, 0>& matches)
        : m_Matcher(matcher), m_FirstOnly(firstOnly), m_IncludeInactive(includeInactive), m_Matches(matches)
    {
    }

    // True when the walk is over (first match found, or an error).
    bool TestComponents(const GameObject& gameObject)
    {
        const int count = gameObject.GetComponentCount();
        for (int i = 0; i < count; ++i)
        {
            Kestu::Component& component = gameObject.GetComponentAtIndex(i);
            if (!m_Matcher.Matches(component))
                continue;
            if (m_Matches.empty())
                m_Matches.reserve(10);
            m_Matches.push_back(&component);
            if (m_FirstOnly)
                return true;
        }
        return false;
    }

    bool WalkChildren(const GameObject& gameObject, ScriptingExceptionPtr* exception)
    {
        if (TestComponents(gameObject))
            return true;
        const Transform* transform = gameObject.QueryTransform();
        if (transform == nullptr)
            return false;
        for (Transform* child : transform->GetChildrenInternal())
        {
            const GameObject* childObject = child->GetGameObjectPtr();
            if (childObject == nullptr)
            {
                *exception = CreateInvalidOperationException(
                    "Accessing game object transform hiearchy before loading of scene has completed. This is not allowed.");
                return true;
            }
            if ((childObject->IsSelfActive() || m_IncludeInactive) && WalkChildren(*childObject, exception))
                return true;
        }
        return false;
    }

    void WalkParents(const GameObject& gameObject)
    {
        for (const GameObject* current = &gameObject; current != nullptr;)
        {
            if ((m_IncludeInactive || current->IsActive()) && TestComponents(*current))
                return;
            const Transform* transform = current->QueryTransform();
            const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
            current = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
        }
    }

private:
    const ComponentSearchMatcher& m_Matcher;
    bool m_FirstOnly;
    bool m_IncludeInactive;
    dynamic_array<Object*, 0>& m_Matches;
};

// The List<T> fields, found by name once per list class.
struct ManagedListLayout
{
    ScriptingClassPtr klass = nullptr;
    int32_t itemsOffset = 0;
    int32_t sizeOffset = 0;
    int32_t versionOffset = 0;
};

const ManagedListLayout* GetManagedListLayout(ScriptingClassPtr listClass)
{
    static ManagedListLayout s_Cached;
    if (s_Cached.klass == listClass)
        return &s_Cached;
    ScriptingFieldPtr items = ScriptingListGetItemsField(listClass);
    ScriptingFieldPtr size = ScriptingClassGetFieldFromName(listClass, "_size");
    ScriptingFieldPtr version = ScriptingClassGetFieldFromName(listClass, "_version");
    if (items == nullptr || size == nullptr || version == nullptr)
        return nullptr;
    s_Cached = ManagedListLayout{listClass, ScriptingFieldGetOffset(items), ScriptingFieldGetOffset(size), ScriptingFieldGetOffset(version)};
    return &s_Cached;
}

// Kept out of the native-class path, which then needs no request on its stack.
__attribute__((noinline)) ScriptingObjectPtr SearchFirstComponentOnObject(GameObject& gameObject, ScriptingObjectPtr systemType)
{
    ComponentSearchRequest request;
    request.gameObject = &gameObject;
    request.systemType = systemType;
    request.firstOnly = 1;
    request.includeInactive = 1;
    request.elementClassFromSearchedType = 1;
    return ScriptingComponentSearchAndRaise(request);
}

ScriptingArrayPtr MakeComponentWrapperArray(ScriptingClassPtr elementClass, const dynamic_array<Object*, 0>& objects)
{
    ScriptingArrayPtr array = ScriptingArrayNew(elementClass, sizeof(ScriptingObjectPtr), int64_t(objects.size()));
    for (size_t i = 0; i < objects.size(); ++i)
        ScriptingArraySetObject(array, int32_t(i), GetOrCreateScriptingWrapper(objects[i]));
    return array;
}
}

ScriptingObjectPtr ScriptingComponentSearch(const ComponentSearchRequest& request, ScriptingExceptionPtr* exception)
{
    *exception = nullptr;
    const ScriptingManager::ClassNativeTypePair searched = GetScriptingManager().ClassAndNativeTypeOfSystemType(request.systemType);
    ScriptingClassPtr klass = searched.klass;
    if (klass == nullptr)
    {
        *exception = CreateArgumentException("Type cannot be null.");
        return nullptr;
    }
    const ComponentSearchMatcher matcher = MakeComponentSearchMatcher(searched);
    dynamic_array<Object*, 0> matches(MemLabelIdentifier::TempAlloc);
    ComponentSearchWalk walk(matcher, request.firstOnly != 0, request.includeInactive != 0, matches);
    if (request.gameObject != nullptr)
    {
        if (!request.recursive)
            walk.TestComponents(*request.gameObject);
        else if (request.direction == kSearchParents)
            walk.WalkParents(*request.gameObject);
        else if (request.direction == kSearchChildren)
            walk.WalkChildren(*request.gameObject, exception);
    }
    if (*exception != nullptr)
        return nullptr;

    if (request.firstOnly)
        return matches.empty() ? nullptr : GetOrCreateScriptingWrapper(matches[0]);
    ScriptingClassPtr elementClass = request.elementClassFromSearchedType ? klass : GetCoreScriptingClasses().component;
    if (request.resultList != nullptr)
    {
        FillManagedListWithObjects(request.resultList, elementClass, matches);
        return nullptr;
    }
    return reinterpret_cast<ScriptingObjectPtr>(MakeComponentWrapperArray(elementClass, matches));
}

ScriptingObjectPtr ScriptingComponentSearchAndRaise(const ComponentSearchRequest& request)
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = ScriptingComponentSearch(request, &exception);
    if (exception != nullptr)
        ScriptingRaiseException(exception);
    return result;
}

ScriptingObjectPtr GetComponentByScriptingType(GameObject& gameObject, ScriptingObjectPtr systemType)
{
    if (const TypeRecord* nativeType = GetScriptingManager().ClassAndNativeTypeOfSystemType(systemType).type)
        return GetOrCreateScriptingWrapper(gameObject.QueryComponentByType(nativeType));
    return SearchFirstComponentOnObject(gameObject, systemType);
}

void FillManagedListWithObjects(ScriptingObjectPtr list, ScriptingClassPtr elementClass, const dynamic_array<Object*, 0>& objects)
{
    const ManagedListLayout* layout = GetManagedListLayout(ScriptingObjectGetClass(list));
    if (layout == nullptr)
        return;
    char* listData = reinterpret_cast<char*>(list);
    const int32_t count = int32_t(objects.size());
    ScriptingArrayPtr items = *reinterpret_cast<ScriptingArrayPtr*>(listData + layout->itemsOffset);
    if (ScriptingArrayLength(items) < count)
    {
        items = ScriptingArrayNew(elementClass, sizeof(ScriptingObjectPtr), count);
        mono_gc_wbarrier_set_field(reinterpret_cast<MonoObject*>(list), listData + layout->itemsOffset, reinterpret_cast<MonoObject*>(items));
    }
    for (int32_t i = 0; i < count; ++i)
        ScriptingArraySetObject(items, i, GetOrCreateScriptingWrapper(objects[size_t(i)]));
    *reinterpret_cast<int32_t*>(listData + layout->sizeOffset) = count;
    *reinterpret_cast<int32_t*>(listData + layout->versionOffset) += 1;
}
