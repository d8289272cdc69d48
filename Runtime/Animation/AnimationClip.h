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
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/CompressedAnimationCurve.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Serialize/CachedStreamReader.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFunction.h"
#include "Runtime/Utilities/BasicString.h"

struct TypeRecord;
class LayoutBinaryWriter;
class PPtrVisitTransfer;

// Writing with this option leaves a compressed clip's rotation curves out of the data: no
// compressed records are stored, and none are read.
constexpr uint32_t kTransferNoCompressedRotationCurves = 0x02000000;

// Why a run-time form read from a file cannot be sampled safely, or null: a key stream whose
// keys run past it, name curves beyond its curve count or that has no end frame; a dense table
// whose size is not frames x curves (or fewer than two frames); humanoid indices, value deltas, a
// reference pose or bindings that do not match the component count; non-finite start or stop.
const char* ValidateClipRuntimeForm(const sorvel::ClipMuscleConstant& constant, const GenericBinding* bindings, size_t bindingCount);

// A class reference in files: "Type*", its ClassID, -1 for none.
template<class TransferFunction>
void TransferClassReference(TransferFunction& transfer, const TypeRecord*& type, const char* name)
{
    int32_t classID = type != nullptr ? type->classID : -1;
    transfer.TransferWithTypeString(classID, name, "Type*");
    if (transfer.IsReading() && transfer.DidReadLastProperty())
        type = TypeFromStoredClassID(classID);
}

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
    DECLARE_OBJECT_SERIALIZE()

public:
    template<class T>
    struct TransformCurve
    {
        basic_string path;
        AnimationCurveTpl<T> curve{MemLabelIdentifier::DynamicArray};

        static const char* GetTypeString() { return std::is_same_v<T, Quaternionf> ? "QuaternionCurve" : "Vector3Curve"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            TRANSFER(curve);
            TRANSFER(path);
            transfer.Align();
        }
    };
    typedef TransformCurve<Quaternionf> QuaternionCurve;
    typedef TransformCurve<Vector3f> Vector3Curve;
    struct FloatCurve
    {
        basic_string path;
        basic_string attribute;
        const TypeRecord* classType = nullptr;
        PPtr<Object> script;
        AnimationCurve curve{MemLabelIdentifier::DynamicArray};

        static const char* GetTypeString() { return "FloatCurve"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            TRANSFER(curve);
            TRANSFER(attribute);
            transfer.Align();
            TRANSFER(path);
            transfer.Align();
            TransferClassReference(transfer, classType, "classID");
            transfer.TransferWithTypeString(script, "script", "PPtr<MonoScript>");
        }
    };
    struct PPtrCurve
    {
        basic_string path;
        basic_string attribute;
        const TypeRecord* classType = nullptr;
        PPtr<Object> script;
        dynamic_array<PPtrKeyframe> curve;

        static const char* GetTypeString() { return "PPtrCurve"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            TRANSFER(curve);
            transfer.Align();
            TRANSFER(attribute);
            transfer.Align();
            TRANSFER(path);
            transfer.Align();
            TransferClassReference(transfer, classType, "classID");
            transfer.TransferWithTypeString(script, "script", "PPtr<MonoScript>");
        }
    };
    // The bindings of the run-time form's values and the objects of its object curves.
    struct BindingConstant
    {
        dynamic_array<GenericBinding>& genericBindings;
        dynamic_array<PPtr<Object>>& pptrCurveMapping;

        static const char* GetTypeString() { return "AnimationClipBindingConstant"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            TRANSFER(genericBindings);
            transfer.Align();
            TRANSFER(pptrCurveMapping);
            transfer.Align();
        }
    };

    // The stored run-time form's size is reserved only up to this multiple of the object's size,
    // and never above kMaxReservation; a read may take the multiple plus kReadSlack in all.
    static constexpr uint64_t kReservationFactor = 16;
    static constexpr uint64_t kMaxReservation = 64ull * 1024 * 1024;
    static constexpr uint64_t kReadSlack = 64 * 1024;
    static constexpr uint32_t kSettingMetaFlags = 0x10;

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
    void SetCompressed(bool compressed) { m_Compressed = compressed; }
    const dynamic_array<QuaternionCurve>& GetRotationCurves() const { return m_RotationCurves; }
    const dynamic_array<FloatCurve>& GetFloatCurves() const { return m_FloatCurves; }
    const sorvel::memory::ChainedAllocator& GetRuntimeAllocator() const { return m_RuntimeAllocator; }
    // One record per rotation curve, in order. Negative key times cannot be stored: they are
    // reported once per clip and the keys are shifted to start at 0.
    void CompressRotationCurves(dynamic_array<CompressedAnimationCurve>& records);
    // Replaces the rotation curves by the decoded records. A damaged record is dropped with an
    // error; it never reaches the run-time form.
    void DecompressRotationCurves(const dynamic_array<CompressedAnimationCurve>& records);
    void SetUseHighQualityCurve(bool value) { m_UseHighQualityCurve = value; }
    void SetSampleRate(float rate) { m_SampleRate = rate; }
    float GetSampleRate() const { return m_SampleRate; }
    bool HasGenericRootTransform() const { return m_HasGenericRootTransform; }
    bool HasMotionFloatCurves() const { return m_HasMotionFloatCurves; }
    const dynamic_array<GenericBinding>& GetGenericBindings() const { return m_GenericBindings; }
    const dynamic_array<PPtr<Object>>& GetPPtrCurveMapping() const { return m_PPtrCurveMapping; }
    // The run-time form, also the default one of size 0 (what the Motion operations read).
    const sorvel::ClipMuscleConstant* GetRuntimeForm() const { return m_MuscleClip; }
    // Sets the additive reference pose from the reference clip sampled at the time.
    void ComputeReferencePose(AnimationClip& reference, float time);

    // Version 6 in files.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    template<class TransferFunction>
    void TransferRotationCurves(TransferFunction& transfer);
    template<class TransferFunction>
    void TransferMuscleClip(TransferFunction& transfer);
    // Before the run-time form is read: none kept, the stored size reserved when it is within the
    // cap for an object of objectSize bytes, and a new constant to read into.
    void BeginReadingMuscleClip(uint64_t objectSize);
    // After the whole clip was read: a run-time form whose stored size passes the cap, or that
    // fails validation, is dropped with an error; the clip keeps a default form of size 0.
    void EndReadingMuscleClip(uint64_t objectSize);
    // Older data: generic root-motion float curves of version 4 and below renamed to the root's.
    void RenameVersion4MotionCurves();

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
    AABB m_Bounds;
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

template<class TransferFunction>
void AnimationClip::TransferRotationCurves(TransferFunction& transfer)
{
    const bool recordsStored = !m_Compressed || (transfer.GetFlags() & kTransferNoCompressedRotationCurves) == 0;
    dynamic_array<QuaternionCurve> none(MemLabelIdentifier::TempAlloc);
    dynamic_array<CompressedAnimationCurve> records(MemLabelIdentifier::TempAlloc);
    if (m_Compressed && recordsStored && std::is_same_v<TransferFunction, LayoutBinaryWriter>)
        CompressRotationCurves(records);
    // A compressed clip stores an empty list of plain curves (read past when reading).
    transfer.Transfer(m_Compressed ? none : m_RotationCurves, "m_RotationCurves", MetaHiddenField);
    transfer.Align();
    if (!recordsStored)
        return;
    transfer.Transfer(records, "m_CompressedRotationCurves", MetaHiddenField);
    const bool recordsRead = transfer.IsReading() && transfer.DidReadLastProperty();
    transfer.Align();
    if (m_Compressed && recordsRead)
        DecompressRotationCurves(records);
}

template<class TransferFunction>
void AnimationClip::TransferMuscleClip(TransferFunction& transfer)
{
    RuntimeBaseAllocator* const previous = transfer.GetAllocator();
    if constexpr (TransferFunction::IsReading())
    {
        const CachedStreamReader& stream = transfer.GetCachedReader();
        BeginReadingMuscleClip(stream.GetRangeEnd() - stream.GetRangeStart());
        transfer.SetAllocator(&m_RuntimeAllocator);
        if (m_MuscleClip != nullptr)
            transfer.Transfer(*m_MuscleClip, "m_MuscleClip");
        else
        {
            // Nothing could be made: the stored constant is read past.
            sorvel::ClipMuscleConstant skipped;
            transfer.Transfer(skipped, "m_MuscleClip");
        }
    }
    else if constexpr (std::is_same_v<TransferFunction, LayoutBinaryWriter>)
    {
        if (m_MuscleClip == nullptr)
        {
            m_RuntimeAllocator.Reserve(m_MuscleClipSize);
            m_MuscleClip = NewRuntimeRecord<sorvel::ClipMuscleConstant>(&m_RuntimeAllocator);
        }
        transfer.SetAllocator(nullptr);
        if (m_MuscleClip != nullptr)
            transfer.Transfer(*m_MuscleClip, "m_MuscleClip");
        else
        {
            sorvel::ClipMuscleConstant defaults;
            transfer.Transfer(defaults, "m_MuscleClip");
        }
    }
    else if constexpr (!std::is_same_v<TransferFunction, PPtrVisitTransfer>)
    {
        // Described with the defaults of what is missing; the run-time form holds no references.
        sorvel::ClipMuscleConstant defaults;
        transfer.Transfer(m_MuscleClip != nullptr ? *m_MuscleClip : defaults, "m_MuscleClip");
    }
    transfer.SetAllocator(previous);
}

template<class TransferFunction>
void AnimationClip::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(6);
    NamedObject::Transfer(transfer);
    TRANSFER(m_Legacy);
    if (transfer.IsVersionSmallerOrEqual(5))
    {
        int32_t animationType = 1;
        transfer.Transfer(animationType, "m_AnimationType");
        m_Legacy = animationType == 1;
    }
    transfer.Transfer(m_Compressed, "m_Compressed", kSettingMetaFlags);
    transfer.Transfer(m_UseHighQualityCurve, "m_UseHighQualityCurve", kSettingMetaFlags);
    transfer.Align();
    TransferRotationCurves(transfer);
    transfer.Transfer(m_EulerCurves, "m_EulerCurves", MetaHiddenField);
    transfer.Align();
    transfer.Transfer(m_PositionCurves, "m_PositionCurves", MetaHiddenField);
    transfer.Align();
    transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", MetaHiddenField);
    transfer.Align();
    transfer.Transfer(m_FloatCurves, "m_FloatCurves", MetaHiddenField);
    transfer.Align();
    transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", MetaHiddenField);
    transfer.Align();
    TRANSFER(m_SampleRate);
    TRANSFER(m_WrapMode);
    TRANSFER(m_Bounds);
    TRANSFER(m_MuscleClipSize);
    TransferMuscleClip(transfer);
    BindingConstant bindings{m_GenericBindings, m_PPtrCurveMapping};
    transfer.Transfer(bindings, "m_ClipBindingConstant");
    transfer.Transfer(m_HasGenericRootTransform, "m_HasGenericRootTransform", kSettingMetaFlags);
    transfer.Transfer(m_HasMotionFloatCurves, "m_HasMotionFloatCurves", kSettingMetaFlags);
    transfer.Align();
    transfer.Transfer(m_Events, "m_Events", MetaHiddenField);
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        const CachedStreamReader& stream = transfer.GetCachedReader();
        EndReadingMuscleClip(stream.GetRangeEnd() - stream.GetRangeStart());
        if (transfer.IsVersionSmallerOrEqual(4))
            RenameVersion4MotionCurves();
    }
}
