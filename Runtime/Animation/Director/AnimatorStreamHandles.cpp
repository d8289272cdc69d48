#include "Runtime/Animation/Director/AnimatorStreamHandles.h"
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/Animation/ClipBuilder.h"
#include "Runtime/Animation/CurveBindings.h"
#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Animation/Sorvel/Avatar.h"
#include "Runtime/Animation/Sorvel/Skeleton.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CRC32.h"

namespace
{
// The generated clip is the animator's own: hidden and never saved.
constexpr uint32_t kGeneratedClipHideFlags = 61;

// The first binding of the list with the handle's path and attribute, or -1.
int32_t FindBinding(const GenericBinding* bindings, uint32_t count, const GenericBinding& binding)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        if (bindings[i].path == binding.path && bindings[i].attribute == binding.attribute)
            return int32_t(i);
    }
    return -1;
}

// The transform at the path below root (root included, path hash 0), or null.
Transform* FindBelow(Transform& root, uint32_t pathHash)
{
    dynamic_array<BoundTransform> transforms(MemLabelIdentifier::TempAlloc);
    CollectBoundTransforms(root, CRC32Begin(), transforms, nullptr, kLookUpSkeletonNode);
    for (const BoundTransform& transform : transforms)
    {
        if (transform.pathHash == pathHash)
            return transform.transform;
    }
    return nullptr;
}

PPtr<Object> ScriptOf(const GenericBinding& binding)
{
    static const TypeRecord* const kScriptType = FindTypeByName("MonoScript");
    Object* script = binding.script != 0 ? InstanceIDMapFind(binding.script) : nullptr;
    PPtr<Object> reference;
    if (script != nullptr && kScriptType != nullptr && script->IsDerivedFrom(kScriptType))
        reference.SetInstanceID(binding.script);
    return reference;
}
}

AnimatorStreamHandles::AnimatorStreamHandles()
    : streamHandles(MemLabelIdentifier::Animation)
    , sceneTransformHandles(MemLabelIdentifier::Animation)
    , scenePropertyHandles(MemLabelIdentifier::Animation)
    , generatedClip(nullptr)
    , clipDirty(false)
{
}

AnimatorStreamHandles::~AnimatorStreamHandles()
{
    // The listeners went in Release: the objects they were on may be gone by now.
    if (generatedClip != nullptr)
        DestroySingleObject(generatedClip);
}

void AnimatorStreamHandles::Resolve(const AnimationPlayableEvaluationConstant& constant)
{
    ResolveAll(constant);
    BindSceneHandles();
}

void AnimatorStreamHandles::ResolveAll(const AnimationPlayableEvaluationConstant& constant)
{
    for (StreamHandleBinding& handle : streamHandles)
    {
        handle.valueIndex = -1;
        handle.skeletonIndex = -1;
        ResolveStreamHandle(handle, constant);
    }
}

void AnimatorStreamHandles::ResolveStreamHandle(StreamHandleBinding& handle, const AnimationPlayableEvaluationConstant& constant)
{
    if (IsTransformBinding(handle.binding))
    {
        const sorvel::Skeleton* skeleton = constant.avatar != nullptr ? constant.avatar->m_AvatarSkeleton.Get() : nullptr;
        if (skeleton == nullptr)
        {
            WarningStringMsg("Could not resolve '%s' because the avatar is invalid. Please assign a valid Avatar or create one with AvatarBuilder.", handle.path.c_str());
            return;
        }
        handle.skeletonIndex = sorvel::SkeletonFindNode(*skeleton, handle.binding.path);
        handle.valueIndex = -1;
        if (handle.skeletonIndex == -1)
        {
            WarningStringMsg("Could not resolve '%s' because it is not a child Transform in the Animator hierarchy.", handle.path.c_str());
            return;
        }
        // The node's value indices; a skeleton larger than the table has none to give.
        const sorvel::ValueIndexTriple* node = uint32_t(handle.skeletonIndex) < constant.transformBindingCount && constant.transformBindings != nullptr
            ? &constant.transformBindings[handle.skeletonIndex]
            : nullptr;
        switch (handle.binding.attribute)
        {
            case 1: handle.valueIndex = node != nullptr ? node->position : -1; break;
            case 2:
            case 4: handle.valueIndex = node != nullptr ? node->quaternion : -1; break;
            case 3: handle.valueIndex = node != nullptr ? node->scale : -1; break;
            default: WarningStringMsg("Could not resolve '%s' for property %s", handle.path.c_str(), handle.propertyName.c_str()); break;
        }
        return;
    }
    if (handle.valueIndex != -1)
        return;
    switch (handle.bindType)
    {
        case kBindFloat:
        case kBindBool:
        case kBindGameObjectActive:
        case kBindInt: handle.valueIndex = FindBinding(constant.floatBindings, constant.floatBindingCount, handle.binding); break;
        case kBindEnum: handle.valueIndex = FindBinding(constant.intBindings, constant.intBindingCount, handle.binding); break;
        case kBindScriptObjectReference:
            handle.valueIndex = FindBinding(constant.objectReferenceBindings, constant.objectReferenceBindingCount, handle.binding);
            break;
        default: break; // custom bindings are not resolved
    }
}

void AnimatorStreamHandles::BindSceneHandles()
{
    RefreshTransformAccess();
    AnimationBindingRegistry* registry = GetAnimationBindingRegistry();
    for (ScenePropertyHandle& handle : scenePropertyHandles)
    {
        // A target that moves to another object leaves no listener behind on the old one.
        Object* previous = handle.target.targetObject;
        Transform* bound = handle.root != nullptr && registry != nullptr ? FindBelow(*handle.root, handle.binding.path) : nullptr;
        // Reference handles are read and written as references: bound as such.
        if (bound != nullptr && handle.binding.isPPtrCurve != 0)
            BindObjectReferenceCurve(*registry, handle.binding, *bound, handle.target);
        else if (bound != nullptr)
            BindValueCurve(*registry, handle.binding, *bound, handle.target);
        Object* target = handle.target.targetObject;
        if (previous != nullptr && previous != target)
            previous->RemoveEvent(&OnPropertyObjectEvent, this);
        if (target != nullptr && !target->HasEvent(&OnPropertyObjectEvent, this))
            target->AddEvent(&OnPropertyObjectEvent, this);
    }
}

AnimationClip* AnimatorStreamHandles::GetGeneratedClip()
{
    UpdateGeneratedClip();
    return generatedClip;
}

void AnimatorStreamHandles::UpdateGeneratedClip()
{
    if (streamHandles.empty() || !clipDirty)
        return;
    if (generatedClip == nullptr)
        generatedClip = CreateGeneratedClip();
    if (generatedClip != nullptr)
        FillGeneratedClip(*generatedClip);
    clipDirty = false;
}

AnimationClip* AnimatorStreamHandles::CreateGeneratedClip()
{
    AnimationClip* clip = ProduceObject<AnimationClip>(MemLabelIdentifier::BaseObject);
    if (clip == nullptr)
        return nullptr;
    clip->Reset();
    clip->PostLoad(kPostLoadModeCreated);
    clip->SetHideFlags(kGeneratedClipHideFlags);
    return clip;
}

void AnimatorStreamHandles::FillGeneratedClip(AnimationClip& clip)
{
    clip.ClearCurves();
    for (const StreamHandleBinding& handle : streamHandles)
    {
        const char* path = handle.path.c_str();
        if (IsTransformBinding(handle.binding))
        {
            if (handle.binding.attribute == 1 || handle.binding.attribute == 3)
            {
                AnimationCurveTpl<Vector3f> curve;
                curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0.0f, 0.0f, 0.0f)));
                curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(1.0f, 1.0f, 1.0f)));
                if (handle.binding.attribute == 1)
                    clip.AddPositionCurve(curve, path);
                else
                    clip.AddScaleCurve(curve, path);
            }
            else if (handle.binding.attribute == 2)
            {
                AnimationCurveTpl<Quaternionf> curve;
                curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)));
                curve.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(1.0f, 1.0f, 1.0f, 1.0f)));
                clip.AddRotationCurve(curve, path);
            }
            continue;
        }
        const TypeRecord* type = FindTypeByClassID(handle.binding.typeID);
        if (handle.bindType == kBindFloat || handle.bindType == kBindBool || handle.bindType == kBindGameObjectActive || handle.bindType == kBindInt
            || handle.bindType == kBindEnum)
        {
            AnimationCurve curve;
            curve.AddKey(Keyframe(0.0f, 0.0f));
            curve.AddKey(Keyframe(1.0f, 1.0f));
            clip.AddFloatCurve(curve, path, type, handle.propertyName.c_str(), ScriptOf(handle.binding));
        }
        else if (handle.bindType == kBindScriptObjectReference)
        {
            const PPtrKeyframe keys[2] = {{0.0f, PPtr<Object>()}, {1.0f, PPtr<Object>()}};
            clip.AddPPtrCurve(keys, 2, path, type, handle.propertyName.c_str(), ScriptOf(handle.binding));
        }
    }
    clip.ClearRuntimeData();
    clip.EnsureMuscleClip();
}

void AnimatorStreamHandles::RefreshTransformAccess()
{
    for (SceneTransformHandle& handle : sceneTransformHandles)
    {
        if (handle.transform != nullptr)
            handle.access = handle.transform->GetTransformAccess();
    }
}

void AnimatorStreamHandles::ReadSceneProperties()
{
    for (ScenePropertyHandle& handle : scenePropertyHandles)
    {
        if (handle.target.bindType < kBindFloat)
            continue;
        handle.value = handle.binding.isPPtrCurve != 0 ? float(handle.target.ReadObjectReference()) : handle.target.ReadFloat();
    }
}

void AnimatorStreamHandles::WriteSceneProperties()
{
    for (ScenePropertyHandle& handle : scenePropertyHandles)
    {
        if (handle.target.bindType < kBindFloat || !handle.dirty)
            continue;
        if (handle.binding.isPPtrCurve != 0)
            handle.target.WriteObjectReference(int32_t(handle.value));
        else
            handle.target.WriteFloat(handle.value);
        handle.dirty = false;
    }
    for (SceneTransformHandle& handle : sceneTransformHandles)
    {
        if (handle.transform != nullptr)
            handle.transform->GetRoot().QueueChanges();
    }
}

void AnimatorStreamHandles::Release()
{
    if (generatedClip != nullptr)
        DestroySingleObject(generatedClip);
    generatedClip = nullptr;
    RemoveListeners();
}

void AnimatorStreamHandles::RemoveListeners()
{
    for (SceneTransformHandle& handle : sceneTransformHandles)
    {
        if (handle.transform != nullptr)
            handle.transform->RemoveEvent(&OnTransformEvent, this);
    }
    for (ScenePropertyHandle& handle : scenePropertyHandles)
    {
        if (handle.root != nullptr)
            handle.root->RemoveEvent(&OnTransformEvent, this);
        if (handle.target.targetObject != nullptr)
            handle.target.targetObject->RemoveEvent(&OnPropertyObjectEvent, this);
    }
}

void AnimatorStreamHandles::OnPropertyObjectEvent(void* record, Object* sender, int32_t eventKind)
{
    if (eventKind != kWillDestroyEvent)
        return;
    for (ScenePropertyHandle& handle : static_cast<AnimatorStreamHandles*>(record)->scenePropertyHandles)
    {
        if (handle.target.targetObject == sender)
            handle.target = CurveTarget();
    }
}

void AnimatorStreamHandles::OnTransformEvent(void* record, Object* sender, int32_t eventKind)
{
    if (eventKind != kWillDestroyEvent)
        return;
    AnimatorStreamHandles& handles = *static_cast<AnimatorStreamHandles*>(record);
    for (SceneTransformHandle& handle : handles.sceneTransformHandles)
    {
        if (handle.transform == sender)
            handle = SceneTransformHandle();
    }
    for (ScenePropertyHandle& handle : handles.scenePropertyHandles)
    {
        if (handle.root == sender)
            handle.root = nullptr;
    }
}
