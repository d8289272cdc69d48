// The rules for adding components to game objects and destroying components and game-object
// trees, and the queries built on the same data. Adding plans every component the requested one
// needs (native requirements from Runtime/Misc/ComponentRequirement.h and the script's own) and
// refuses conflicts, duplicates, abstract classes and invalid scripts; the refusal is returned as
// text. Planning creates nothing; the planned components are then created one by one, so a later
// failure leaves the earlier ones in place. Destroy refusals are logged. Main thread only.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/BasicString.h"

class GameObject;
class MessageIdentifier;
class Object;
class Transform;
struct MessageData;
struct TypeRecord;
namespace Kestu { class Component; }

// Adds the component of the class (for MonoBehaviour: bound to the script class) with every
// component it requires, requirements first. Null on refusal, with the reason appended to
// error (when given); else the component of the requested class.
Kestu::Component* AddComponent(GameObject& gameObject, const TypeRecord* type, ScriptingClassPtr scriptClass = nullptr, basic_string* error = nullptr);
// Creates one component of the class and attaches it: a transform class replaces the game
// object's transform or goes first; anything else is appended (a script host bound first).
// Then "OnDidAddComponent" and PostLoad (kPostLoadModeCreated). No rule checks except that a
// game object holds one Transform.
Kestu::Component* AddSingleComponent(GameObject& gameObject, const TypeRecord* type, ScriptingClassPtr scriptClass, Object* script, basic_string* error);
// Creates and appends the component without any rule check (the game object's own repairs).
Kestu::Component* AddComponentNoChecks(GameObject& gameObject, const TypeRecord* type);
// A leading "KestuEngine." is dropped; a native component class of that name, else a script of
// that class name.
Kestu::Component* AddComponentByName(GameObject& gameObject, const char* name, basic_string* error = nullptr);
// Adds each name of the null-terminated list; each failure is logged.
void AddComponentsByNames(GameObject& gameObject, const char* const* names);
// A new active game object with these components (null-terminated list, may be null).
GameObject* CreateGameObjectWithComponents(const char* name, const char* const* componentNames);
// Hide flags first; activated only when asked.
GameObject* CreateGameObjectWithHideFlags(const char* name, bool activate, uint32_t hideFlags, const char* const* componentNames);

// False, with a logged error, for objects whose hide flags hold Object::kHideFlagDontAllowDestruction.
bool CheckObjectDestructionAllowed(Object* object);
// True when the object may be destroyed now (true for null); otherwise logs why.
bool CheckDestroyAllowed(Object* object, bool ignoreDependents);
// True when no other component of its game object depends on it; otherwise error gets why.
bool CanRemoveComponent(Kestu::Component& component, basic_string* error);
// CheckDestroyAllowed, then DestroyObjectHighLevelInternal.
void DestroyObjectHighLevel(Object* object, bool ignoreDependents = false);
// A component: deactivated (1) when its game object is active, told it will be destroyed,
// removed from its game object and destroyed. A game object: deactivated (2), its subtree
// marked as being destroyed, detached from its parent, and every component and game object of
// it destroyed in one batch, children first, each game object's components before it. An asset
// bundle: nothing. Anything else: DestroySingleObject. Null is ignored.
void DestroyObjectHighLevelInternal(Object* object);

// Appends the object to a destruction list; a persistent object is forgotten by its file first.
void QueueObjectForDestruction(Object* object, dynamic_array<Object*>& pending);
// The Transform of a game object or of a component's game object; null otherwise.
Transform* GetTransformOfObject(Object* object);

// Number of the game object's components derived from the class.
int CountDerivedComponents(const GameObject& gameObject, const TypeRecord* type);
// A component of the class; for MonoBehaviour with a script class, the first script component
// whose class derives from it.
Kestu::Component* GetComponentByTypeOrScript(const GameObject& gameObject, const TypeRecord* type, ScriptingClassPtr scriptClass);
// Every component derived from the class on the game object (when it is active or
// includeInactive) and then, recursively, on its children in order.
void GetComponentsInChildrenRecursive(GameObject& gameObject, bool includeInactive, const TypeRecord* type, dynamic_array<Kestu::Component*>& result);
// The first component derived from the class on the game object, else up its parents; null
// when none or without a transform.
Kestu::Component* FindComponentInSelfOrAncestors(GameObject& gameObject, const TypeRecord* type);
// The game objects of the active tagged list with that tag, in list order.
void FindGameObjectsWithTag(uint32_t tag, dynamic_array<GameObject*>& result);
// The first enabled Camera on the game objects tagged "MainCamera" (tag 5); null when none.
Kestu::Component* FindMainCamera();

// Sends the message to every loaded game object that still exists and is active in the
// hierarchy when its turn comes (the list of game objects is taken first).
void SendMessageToEveryone(const MessageIdentifier& message, MessageData* data);

// "null", or "<name> (<class text>)" with the script's full class name for script hosts, else
// "KestuEngine.<native class>".
basic_string ObjectToString(Object* object);
// The tag number of a name; an empty or unknown name logs an error (with the context object's
// instance ID) and gives 0xFFFFFFFF.
uint32_t StringToTag(const char* name, Object* context);
