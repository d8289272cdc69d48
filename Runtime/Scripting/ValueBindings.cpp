// The bodies of the value classes that own a native block for as long as their managed object
// lives (gradients, animation curves, rect offsets), and of the static value utilities
// (quaternions, random numbers, property names, list arrays).
//
// The release bodies (Cleanup, Internal_Destroy, InternalDestroy) run on the
// runtime's finaliser thread: they only free through the general allocator, which any thread
// may use, and never touch the temporary allocator.
#include <cmath>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Random.h"

namespace
{
// Gradient

struct ScriptGradientColorKey
{
    float r, g, b, a;
    float time;
};
static_assert(sizeof(ScriptGradientColorKey) == 20, "GradientColorKey as scripts lay it out");

struct ScriptGradientAlphaKey
{
    float alpha;
    float time;
};
static_assert(sizeof(ScriptGradientAlphaKey) == 8, "GradientAlphaKey as scripts lay it out");

Gradient* Gradient_Init()
{
    return KESTU_NEW(Gradient, MemLabelIdentifier::NewDelete);
}

void Gradient_Cleanup(ScriptingObjectPtr self)
{
    Gradient* gradient = &CoreBindingBlock<Gradient>(self);
    KESTU_DELETE(gradient, MemLabelIdentifier::NewDelete);
    ScriptingObjectSetCachedPtr(self, nullptr);
}

ScriptingBool Gradient_Internal_Equals(ScriptingObjectPtr self, Gradient* other)
{
    Gradient& gradient = CoreBindingBlock<Gradient>(self);
    if (&gradient == other)
        return 1;
    if (other == nullptr)
        return 0;
    return gradient == *other ? 1 : 0;
}

float GradientStoredTimeToFloat(uint16_t time)
{
    return float(time) / 65535.0f;
}

ScriptingArrayPtr Gradient_get_colorKeys(ScriptingObjectPtr self)
{
    const Gradient& gradient = CoreBindingBlock<Gradient>(self);
    ScriptGradientColorKey keys[kGradientMaxNumKeys];
    for (int i = 0; i < kGradientMaxNumKeys; ++i)
    {
        const ColorRGBAf& color = gradient.m_Keys[i];
        keys[i] = {color.r, color.g, color.b, 1.0f, GradientStoredTimeToFloat(gradient.m_ColorTimes[i])};
    }
    const int count = gradient.m_NumColorKeys <= kGradientMaxNumKeys ? gradient.m_NumColorKeys : kGradientMaxNumKeys;
    ScriptingArrayPtr array = ScriptingArrayNew(GetCoreScriptingClasses().gradientColorKey, sizeof(ScriptGradientColorKey), count);
    if (count > 0)
        memcpy(ScriptingArrayElementPtr(array, 0, sizeof(ScriptGradientColorKey)), keys, sizeof(ScriptGradientColorKey) * size_t(count));
    return array;
}

ScriptingArrayPtr Gradient_get_alphaKeys(ScriptingObjectPtr self)
{
    const Gradient& gradient = CoreBindingBlock<Gradient>(self);
    ScriptGradientAlphaKey keys[kGradientMaxNumKeys];
    for (int i = 0; i < kGradientMaxNumKeys; ++i)
        keys[i] = {gradient.m_Keys[i].a, GradientStoredTimeToFloat(gradient.m_AlphaTimes[i])};
    const int count = gradient.m_NumAlphaKeys <= kGradientMaxNumKeys ? gradient.m_NumAlphaKeys : kGradientMaxNumKeys;
    ScriptingArrayPtr array = ScriptingArrayNew(GetCoreScriptingClasses().gradientAlphaKey, sizeof(ScriptGradientAlphaKey), count);
    if (count > 0)
        memcpy(ScriptingArrayElementPtr(array, 0, sizeof(ScriptGradientAlphaKey)), keys, sizeof(ScriptGradientAlphaKey) * size_t(count));
    return array;
}

// Null and oversized arrays are logged and leave the gradient as it was; the message names the
// kind of key.
int GradientKeyCountToSet(ScriptingArrayPtr keys, const char* kind, const char* kindLower)
{
    if (keys == nullptr)
    {
        ErrorStringMsg("SetKeys: Invalid input %sKey array", kind);
        return -1;
    }
    const int64_t count = ScriptingArrayLength(keys);
    if (count > kGradientMaxNumKeys)
    {
        ErrorStringMsg("Max number of %s keys is %d (given %d)", kindLower, kGradientMaxNumKeys, int(count));
        return -1;
    }
    return int(count);
}

void Gradient_set_colorKeys(ScriptingObjectPtr self, ScriptingArrayPtr keys)
{
    Gradient& gradient = CoreBindingBlock<Gradient>(self);
    const int count = GradientKeyCountToSet(keys, "Color", "color");
    if (count < 0)
        return;
    GradientColorKey buffer[kGradientMaxNumKeys];
    for (int i = 0; i < count; ++i)
    {
        const ScriptGradientColorKey& key = *static_cast<const ScriptGradientColorKey*>(ScriptingArrayElementPtr(keys, i, sizeof(ScriptGradientColorKey)));
        buffer[i].color = ColorRGBAf(key.r, key.g, key.b, key.a);
        buffer[i].time = key.time;
    }
    gradient.SetColorKeys(buffer, count);
}

void Gradient_set_alphaKeys(ScriptingObjectPtr self, ScriptingArrayPtr keys)
{
    Gradient& gradient = CoreBindingBlock<Gradient>(self);
    const int count = GradientKeyCountToSet(keys, "Alpha", "alpha");
    if (count < 0)
        return;
    GradientAlphaKey buffer[kGradientMaxNumKeys];
    for (int i = 0; i < count; ++i)
    {
        const ScriptGradientAlphaKey& key = *static_cast<const ScriptGradientAlphaKey*>(ScriptingArrayElementPtr(keys, i, sizeof(ScriptGradientAlphaKey)));
        buffer[i].alpha = key.alpha;
        buffer[i].time = key.time;
    }
    gradient.SetAlphaKeys(buffer, count);
}

// AnimationCurve

AnimationCurve* AnimationCurve_Internal_Create(ScriptingArrayPtr keys)
{
    AnimationCurve* curve = KESTU_NEW(AnimationCurve, MemLabelIdentifier::NewDelete);
    const int64_t count = ScriptingArrayLength(keys);
    if (count > 0)
        curve->SetKeys(static_cast<const Keyframe*>(ScriptingArrayElementPtr(keys, 0, sizeof(Keyframe))), size_t(count));
    return curve;
}

void AnimationCurve_Internal_Destroy(AnimationCurve* curve)
{
    if (curve != nullptr)
        KESTU_DELETE(curve, MemLabelIdentifier::NewDelete);
}

ScriptingBool AnimationCurve_Internal_Equals(ScriptingObjectPtr self, AnimationCurve* other)
{
    const AnimationCurve& curve = CoreBindingBlock<AnimationCurve>(self);
    return AnimationCurve::Equals(&curve, other) ? 1 : 0;
}

float AnimationCurve_Evaluate(ScriptingObjectPtr self, float time)
{
    return CoreBindingBlock<AnimationCurve>(self).Evaluate(time);
}

int32_t AnimationCurve_get_length(ScriptingObjectPtr self)
{
    return CoreBindingBlock<AnimationCurve>(self).GetKeyCount();
}

ScriptingArrayPtr AnimationCurveKeysInner(ScriptingObjectPtr self, ScriptingExceptionPtr& exception)
{
    const AnimationCurve* curve = ScriptingObjectToNative<AnimationCurve>(self);
    if (curve == nullptr)
    {
        exception = CreateArgumentNullException("_kestu_self");
        return nullptr;
    }
    ScriptingClassPtr keyframeClass = FindScriptingClass(kCoreModuleAssemblyName, "KestuEngine", "Keyframe");
    if (keyframeClass == nullptr)
    {
        exception = CreateArgumentException("Cannot unmarshal. No scripting class type for element!");
        return nullptr;
    }
    const int count = curve->GetKeyCount();
    ScriptingArrayPtr array = ScriptingArrayNew(keyframeClass, sizeof(Keyframe), count);
    if (count > 0)
        memcpy(ScriptingArrayElementPtr(array, 0, sizeof(Keyframe)), &curve->GetKey(0), sizeof(Keyframe) * size_t(count));
    return array;
}

ScriptingArrayPtr AnimationCurve_GetKeys(ScriptingObjectPtr self)
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingArrayPtr keys = AnimationCurveKeysInner(self, exception);
    if (exception != nullptr)
        ScriptingRaiseException(exception);
    return keys;
}

// RectOffset

RectOffset* RectOffset_InternalCreate()
{
    return KESTU_NEW(RectOffset, MemLabelIdentifier::Default);
}

void RectOffset_InternalDestroy(RectOffset* offset)
{
    if (offset != nullptr)
        KESTU_DELETE(offset, MemLabelIdentifier::Default);
}

int32_t RectOffset_get_left(ScriptingObjectPtr self) { return CoreBindingBlock<RectOffset>(self).m_Left; }
int32_t RectOffset_get_right(ScriptingObjectPtr self) { return CoreBindingBlock<RectOffset>(self).m_Right; }
int32_t RectOffset_get_top(ScriptingObjectPtr self) { return CoreBindingBlock<RectOffset>(self).m_Top; }
int32_t RectOffset_get_bottom(ScriptingObjectPtr self) { return CoreBindingBlock<RectOffset>(self).m_Bottom; }
void RectOffset_set_left(ScriptingObjectPtr self, int32_t value) { CoreBindingBlock<RectOffset>(self).m_Left = value; }
void RectOffset_set_right(ScriptingObjectPtr self, int32_t value) { CoreBindingBlock<RectOffset>(self).m_Right = value; }
void RectOffset_set_top(ScriptingObjectPtr self, int32_t value) { CoreBindingBlock<RectOffset>(self).m_Top = value; }
void RectOffset_set_bottom(ScriptingObjectPtr self, int32_t value) { CoreBindingBlock<RectOffset>(self).m_Bottom = value; }

int32_t RectOffset_get_horizontal(ScriptingObjectPtr self)
{
    const RectOffset& offset = CoreBindingBlock<RectOffset>(self);
    return offset.m_Left + offset.m_Right;
}

int32_t RectOffset_get_vertical(ScriptingObjectPtr self)
{
    const RectOffset& offset = CoreBindingBlock<RectOffset>(self);
    return offset.m_Top + offset.m_Bottom;
}

void RectOffset_Add_Injected(ScriptingObjectPtr self, const Rectf* rect, Rectf* result)
{
    const RectOffset& offset = CoreBindingBlock<RectOffset>(self);
    const float xMin = rect->x - float(offset.m_Left);
    const float yMin = rect->y - float(offset.m_Top);
    const float xMax = rect->x + rect->width + float(offset.m_Right);
    const float yMax = rect->y + rect->height + float(offset.m_Bottom);
    *result = Rectf(xMin, yMin, xMax - xMin, yMax - yMin);
}

// Static value utilities

void Quaternion_Inverse_Injected(const Quaternionf* q, Quaternionf* result)
{
    *result = Quaternionf(-q->x, -q->y, -q->z, q->w);
}

void Quaternion_Internal_FromEulerRad_Injected(const Vector3f* euler, Quaternionf* result)
{
    *result = EulerToQuaternion(*euler, kRotationOrderDefault);
}

void Quaternion_AngleAxis_Injected(float angle, const Vector3f* axis, Quaternionf* result)
{
    const float length = Magnitude(*axis);
    if (length > 0.000001f)
    {
        const float half = angle / 360.0f * 2.0f * float(M_PI) * 0.5f;
        const float s = std::sin(half) / length;
        *result = Quaternionf(axis->x * s, axis->y * s, axis->z * s, std::cos(half));
    }
    else
    {
        *result = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    }
}

// The global generator has no lock: scripts draw from the main thread only.
float Random_Range(float min, float max)
{
    AssertMsg(Thread::CurrentThreadIsMainThread(), "Random is drawn from a thread other than the main thread");
    return RandomRangeFloat(*GetGlobalRandom(), min, max);
}

int32_t Random_RandomRangeInt(int32_t min, int32_t max)
{
    AssertMsg(Thread::CurrentThreadIsMainThread(), "Random is drawn from a thread other than the main thread");
    return GetGlobalRandom()->RangeInt(min, max);
}

void PropertyNameUtils_PropertyNameFromString_Injected(ScriptingStringPtr name, int32_t* result)
{
    *result = int32_t(PropertyNameFromScriptingString(name));
}

ScriptingArrayPtr NoAllocHelpers_ExtractArrayFromList(ScriptingObjectPtr list)
{
    if (list == nullptr)
        return nullptr;
    ScriptingFieldPtr items = ScriptingListGetItemsField(ScriptingObjectGetClass(list));
    if (items == nullptr)
        return nullptr;
    return *reinterpret_cast<ScriptingArrayPtr*>(reinterpret_cast<char*>(list) + ScriptingFieldGetOffset(items));
}
}

void RegisterValueBindings()
{
    AddCoreBinding("KestuEngine.Gradient::Init", &Gradient_Init);
    AddCoreBinding("KestuEngine.Gradient::Cleanup", &Gradient_Cleanup);
    AddCoreBinding("KestuEngine.Gradient::Internal_Equals", &Gradient_Internal_Equals);
    AddCoreBinding("KestuEngine.Gradient::get_colorKeys", &Gradient_get_colorKeys);
    AddCoreBinding("KestuEngine.Gradient::set_colorKeys", &Gradient_set_colorKeys);
    AddCoreBinding("KestuEngine.Gradient::get_alphaKeys", &Gradient_get_alphaKeys);
    AddCoreBinding("KestuEngine.Gradient::set_alphaKeys", &Gradient_set_alphaKeys);

    AddCoreBinding("KestuEngine.AnimationCurve::Internal_Destroy", &AnimationCurve_Internal_Destroy);
    AddCoreBinding("KestuEngine.AnimationCurve::Internal_Create", &AnimationCurve_Internal_Create);
    AddCoreBinding("KestuEngine.AnimationCurve::Internal_Equals", &AnimationCurve_Internal_Equals);
    AddCoreBinding("KestuEngine.AnimationCurve::Evaluate", &AnimationCurve_Evaluate);
    AddCoreBinding("KestuEngine.AnimationCurve::get_length", &AnimationCurve_get_length);
    AddCoreBinding("KestuEngine.AnimationCurve::GetKeys", &AnimationCurve_GetKeys);

    AddCoreBinding("KestuEngine.RectOffset::InternalCreate", &RectOffset_InternalCreate);
    AddCoreBinding("KestuEngine.RectOffset::InternalDestroy", &RectOffset_InternalDestroy);
    AddCoreBinding("KestuEngine.RectOffset::get_left", &RectOffset_get_left);
    AddCoreBinding("KestuEngine.RectOffset::set_left", &RectOffset_set_left);
    AddCoreBinding("KestuEngine.RectOffset::get_right", &RectOffset_get_right);
    AddCoreBinding("KestuEngine.RectOffset::set_right", &RectOffset_set_right);
    AddCoreBinding("KestuEngine.RectOffset::get_top", &RectOffset_get_top);
    AddCoreBinding("KestuEngine.RectOffset::set_top", &RectOffset_set_top);
    AddCoreBinding("KestuEngine.RectOffset::get_bottom", &RectOffset_get_bottom);
    AddCoreBinding("KestuEngine.RectOffset::set_bottom", &RectOffset_set_bottom);
    AddCoreBinding("KestuEngine.RectOffset::get_horizontal", &RectOffset_get_horizontal);
    AddCoreBinding("KestuEngine.RectOffset::get_vertical", &RectOffset_get_vertical);
    AddCoreBinding("KestuEngine.RectOffset::Add_Injected", &RectOffset_Add_Injected);

    AddCoreBinding("KestuEngine.Quaternion::Inverse_Injected", &Quaternion_Inverse_Injected);
    AddCoreBinding("KestuEngine.Quaternion::Internal_FromEulerRad_Injected", &Quaternion_Internal_FromEulerRad_Injected);
    AddCoreBinding("KestuEngine.Quaternion::AngleAxis_Injected", &Quaternion_AngleAxis_Injected);
    AddCoreBinding("KestuEngine.Random::Range", &Random_Range);
    AddCoreBinding("KestuEngine.Random::RandomRangeInt", &Random_RandomRangeInt);
    AddCoreBinding("KestuEngine.PropertyNameUtils::PropertyNameFromString_Injected", &PropertyNameUtils_PropertyNameFromString_Injected);
    AddCoreBinding("KestuEngine.NoAllocHelpers::ExtractArrayFromList", &NoAllocHelpers_ExtractArrayFromList);
}
