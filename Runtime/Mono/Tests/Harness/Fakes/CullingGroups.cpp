// Test hooks (KestuTest.CullingGroups, not fakes of engine bodies): scripts have no members that
// make a culling group or give it spheres, so the C# tests set up the native group through these,
// the way a script-side owner would (the group bound to its wrapper and registered, a managed
// sphere array pinned by the group), and cull with a camera's own Cull. Everything after that (the
// sphere jobs, the event passes, SendEvents, Dispose and the finaliser) is the engine's.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/Tests/Harness/ManagedTestHost.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingCachedPtr.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
void CullingGroups_Make(ScriptingObjectPtr wrapper)
{
    if (wrapper == nullptr || ScriptingObjectGetCachedPtr(wrapper) != nullptr)
        return;
    CullingGroup* group = CreateCullingGroup();
    group->SetScriptingObject(wrapper);
    ScriptingObjectSetCachedPtr(wrapper, group);
    SetCullingGroupRegistered(*group, true);
}

uint8_t CullingGroups_SetSpheres(ScriptingObjectPtr wrapper, ScriptingArrayPtr spheres, int32_t count)
{
    return CoreBindingBlock<CullingGroup>(wrapper).SetBoundingSpheresArray(spheres, count) ? 1 : 0;
}

uint8_t CullingGroups_SetDistances(ScriptingObjectPtr wrapper, ScriptingArrayPtr distances)
{
    CullingGroup& group = CoreBindingBlock<CullingGroup>(wrapper);
    const int64_t count = distances != nullptr ? ScriptingArrayLength(distances) : 0;
    const float* first = count > 0 ? static_cast<const float*>(ScriptingArrayElementPtr(distances, 0, int32_t(sizeof(float)))) : nullptr;
    return group.SetBoundingDistances(first, size_t(count)) ? 1 : 0;
}

void CullingGroups_SetReferencePoint(ScriptingObjectPtr wrapper, const Vector3f* point)
{
    CoreBindingBlock<CullingGroup>(wrapper).SetReferencePoint(*point);
}

void CullingGroups_SetTargetCamera(ScriptingObjectPtr wrapper, ScriptingObjectPtr camera)
{
    Camera* native = ScriptingObjectToNative<Camera>(camera);
    CoreBindingBlock<CullingGroup>(wrapper).SetTargetCamera(native != nullptr ? native->GetInstanceID() : 0);
}

int32_t CullingGroups_RegisteredCount()
{
    return int32_t(GetCullingGroupList().size());
}

// The camera's own cull, as its render would start it.
void CullingGroups_Cull(ScriptingObjectPtr camera)
{
    if (Camera* native = ScriptingObjectToNative<Camera>(camera))
    {
        CullResults results;
        native->Cull(results);
    }
}

void RegisterCullingGroupHooks()
{
    ScriptingAddInternalCall("KestuTest.CullingGroups::Make", reinterpret_cast<const void*>(&CullingGroups_Make));
    ScriptingAddInternalCall("KestuTest.CullingGroups::SetSpheres", reinterpret_cast<const void*>(&CullingGroups_SetSpheres));
    ScriptingAddInternalCall("KestuTest.CullingGroups::SetDistances", reinterpret_cast<const void*>(&CullingGroups_SetDistances));
    ScriptingAddInternalCall("KestuTest.CullingGroups::SetReferencePoint", reinterpret_cast<const void*>(&CullingGroups_SetReferencePoint));
    ScriptingAddInternalCall("KestuTest.CullingGroups::SetTargetCamera", reinterpret_cast<const void*>(&CullingGroups_SetTargetCamera));
    ScriptingAddInternalCall("KestuTest.CullingGroups::RegisteredCount", reinterpret_cast<const void*>(&CullingGroups_RegisteredCount));
    ScriptingAddInternalCall("KestuTest.CullingGroups::Cull", reinterpret_cast<const void*>(&CullingGroups_Cull));
}

[[maybe_unused]] const bool s_CullingGroupHooksAdded = AddManagedTestHostExtension({&RegisterCullingGroupHooks, nullptr});
} // namespace
