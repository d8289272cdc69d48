// The bodies of Object.Instantiate's internal calls: a clone of the object, optionally under a
// parent, optionally placed; the result's wrapper, or null.
#include "Runtime/GameCode/CloneObjectBindings.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Transform/Transform.h"

namespace
{
ScriptingObjectPtr Object_Internal_CloneSingle(ScriptingObjectPtr source)
{
    return GetOrCreateScriptingWrapper(CloneObject(CoreBindingReceiver<Object>(source)));
}

ScriptingObjectPtr Object_Internal_CloneSingleWithParent(ScriptingObjectPtr source, ScriptingObjectPtr parent, ScriptingBool worldPositionStays)
{
    Object& original = CoreBindingReceiver<Object>(source);
    Transform& parentTransform = CoreBindingReceiver<Transform>(parent);
    return GetOrCreateScriptingWrapper(CloneObject(original, parentTransform, worldPositionStays != 0));
}

ScriptingObjectPtr Object_Internal_InstantiateSingle_Injected(ScriptingObjectPtr source, const Vector3f* position, const Quaternionf* rotation)
{
    return GetOrCreateScriptingWrapper(InstantiateObject(CoreBindingReceiver<Object>(source), *position, *rotation));
}

ScriptingObjectPtr Object_Internal_InstantiateSingleWithParent_Injected(
    ScriptingObjectPtr source, ScriptingObjectPtr parent, const Vector3f* position, const Quaternionf* rotation)
{
    Object& original = CoreBindingReceiver<Object>(source);
    Transform& parentTransform = CoreBindingReceiver<Transform>(parent);
    return GetOrCreateScriptingWrapper(InstantiateObject(original, parentTransform, *position, *rotation));
}
}

void RegisterCloneObjectBindings()
{
    AddCoreBinding("KestuEngine.Object::Internal_CloneSingle", &Object_Internal_CloneSingle);
    AddCoreBinding("KestuEngine.Object::Internal_CloneSingleWithParent", &Object_Internal_CloneSingleWithParent);
    AddCoreBinding("KestuEngine.Object::Internal_InstantiateSingle_Injected", &Object_Internal_InstantiateSingle_Injected);
    AddCoreBinding("KestuEngine.Object::Internal_InstantiateSingleWithParent_Injected", &Object_Internal_InstantiateSingleWithParent_Injected);
}
