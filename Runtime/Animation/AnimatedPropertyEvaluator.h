// Drives float, double and bool fields of one managed object directly from a clip's float curves,
// outside any animator: each curve whose attribute text names a field path ("speed",
// "settings.gain") of the object's class is bound once at creation. Made and freed through the
// animation interface (label Animation).
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class AnimationClip;

// A field of a managed object: its runtime element-type code and its byte offset from the
// start of the managed object (header included).
struct ManagedFieldReference
{
    int32_t kind = 0;
    int32_t offset = 0;
    uint8_t flags = 0;
};

// Splits the path at "." and follows the instance fields, each looked up in its class and the
// base classes below the managed PlayableBehaviour and ScriptableObject; the reference is filled
// as far as the path resolved. False unless every name resolves and the last field is bool,
// float or double.
bool ResolveManagedFieldPath(const char* path, ScriptingObjectPtr managedObject, ManagedFieldReference& out);
// One sample into the object's storage: a float, a double, or a bool byte (1 beyond +-0.001).
// Plain values only, so no write barrier is needed; the caller resolves the object right before
// the call, so the collector cannot move it meanwhile.
void WriteManagedFieldValue(const ManagedFieldReference& field, void* objectStorage, float value);

struct AnimatedPropertyEntry
{
    ManagedFieldReference field;
    AnimationCurve curve;
};

class AnimatedPropertyEvaluator
{
public:
    AnimatedPropertyEvaluator();
    virtual ~AnimatedPropertyEvaluator();
    // Writes every bound curve's value at the time into the object (resolved by the caller at
    // each call: the collector may move it). Nothing without an object.
    virtual void Evaluate(ScriptingObjectPtr managedObject, double time);

    void BindCurve(const char* attribute, const AnimationCurve& curve, ScriptingObjectPtr managedObject);
    size_t GetEntryCount() const { return m_Entries.size(); }

private:
    dynamic_array<AnimatedPropertyEntry*> m_Entries;
};

// Null without a clip; otherwise an evaluator (possibly binding nothing) for the object's class.
AnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(AnimationClip* clip, ScriptingObjectPtr managedObject);
