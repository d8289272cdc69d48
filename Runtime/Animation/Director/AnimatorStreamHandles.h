// The handles an animator keeps for code that reads and writes its hierarchy during
// evaluation: stream handles name a transform or a property of the animated hierarchy and are
// resolved to an index in the animator's values or skeleton whenever its bindings change;
// scene handles name a transform or a property outside the evaluated values and are read
// before the evaluation and written after it. One curve per stream handle goes into a clip the
// record generates, so that the animator's binding set gives every handle a value slot.
//
// The record only keeps, resolves and services the handles: the code that registers them fills
// the arrays (setting clipDirty for stream handles, and adding OnTransformEvent to every scene
// transform and root). With no handle every operation does nothing. Main thread.
#pragma once
#include <cstdint>
#include "Runtime/Animation/Interface/GenericPropertyBinding.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/BasicString.h"

class AnimationClip;
class Object;
struct AnimationPlayableEvaluationConstant;

struct StreamHandleBinding
{
    GenericBinding binding{};
    basic_string path{MemLabelIdentifier::Animation};
    basic_string propertyName{MemLabelIdentifier::Animation};
    int32_t bindType = kUnboundType; // 5 to 11
    int32_t valueIndex = -1;    // in the animator's values; -1 when not resolved
    int32_t skeletonIndex = -1; // transform handles: the avatar skeleton node; -1 when not resolved
};

struct SceneTransformHandle
{
    Transform* transform = nullptr;
    TransformAccess access{};
};

struct ScenePropertyHandle
{
    GenericBinding binding{};
    CurveTarget target;
    Transform* root = nullptr; // the binding's path is resolved below it
    float value = 0.0f;
    bool dirty = false; // changed, to be written back
};

class AnimatorStreamHandles
{
public:
    AnimatorStreamHandles();
    // Destroys a generated clip that Release did not.
    ~AnimatorStreamHandles();
    AnimatorStreamHandles(const AnimatorStreamHandles&) = delete;
    AnimatorStreamHandles& operator=(const AnimatorStreamHandles&) = delete;

    // After the evaluation constant was rebuilt for new bindings: every stream handle resolved
    // (warnings for transform handles that cannot be), then the scene handles bound.
    void Resolve(const AnimationPlayableEvaluationConstant& constant);
    // Filled again when the stream handles changed; null while there is no stream handle.
    AnimationClip* GetGeneratedClip();
    void RefreshTransformAccess();
    // Before the evaluation: the bound scene properties' current values.
    void ReadSceneProperties();
    // After the evaluation: the changed scene properties written back, the scene transforms'
    // hierarchies queued.
    void WriteSceneProperties();
    // The generated clip destroyed, the listeners removed.
    void Release();

    // Both act only when the object is being destroyed.
    static void OnPropertyObjectEvent(void* record, Object* sender, int32_t eventKind);
    static void OnTransformEvent(void* record, Object* sender, int32_t eventKind);

    dynamic_array<StreamHandleBinding> streamHandles;
    dynamic_array<SceneTransformHandle> sceneTransformHandles;
    dynamic_array<ScenePropertyHandle> scenePropertyHandles;
    AnimationClip* generatedClip;
    bool clipDirty;

private:
    void ResolveAll(const AnimationPlayableEvaluationConstant& constant);
    void ResolveStreamHandle(StreamHandleBinding& handle, const AnimationPlayableEvaluationConstant& constant);
    void BindSceneHandles();
    void UpdateGeneratedClip();
    void FillGeneratedClip(AnimationClip& clip);
    static AnimationClip* CreateGeneratedClip();
    void RemoveListeners();
};
