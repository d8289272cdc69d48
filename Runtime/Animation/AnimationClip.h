// The asset that holds one animation: curves per transform path and per bound property, events,
// settings, and the run-time form the animation runtime samples (a ClipMuscleConstant in the
// clip's own chained allocator, beside one binding per run-time curve). A clip without a run-time
// form builds it from its curves on first use.
#pragma once
#include <cstdint>
#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Animation/ClipBuilder.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Animation/Sorvel/ClipMuscleConstant.h"
#include "Runtime/Animation/Sorvel/Memory.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Utilities/BasicString.h"

struct TypeRecord;

struct AnimationClipSettings
{
    PPtr<Object> m_ReferencePoseClip;
    float m_ReferencePoseTime = 0.0f;
    float m_StartTime = 0.0f;
    float m_StopTime = 1.0f;
    float m_OrientationOffsetY = 0.0f;
    float m_Level = 0.0f;
    float m_CycleOffset = 0.0f;
    bool m_HasReferencePose = false;
    bool m_LoopTime = false;
    bool m_LoopBlend = false;
    bool m_LoopBlendOrientation = false;
    bool m_LoopBlendPositionY = false;
    bool m_LoopBlendPositionXZ = false;
    bool m_KeepOriginalOrientation = false;
    bool m_KeepOriginalPositionY = true;
    bool m_KeepOriginalPositionXZ = false;
    bool m_HeightFromFeet = false;
    bool m_Mirror = false;
};

// What the animator passes for one clip that played this frame.
struct AnimationEventWindow
{
    class AnimationClip* clip;
    float currentTime;  // C
    float previousTime; // P
    AnimatorStateInfo stateInfo;
    AnimatorClipInfo clipInfo;
    float direction;        // its sign is the playback direction
    bool fireLoopedStart;   // fire events at time 0 on a wrapped loop
};

class AnimationClip : public Motion
{
    REGISTER_CLASS(AnimationClip, Motion);

public:
    template<class T>
    struct TransformCurve
    {
        basic_string path;
        AnimationCurveTpl<T> curve;
    };
    typedef TransformCurve<Quaternionf> QuaternionCurve;
    typedef TransformCurve<Vector3f> Vector3Curve;
    struct FloatCurve
    {
        basic_string path;
        basic_string attribute;
        const TypeRecord* classType = nullptr;
        PPtr<Object> script;
        AnimationCurve curve;
    };
    struct PPtrCurve
    {
        basic_string path;
        basic_string attribute;
        const TypeRecord* classType = nullptr;
        PPtr<Object> script;
        dynamic_array<PPtrKeyframe> curve;
    };

    AnimationClip(MemLabelId label, ObjectCreationMode mode);
    ~AnimationClip() override;

    void CleanupBeforeDestroy() override;
    void PostLoad(int32_t mode) override;
    void Reset() override;
    void SetName(const char* name) override;

    float GetDuration() override;
    float GetAverageAngularSpeed() override;
    Vector3f GetAverageSpeed() override;
    float GetApparentSpeed() override;
    bool IsHumanMotion() override;
    bool IsLooping() override;
    void CollectAnimationClips(dynamic_array<PPtr<AnimationClip>>& clips) override { clips.push_back(PPtr<AnimationClip>(this)); }
    bool IsLegacy() override { return m_Legacy; }

    // The run-time form when it is usable (size not 0), else null.
    sorvel::ClipMuscleConstant* GetMuscleClip() const;
    bool HasMuscleClip() const { return GetMuscleClip() != nullptr; }
    uint32_t GetMuscleClipSize() const { return m_MuscleClipSize; }
    void EnsureMuscleClip();
    void BuildMuscleClip();
    // (begin, end) of the curves, events and run-time form; (0, 1) when nothing has a time.
    void GetRange(float& begin, float& end);
    // Fires the events the window covers on the receiver.
    void FireAnimationEvents(const AnimationEventWindow& window, Object& receiver);

    void ClearRuntimeData();
    void ClipWasModified(bool clearRuntimeData = true);
    void ClearCurves();
    void AddRotationCurve(const AnimationCurveTpl<Quaternionf>& curve, const char* path);
    void AddPositionCurve(const AnimationCurveTpl<Vector3f>& curve, const char* path);
    void AddScaleCurve(const AnimationCurveTpl<Vector3f>& curve, const char* path);
    void AddEulerCurve(const AnimationCurveTpl<Vector3f>& curve, const char* path);
    void AddFloatCurve(const AnimationCurve& curve, const char* path, const TypeRecord* classType, const char* attribute, PPtr<Object> script = PPtr<Object>());
    void AddPPtrCurve(const PPtrKeyframe* keys, size_t count, const char* path, const TypeRecord* classType, const char* attribute,
        PPtr<Object> script = PPtr<Object>());
    // Events are kept in time order.
    void AddEvent(const AnimationEvent& event);
    const dynamic_array<AnimationEvent>& GetEvents() const { return m_Events; }

    AnimationClipSettings& GetSettings() { return m_Settings; }
    void SetLegacy(bool legacy) { m_Legacy = legacy; }
    // Rotation curves are stored compressed in files.
    bool IsCompressed() const { return m_Compressed; }
    void SetUseHighQualityCurve(bool value) { m_UseHighQualityCurve = value; }
    void SetSampleRate(float rate) { m_SampleRate = rate; }
    float GetSampleRate() const { return m_SampleRate; }
    bool HasGenericRootTransform() const { return m_HasGenericRootTransform; }
    bool HasMotionFloatCurves() const { return m_HasMotionFloatCurves; }
    const dynamic_array<GenericBinding>& GetGenericBindings() const { return m_GenericBindings; }
    const dynamic_array<FloatCurve>& GetFloatCurves() const { return m_FloatCurves; }
    const dynamic_array<PPtr<Object>>& GetPPtrCurveMapping() const { return m_PPtrCurveMapping; }
    // The run-time form, also the default one of size 0 (what the Motion operations read).
    const sorvel::ClipMuscleConstant* GetRuntimeForm() const { return m_MuscleClip; }
    // Sets the additive reference pose from the reference clip sampled at the time.
    void ComputeReferencePose(AnimationClip& reference, float time);

private:
    bool FloatCurveHasMotion() const;
    bool HasFloatCurveWithHumanIndexAbove(int32_t index) const;

    bool m_Legacy;
    bool m_Compressed;
    bool m_UseHighQualityCurve;
    dynamic_array<QuaternionCurve> m_RotationCurves;
    dynamic_array<Vector3Curve> m_EulerCurves;
    dynamic_array<Vector3Curve> m_PositionCurves;
    dynamic_array<Vector3Curve> m_ScaleCurves;
    dynamic_array<FloatCurve> m_FloatCurves;
    dynamic_array<PPtrCurve> m_PPtrCurves;
    float m_SampleRate;
    int32_t m_WrapMode;
    sorvel::ClipMuscleConstant* m_MuscleClip;
    uint32_t m_MuscleClipSize;
    dynamic_array<GenericBinding> m_GenericBindings;
    dynamic_array<PPtr<Object>> m_PPtrCurveMapping;
    bool m_HasGenericRootTransform;
    bool m_HasMotionFloatCurves;
    dynamic_array<AnimationEvent> m_Events;
    AnimationClipSettings m_Settings;
    float m_RangeBegin;
    float m_RangeEnd;
    sorvel::memory::ChainedAllocator m_RuntimeAllocator;
};
