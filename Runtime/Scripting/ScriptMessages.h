// What scripts ask of game objects by name and of objects by destruction request: a named
// message to every script of a game object, destruction at the end of the frame or after a
// delay, and destruction at once. Main thread only. Defined with the scripting bridge
// (Runtime/Mono).
#pragma once
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/BasicString.h"

class GameObject;
class Object;

// Calls the method of that name (on the script class or a base) of every script component of
// an active game object, in component order, with the argument when one is given; a method
// returning an enumerator starts as a coroutine. Stops when a call destroyed the game object.
// True when some script had the method; false for a game object not active in the hierarchy.
bool SendMessageToScripts(GameObject& gameObject, const char* methodName, ScriptingObjectPtr argument);
bool SendMessageToScripts(GameObject& gameObject, const basic_string& methodName, ScriptingObjectPtr argument);

// Object.Destroy: the object of the instance ID (0 for none) is destroyed after delay seconds;
// with no delay its behaviours (a game object's and its direct children's) are disabled at once.
void DestroyObjectFromScript(int32_t instanceID, float delay);
// Object.DestroyImmediate: destroyed now when its destruction is allowed. The assets flag is not
// consulted. Null is ignored.
void DestroyObjectImmediateFromScript(Object* object, bool allowDestroyingAssets, ScriptingExceptionPtr* exception);
// Disables every behaviour of the game object, in component order.
void DisableBehavioursOfGameObject(GameObject& gameObject);
