// The release bodies of a culling group's native block: disposal, and the finaliser's report
// of a group that was never disposed. FinalizerFailure runs on the runtime's finaliser thread:
// the group itself goes on the main thread (DestroyCullingGroup queues it), since the camera's
// cull walks the list it is in.
#include "Runtime/Camera/CullingGroupBindings.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingBindings.h"

namespace
{
void CullingGroup_DisposeInternal(ScriptingObjectPtr self)
{
    CullingGroup* group = &CoreBindingBlock<CullingGroup>(self);
    DestroyCullingGroup(group);
    ScriptingObjectSetCachedPtr(self, nullptr);
}

void CullingGroup_FinalizerFailure(ScriptingObjectPtr self)
{
    ErrorString("Culling group was not disposed. You have to call Dispose explicitly from the main thread. This will likely result in a crash.");
    CullingGroup_DisposeInternal(self);
}
}

void RegisterCullingGroupBindings()
{
    AddCoreBinding("KestuEngine.CullingGroup::DisposeInternal", &CullingGroup_DisposeInternal);
    AddCoreBinding("KestuEngine.CullingGroup::FinalizerFailure", &CullingGroup_FinalizerFailure);
}
