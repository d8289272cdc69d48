// What every internal-call body of the engine shares ("KestuEngine.GameObject::GetComponent"
// and the rest, each registered by the folder of the code it binds), and the registrations of
// the bodies that need nothing above the scripting layer.
//
// Every body follows one form: an instance body tests its receiver first (a null wrapper or
// one whose native object is gone raises NullReferenceException with an empty message);
// strings are converted only when read; booleans cross as one byte (ScriptingBool); value types
// of "_Injected" calls by pointer. A body that owns native temporaries computes in an inner
// function that reports its exception through an out-parameter, and raises it from a thin
// outer function with nothing alive, because raising unwinds native frames without running
// destructors.
#pragma once
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingCachedPtr.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"

// Gradient, AnimationCurve, RectOffset, Quaternion, Random, PropertyNameUtils, NoAllocHelpers.
void RegisterValueBindings();
// The profiler's memory totals, the release of notification records and the player
// connection, which this player never has.
void RegisterRuntimeServiceBindings();

// The id of a property name: the CRC-32 of its UTF-8 text; 0 for null.
uint32_t PropertyNameFromScriptingString(ScriptingStringPtr name);

// The receiver check of an engine-object body; raises for a null or destroyed wrapper. Only
// called where nothing with a destructor is alive.
template<class T>
T& CoreBindingReceiver(ScriptingObjectPtr wrapper)
{
    T* native = ScriptingObjectToNative<T>(wrapper);
    if (native == nullptr)
        RaiseNullReferenceExceptionEmpty();
    return *native;
}

// The receiver check of a module struct's body: the struct stands for a part of a component and
// holds only the component's wrapper, which its calls get as their first argument. A struct the
// script made itself holds none. Only called where nothing with a destructor is alive.
template<class T>
T& ModuleStructReceiver(ScriptingObjectPtr component)
{
    T* native = ScriptingObjectToNative<T>(component);
    if (native == nullptr)
        RaiseNullReferenceException("Do not create your own module instances, get them from a ParticleSystem instance");
    return *native;
}

// The receiver check of a body of a class that owns a native block (a gradient, a curve, a rect
// offset, a culling group): the block's address sits where engine wrappers keep m_CachedPtr.
// Raises ArgumentNullException "_kestu_self" for a null receiver or a released block.
template<class T>
T& CoreBindingBlock(ScriptingObjectPtr self)
{
    T* block = ScriptingObjectToNative<T>(self);
    if (block == nullptr)
        ScriptingRaiseException(CreateArgumentNullException("_kestu_self"));
    return *block;
}

template<class Function>
void AddCoreBinding(const char* name, Function function)
{
    ScriptingAddInternalCall(name, reinterpret_cast<const void*>(function));
}
