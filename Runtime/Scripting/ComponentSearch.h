// Finding a game object's components by managed type for scripts: one or all, on the object
// alone, down its children or up its parents. A searched class that the scripting manager maps
// to a native class matches that class and its descendants; any other class matches script
// components whose script class derives from it; an interface also matches native components
// whose managed class implements it. Main thread only; nothing here locks. Defined with the
// scripting bridge (Runtime/Mono), which knows the scripting manager's class map.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class GameObject;
class Object;

enum ComponentSearchDirection : int32_t
{
    kSearchChildren = 0, // the object, then its children depth-first
    kSearchParents = 1,  // the object, then its parents up to the root
};

struct ComponentSearchRequest
{
    GameObject* gameObject = nullptr;
    ScriptingObjectPtr systemType = nullptr;
    ScriptingObjectPtr resultList = nullptr; // a List<T> to fill, or null for an array
    uint8_t recursive = 0;
    uint8_t firstOnly = 0;
    uint8_t includeInactive = 0;
    int32_t direction = kSearchChildren; // other values find nothing
    uint8_t elementClassFromSearchedType = 0; // else the array holds KestuEngine.Component
};

// First only: the match's wrapper or null. All matches: fills the result list and answers null,
// or answers a new array. Errors go to exception only (null type: ArgumentException "Type
// cannot be null."; a child transform without game object: InvalidOperationException); the
// search itself never raises.
ScriptingObjectPtr ScriptingComponentSearch(const ComponentSearchRequest& request, ScriptingExceptionPtr* exception);
// The same, raising the reported exception into the calling script.
ScriptingObjectPtr ScriptingComponentSearchAndRaise(const ComponentSearchRequest& request);
// The first component of the type on the game object alone, inactive or not: a class mapped to
// a native class goes straight to the component list, any other through the search (which may
// raise).
ScriptingObjectPtr GetComponentByScriptingType(GameObject& gameObject, ScriptingObjectPtr systemType);
// Makes the managed List<T> hold the wrappers of the objects: a new item array of the element
// class when the list's is too short, then the items, the size and one more version.
void FillManagedListWithObjects(ScriptingObjectPtr list, ScriptingClassPtr elementClass, const dynamic_array<Object*, 0>& objects);
