// Test doubles of the scriptable render context's bodies until the engine's render-loop dispatch
// hands scripts its loops: a fake loop is a list of cameras made by a test hook, and a context
// holds its address. And a hook for the native block of a culling group, which scripts cannot
// make yet.
#include <deque>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Tests/Harness/ManagedFakes.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingCachedPtr.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
struct FakeRenderLoop
{
    std::vector<int32_t> cameras; // instance IDs
};

// Kept for the process: a context may outlive its test.
std::deque<FakeRenderLoop> s_Loops;

// Test hook: a loop over these cameras (nulls stay null).
void* Graphics_NewRenderLoop(ScriptingArrayPtr cameras)
{
    FakeRenderLoop& loop = s_Loops.emplace_back();
    const int64_t count = cameras != nullptr ? ScriptingArrayLength(cameras) : 0;
    for (int64_t i = 0; i < count; ++i)
        loop.cameras.push_back(ScriptingObjectGetInstanceID(*static_cast<ScriptingObjectPtr*>(ScriptingArrayRefElementPtr(cameras, int32_t(i)))));
    return &loop;
}

const FakeRenderLoop& LoopOf(void* const* context)
{
    return *static_cast<const FakeRenderLoop*>(*context);
}

int32_t ScriptableRenderContext_GetNumberOfCameras_Internal_Injected(void* const* context)
{
    RecordFakeCall("ScriptableRenderContext.GetNumberOfCameras");
    return int32_t(LoopOf(context).cameras.size());
}

ScriptingObjectPtr ScriptableRenderContext_GetCamera_Internal_Injected(void* const* context, int32_t index)
{
    const FakeRenderLoop& loop = LoopOf(context);
    if (index < 0 || size_t(index) >= loop.cameras.size())
    {
        ErrorStringMsg("Index %d is out of bounds", int(index));
        return nullptr;
    }
    return GetScriptingWrapperForInstanceID(loop.cameras[size_t(index)]);
}

void* Graphics_NewCullingGroupBlock()
{
    return CreateCullingGroup();
}

#define FAKE(name, function) {name, reinterpret_cast<const void*>(&function)}
const ManagedFake kRenderLoopFakes[] = {
    FAKE("KestuTest.Graphics::NewRenderLoop", Graphics_NewRenderLoop),
    FAKE("KestuTest.Graphics::NewCullingGroupBlock", Graphics_NewCullingGroupBlock),
    FAKE("KestuEngine.Experimental.Rendering.ScriptableRenderContext::GetNumberOfCameras_Internal_Injected",
        ScriptableRenderContext_GetNumberOfCameras_Internal_Injected),
    FAKE("KestuEngine.Experimental.Rendering.ScriptableRenderContext::GetCamera_Internal_Injected",
        ScriptableRenderContext_GetCamera_Internal_Injected),
};
ManagedFakeFamily s_RenderLoopFakes("render loops", kRenderLoopFakes);
}
