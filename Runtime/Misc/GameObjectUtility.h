// Adding components to game objects and destroying components and game-object trees at the user
// level. Adding makes no requirement, conflict or script checks; destroyed trees are freed at
// once on the calling (main) thread.
#pragma once
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/BasicString.h"

class GameObject;
class MessageIdentifier;
class Object;
struct MessageData;
struct TypeRecord;
namespace Kestu { class Component; }

// Creates a component of the class (and resets it) and attaches it: a transform class replaces
// the game object's transform, keeping its values, or goes first; anything else is appended.
// A component that did not replace anything is reset again once attached. Then
// "OnDidAddComponent" and PostLoad (kPostLoadModeCreated). Null for null, abstract or non-component classes, and when
// a handler destroyed the component.
Kestu::Component* AddComponent(GameObject& gameObject, const TypeRecord* type, ScriptingClassPtr scriptClass = nullptr, basic_string* error = nullptr);

// A component: deactivated (1) when its game object is active, told it will be destroyed,
// removed from its game object and destroyed. A game object: deactivated (2), its subtree
// marked as being destroyed, detached from its parent, and every component and game object of
// it destroyed, children first, each game object's components before it. Anything else:
// DestroySingleObject. Null is ignored.
void DestroyObjectHighLevel(Object* object, bool ignoreDependents = false);

// Sends the message to every loaded game object that still exists and is active in the
// hierarchy when its turn comes (the list of game objects is taken first).
void SendMessageToEveryone(const MessageIdentifier& message, MessageData* data);
