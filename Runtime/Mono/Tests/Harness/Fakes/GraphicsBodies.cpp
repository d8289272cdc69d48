// Test hooks of the graphics-body checks: what a camera stored as its transparency-sort axis,
// and a trail's width multiplier and width-curve keys, which scripts cannot read or set here.
#include "Runtime/2D/LineParameters.h"
#include "Runtime/2D/TrailRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/Tests/Harness/ManagedFakes.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
void GraphicsBodyProbes_SortAxis(ScriptingObjectPtr camera, Vector3f* axis, uint8_t* implicitSettings)
{
    const Camera& native = CoreBindingReceiver<Camera>(camera);
    *axis = native.m_TransparencySortAxis;
    *implicitSettings = native.m_ImplicitTransparencySortSettings ? 1 : 0;
}

// Keys at evenly spaced times from 0 to 1 (one key: time 0).
void GraphicsBodyProbes_SetTrailWidths(ScriptingObjectPtr trail, float multiplier, ScriptingArrayPtr values)
{
    LineParameters& parameters = CoreBindingReceiver<TrailRenderer>(trail).GetParametersForWriting();
    parameters.widthMultiplier = multiplier;
    const int64_t count = ScriptingArrayLength(values);
    dynamic_array<AnimationCurveTpl<float>::Keyframe> keys(MemLabelIdentifier::TempAlloc);
    for (int64_t i = 0; i < count; ++i)
    {
        const float time = count > 1 ? float(i) / float(count - 1) : 0.0f;
        keys.push_back(AnimationCurveTpl<float>::Keyframe(time, *static_cast<const float*>(ScriptingArrayElementPtr(values, int32_t(i), 4))));
    }
    parameters.widthCurve.SetKeys(keys.data(), keys.size());
    parameters.widthCurve.InvalidateCache();
}

ScriptingArrayPtr GraphicsBodyProbes_TrailWidthKeys(ScriptingObjectPtr trail)
{
    const AnimationCurveTpl<float>& curve = CoreBindingReceiver<TrailRenderer>(trail).GetParameters().widthCurve;
    ScriptingClassPtr floatClass = ScriptingClassFromName(ScriptingGetCorlib(), "System", "Single");
    ScriptingArrayPtr result = ScriptingArrayNew(floatClass, 4, curve.GetKeyCount());
    for (int i = 0; i < curve.GetKeyCount(); ++i)
        *static_cast<float*>(ScriptingArrayElementPtr(result, i, 4)) = curve.GetKey(i).value;
    return result;
}

#define FAKE(name, function) {name, reinterpret_cast<const void*>(&function)}
const ManagedFake kGraphicsBodyProbes[] = {
    FAKE("KestuTest.GraphicsBodyProbes::SortAxis", GraphicsBodyProbes_SortAxis),
    FAKE("KestuTest.GraphicsBodyProbes::SetTrailWidths", GraphicsBodyProbes_SetTrailWidths),
    FAKE("KestuTest.GraphicsBodyProbes::TrailWidthKeys", GraphicsBodyProbes_TrailWidthKeys),
};
#undef FAKE
ManagedFakeFamily s_GraphicsBodyProbes("graphics bodies", kGraphicsBodyProbes);
}
