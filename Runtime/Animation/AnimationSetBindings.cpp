#include "Runtime/Animation/AnimationSetBindings.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/RotationOrder.h"
#include "Runtime/Animation/CurveBindings.h"
#include "Runtime/Animation/Sorvel/Clip.h"
#include "Runtime/Animation/Sorvel/ClipValueMapping.h"
#include "Runtime/Animation/Sorvel/StateMachine.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Animation/Sorvel/ClipMuscleConstant.h"
#include "Runtime/Animation/Sorvel/ControllerMemory.h"
#include "Runtime/Animation/Sorvel/ValueArrayOperations.h"
#include "Runtime/BaseClasses/PPtr.h"

namespace
{
// The index table slots of the motion curves (MotionT.x, MotionT.z, MotionQ.y, MotionQ.w) and
// root curves (RootT.x, RootT.y, RootQ.x, RootQ.z) that mark a clip as moving its root.
constexpr int32_t kRootMotionSlots[] = {0, 2, 4, 6, 7, 8, 10, 12};
// The per-clip tables hold 16-bit indices.
constexpr size_t kMaxTableIndex = 32767;
constexpr float kConstantTolerance = 1e-6f;

enum SlotState : int32_t
{
    kNotSeenConstant = 0,
    kConstantSoFar = 2,
    kAnimated = 3,
};

struct BindingSlot
{
    GenericBinding binding;
    int32_t kind;
    int32_t index;
    int32_t state;
    int32_t valueCount;
    float values[4];
};

bool BindsRootMotion(const sorvel::ClipMuscleConstant& clip)
{
    for (int32_t slot : kRootMotionSlots)
        if (clip.m_IndexArray[slot] != -1)
            return true;
    return false;
}

bool IsRotationAttribute(uint32_t attribute)
{
    return attribute == kBindTransformRotation || attribute == kBindTransformEuler;
}

uint32_t SortAttribute(uint32_t attribute)
{
    return attribute == kBindTransformEuler ? uint32_t(kBindTransformRotation) : attribute;
}

struct BindingHash
{
    uint32_t operator()(const GenericBinding& binding) const { return HashGenericBinding(binding); }
};
struct BindingEqual
{
    bool operator()(const GenericBinding& a, const GenericBinding& b) const { return GenericBindingEquals(a, b); }
};
typedef HashMap<GenericBinding, uint32_t, BindingHash, BindingEqual> SlotMap;

bool GenericBindingLess(const BindingSlot& a, const BindingSlot& b)
{
    if (a.state != b.state)
        return a.state > b.state;
    const bool aTransform = IsTransformBinding(a.binding);
    const bool bTransform = IsTransformBinding(b.binding);
    if (aTransform != bTransform)
        return aTransform;
    const GenericBinding& x = a.binding;
    const GenericBinding& y = b.binding;
    if (aTransform)
    {
        if (SortAttribute(x.attribute) != SortAttribute(y.attribute))
            return SortAttribute(x.attribute) < SortAttribute(y.attribute);
        return x.path < y.path;
    }
    if (x.typeID != y.typeID)
        return x.typeID < y.typeID;
    if (x.isPPtrCurve != y.isPPtrCurve)
        return x.isPPtrCurve < y.isPPtrCurve;
    if (x.customType != y.customType)
        return x.customType < y.customType;
    if (x.path != y.path)
        return x.path < y.path;
    if (x.script != y.script)
        return x.script < y.script;
    return SortAttribute(x.attribute) < SortAttribute(y.attribute);
}

// The constant values of a transform binding, rotations as quaternions (4 values), Euler
// constants converted in their rotation order so that both rotation forms compare alike.
int32_t ConstantValues(const GenericBinding& binding, const float* data, float (&out)[4])
{
    if (binding.attribute == kBindTransformEuler)
    {
        const sorvel::float4 q = sorvel::EulerDegreesToQuaternion(data[0], data[1], data[2], binding.customType);
        out[0] = q.x;
        out[1] = q.y;
        out[2] = q.z;
        out[3] = q.w;
        return 4;
    }
    const int32_t count = GetTransformBindingValueCount(binding.attribute);
    for (int32_t k = 0; k < count; ++k)
        out[k] = data[k];
    return count;
}

// A constant Euler binding is kept as degrees in the Z-X-Y order, the form the animator compares
// with the scene's rotation.
void AppendEulerConstant(const float (&quaternion)[4], dynamic_array<float>& constants)
{
    alignas(16) float euler[4];
    _mm_store_ps(euler, QuaternionToEuler(Quaternionf(quaternion[0], quaternion[1], quaternion[2], quaternion[3]), kOrderZXY));
    for (int k = 0; k < 3; ++k)
        constants.push_back(euler[k] * 57.29578f);
}

void MergeClip(const AnimationClip& clip, const sorvel::ClipMuscleConstant& runtimeForm, SlotMap& map, dynamic_array<BindingSlot>& slots)
{
    const sorvel::Clip* data = runtimeForm.m_Clip.Get();
    const uint32_t constantStart = data != nullptr ? data->m_StreamedClip.curveCount + data->m_DenseClip.m_CurveCount : UINT32_MAX;
    const uint32_t constantCount = data != nullptr ? data->m_ConstantClip.curveCount : 0;
    uint32_t curve = 0;
    for (const GenericBinding& binding : clip.GetGenericBindings())
    {
        const int32_t count = GetBindingValueCount(binding);
        std::pair<SlotMap::iterator, bool> inserted = map.Insert(binding, uint32_t(slots.size()));
        if (inserted.second)
            slots.push_back(BindingSlot{binding, int32_t(sorvel::kUnsetValueType), -1, kNotSeenConstant, 0, {}});
        BindingSlot& slot = slots[inserted.first->value];
        const bool constant = IsTransformBinding(binding) && curve >= constantStart && curve - constantStart + uint32_t(count) <= constantCount;
        if (!constant)
            slot.state = kAnimated;
        else if (slot.state != kAnimated)
        {
            float values[4];
            const int32_t valueCount = ConstantValues(binding, data->m_ConstantClip.data.Get() + (curve - constantStart), values);
            if (slot.state == kNotSeenConstant)
            {
                slot.state = kConstantSoFar;
                slot.valueCount = valueCount;
                std::copy(values, values + valueCount, slot.values);
            }
            else
            {
                bool same = slot.valueCount == valueCount;
                for (int32_t k = 0; same && k < valueCount; ++k)
                    same = std::fabs(values[k] - slot.values[k]) <= kConstantTolerance;
                if (!same)
                    slot.state = kAnimated;
            }
        }
        curve += uint32_t(count);
    }
}

template<class T>
T* CopyToAllocator(const dynamic_array<T>& source, RuntimeBaseAllocator& allocator, bool& failed)
{
    T* copy = NewRuntimeRecordArray<T>(&allocator, source.size());
    if (!source.empty() && copy == nullptr)
        failed = true;
    else if (!source.empty())
        std::copy(source.begin(), source.end(), copy);
    return copy;
}

int16_t* NewIndexArray(uint32_t count, int16_t fill, RuntimeBaseAllocator& allocator, bool& failed)
{
    int16_t* array = NewRuntimeRecordArray<int16_t>(&allocator, count);
    if (count != 0 && array == nullptr)
        failed = true;
    else
        std::fill(array, array + count, fill);
    return array;
}

// The clip's tables: -1 everywhere, then each binding's first curve at its value's index.
bool BuildClipTables(const AnimationClip& clip, const sorvel::ClipMuscleConstant& runtimeForm, const SlotMap& map,
    const dynamic_array<BindingSlot>& slots, const uint32_t (&counts)[5], sorvel::MotionSetEntry& entry, RuntimeBaseAllocator& allocator)
{
    bool failed = false;
    sorvel::ClipValueBindings& tables = entry.m_Bindings;
    tables.m_PositionIndices = NewIndexArray(counts[0], -1, allocator, failed);
    tables.m_QuaternionIndices = NewIndexArray(counts[1], -1, allocator, failed);
    tables.m_EulerIndices = NewIndexArray(counts[1], -1, allocator, failed);
    tables.m_EulerRotationOrders = NewIndexArray(counts[1], 0, allocator, failed);
    tables.m_ScaleIndices = NewIndexArray(counts[2], -1, allocator, failed);
    tables.m_FloatIndices = NewIndexArray(counts[3], -1, allocator, failed);
    tables.m_IntIndices = NewIndexArray(counts[4], -1, allocator, failed);
    tables.m_IntMappedFlags = NewIndexArray(counts[4], 0, allocator, failed);
    if (failed)
        return false;
    uint32_t curve = 0;
    uint32_t curveCount = 0;
    for (const GenericBinding& binding : clip.GetGenericBindings())
    {
        const BindingSlot& slot = slots[map.Find(binding)->value];
        const int16_t c = int16_t(curve);
        switch (slot.kind)
        {
            case sorvel::kFloatValueType:
                tables.m_FloatIndices[slot.index] = c;
                break;
            case sorvel::kIntValueType:
                tables.m_IntIndices[slot.index] = c;
                tables.m_IntMappedFlags[slot.index] = binding.isPPtrCurve ? 1 : 0;
                break;
            case sorvel::kPositionValueType:
                tables.m_PositionIndices[slot.index] = c;
                break;
            case sorvel::kQuaternionValueType:
                if (binding.attribute == kBindTransformEuler)
                {
                    tables.m_EulerIndices[slot.index] = c;
                    tables.m_EulerRotationOrders[slot.index] = binding.customType;
                }
                else
                    tables.m_QuaternionIndices[slot.index] = c;
                break;
            case sorvel::kScaleValueType:
                tables.m_ScaleIndices[slot.index] = c;
                break;
            default:
                break;
        }
        curve += uint32_t(GetBindingValueCount(binding));
        if (slot.state == kAnimated)
            curveCount = curve;
    }
    for (int32_t index : runtimeForm.m_IndexArray)
        if (index >= 0)
            curveCount = std::max(curveCount, uint32_t(index) + 1);
    entry.m_CurveCount = curveCount;
    return true;
}

void DestroyPartial(AnimationSetBindings* bindings, sorvel::MotionSetTable* table, RuntimeBaseAllocator& allocator)
{
    if (bindings != nullptr)
    {
        bindings->motionSet = table;
        DestroyAnimationSetBindings(bindings, allocator);
    }
    else
        sorvel::DestroyMotionSetTable(table, allocator);
}
} // namespace

bool GenericBindingEquals(const GenericBinding& a, const GenericBinding& b)
{
    const bool rotations = IsRotationAttribute(a.attribute) && IsRotationAttribute(b.attribute);
    if (a.path != b.path || a.typeID != b.typeID || a.isPPtrCurve != b.isPPtrCurve)
        return false;
    if (!rotations && (a.attribute != b.attribute || a.customType != b.customType))
        return false;
    if (a.script == b.script)
        return true;
    if (a.script == 0 || b.script == 0)
        return false;
    ScriptingClassPtr klass = GetScriptClassOfScriptID(a.script);
    return klass != nullptr && klass == GetScriptClassOfScriptID(b.script);
}

uint32_t HashGenericBinding(const GenericBinding& binding)
{
    return binding.path ^ (IsRotationAttribute(binding.attribute) ? 0x20002u : binding.attribute * 65537u);
}

AnimationSetBindings* CreateAnimationSetBindings(const dynamic_array<AnimationClip*>& clips, RuntimeBaseAllocator& allocator)
{
    sorvel::MotionSetTable* table = sorvel::CreateMotionSetTable(uint32_t(clips.size()), allocator);
    if (table == nullptr)
        return nullptr;
    table->m_IntegerStride = 4;

    // Merge: one slot per distinct value, with its constancy over the clips.
    SlotMap map(MemLabelIdentifier::TempAlloc);
    dynamic_array<BindingSlot> slots(MemLabelIdentifier::TempAlloc);
    for (size_t i = 0; i < clips.size(); ++i)
    {
        AnimationClip* clip = clips[i];
        sorvel::MotionSetEntry& entry = table->m_Entries[i];
        entry.m_Clip = PPtr<Object>(clip);
        const sorvel::ClipMuscleConstant* runtimeForm = clip != nullptr ? clip->GetMuscleClip() : nullptr;
        if (runtimeForm == nullptr)
            continue;
        // An instance ID is the 32-bit word of a reference.
        const dynamic_array<PPtr<Object>>& references = clip->GetPPtrCurveMapping();
        static_assert(sizeof(PPtr<Object>) == sizeof(int32_t), "references are instance IDs");
        entry.m_Bindings.m_IntegerTable = references.empty() ? nullptr : reinterpret_cast<const int32_t*>(references.data());
        entry.m_Bindings.m_IntegerCount = uint32_t(references.size());
        if (BindsRootMotion(*runtimeForm))
            table->m_Flags |= 1;
        size_t curves = 0;
        for (const GenericBinding& binding : clip->GetGenericBindings())
            curves += size_t(GetBindingValueCount(binding));
        if (curves > kMaxTableIndex)
        {
            ErrorStringObject(FormatString("The animation clip '%s' has %zu curves; at most %zu can be played", clip->GetName(), curves, kMaxTableIndex).c_str(),
                clip->GetInstanceID());
            DestroyPartial(nullptr, table, allocator);
            return nullptr;
        }
        MergeClip(*clip, *runtimeForm, map, slots);
    }

    dynamic_array<BindingSlot> sorted(slots);
    std::stable_sort(sorted.begin(), sorted.end(), GenericBindingLess);

    // Kinds and indices in sorted order; object references continue after the ints.
    uint32_t counts[5] = {}; // positions, rotations, scales, floats, ints
    for (BindingSlot& slot : sorted)
    {
        const GenericBinding& binding = slot.binding;
        if (IsTransformBinding(binding))
        {
            const int32_t kinds[5] = {int32_t(sorvel::kUnsetValueType), sorvel::kPositionValueType, sorvel::kQuaternionValueType, sorvel::kScaleValueType,
                sorvel::kQuaternionValueType};
            const int32_t position[5] = {-1, 0, 1, 2, 1};
            if (binding.attribute >= 1 && binding.attribute <= 4)
            {
                slot.kind = kinds[binding.attribute];
                slot.index = int32_t(counts[position[binding.attribute]]++);
            }
        }
        else if (binding.isPPtrCurve)
            continue;
        else if (binding.isIntCurve)
        {
            slot.kind = sorvel::kIntValueType;
            slot.index = int32_t(counts[4]++);
        }
        else if (!IsHumanoidCurveBinding(binding))
        {
            slot.kind = sorvel::kFloatValueType;
            slot.index = int32_t(counts[3]++);
        }
    }
    for (BindingSlot& slot : sorted)
        if (!IsTransformBinding(slot.binding) && slot.binding.isPPtrCurve)
        {
            slot.kind = sorvel::kIntValueType;
            slot.index = int32_t(counts[4]++);
        }
    for (uint32_t count : counts)
        if (count > kMaxTableIndex)
        {
            ErrorString(FormatString("The animated values of one kind number %u; at most %zu can be played", count, kMaxTableIndex).c_str());
            DestroyPartial(nullptr, table, allocator);
            return nullptr;
        }

    // The arrays, and the slots back in merge order for the per-clip tables.
    dynamic_array<GenericBinding> floats(MemLabelIdentifier::TempAlloc), ints(MemLabelIdentifier::TempAlloc),
        references(MemLabelIdentifier::TempAlloc);
    dynamic_array<TransformBinding> transforms(MemLabelIdentifier::TempAlloc);
    dynamic_array<sorvel::ValueConstant> transformValues(MemLabelIdentifier::TempAlloc);
    dynamic_array<float> constants(MemLabelIdentifier::TempAlloc);
    uint32_t animatedTransforms = 0;
    for (const BindingSlot& slot : sorted)
    {
        const GenericBinding& binding = slot.binding;
        slots[map.Find(binding)->value] = slot;
        if (IsTransformBinding(binding))
        {
            transforms.push_back(TransformBinding{binding.path, binding.attribute});
            transformValues.push_back(sorvel::ValueConstant{binding.path, uint32_t(slot.kind), uint32_t(slot.index)});
            if (slot.state == kAnimated)
                animatedTransforms = uint32_t(transforms.size());
            else if (binding.attribute == kBindTransformEuler)
                AppendEulerConstant(slot.values, constants);
            else
                constants.insert(constants.end(), slot.values, slot.values + slot.valueCount);
        }
        else if (binding.isPPtrCurve)
            references.push_back(binding);
        else if (binding.isIntCurve)
            ints.push_back(binding);
        else if (!IsHumanoidCurveBinding(binding))
            floats.push_back(binding);
    }

    for (size_t i = 0; i < clips.size(); ++i)
    {
        const sorvel::ClipMuscleConstant* runtimeForm = clips[i] != nullptr ? clips[i]->GetMuscleClip() : nullptr;
        if (runtimeForm != nullptr && !BuildClipTables(*clips[i], *runtimeForm, map, slots, counts, table->m_Entries[i], allocator))
        {
            DestroyPartial(nullptr, table, allocator);
            return nullptr;
        }
    }

    // The value layout: floats, ints, object references, then transforms in binding order.
    const uint32_t valueCount = uint32_t(floats.size() + ints.size() + references.size() + transforms.size());
    table->m_ValuesConstant = sorvel::CreateValueArrayConstant(sorvel::kUnsetValueType, valueCount, allocator);
    AnimationSetBindings* bindings = NewRuntimeRecord<AnimationSetBindings>(&allocator);
    if (table->m_ValuesConstant == nullptr || bindings == nullptr)
    {
        DestroyPartial(bindings, table, allocator);
        return nullptr;
    }
    sorvel::ValueConstant* values = table->m_ValuesConstant->m_ValueArray.Get();
    uint32_t at = 0;
    for (size_t i = 0; i < floats.size(); ++i)
        values[at++] = sorvel::ValueConstant{floats[i].attribute, sorvel::kFloatValueType, uint32_t(i)};
    for (size_t i = 0; i < ints.size(); ++i)
        values[at++] = sorvel::ValueConstant{ints[i].attribute, sorvel::kIntValueType, uint32_t(i)};
    for (size_t i = 0; i < references.size(); ++i)
        values[at++] = sorvel::ValueConstant{references[i].attribute, sorvel::kIntValueType, uint32_t(ints.size() + i)};
    for (const sorvel::ValueConstant& transform : transformValues)
        values[at++] = transform;
    const int32_t gravity = sorvel::FindValueIndex(*table->m_ValuesConstant, CRC32OfText("GravityWeight"));
    table->m_GravityWeightIndex = gravity >= 0 ? int32_t(values[gravity].m_Index) : -1;

    bool failed = false;
    bindings->motionSet = table;
    bindings->floatBindingCount = floats.size();
    bindings->floatBindings = CopyToAllocator(floats, allocator, failed);
    bindings->intBindingCount = ints.size();
    bindings->intBindings = CopyToAllocator(ints, allocator, failed);
    bindings->objectReferenceBindingCount = references.size();
    bindings->objectReferenceBindings = CopyToAllocator(references, allocator, failed);
    bindings->animatedTransformCount = animatedTransforms;
    bindings->transformBindingCount = transforms.size();
    bindings->transformBindings = CopyToAllocator(transforms, allocator, failed);
    bindings->constantValueCount = constants.size();
    bindings->constantValues = CopyToAllocator(constants, allocator, failed);
    if (failed)
    {
        DestroyAnimationSetBindings(bindings, allocator);
        return nullptr;
    }
    return bindings;
}

AnimationSetBindings* CreateAnimationSetBindingsFromIDs(const dynamic_array<int32_t>& clipIDs, RuntimeBaseAllocator& allocator)
{
    dynamic_array<AnimationClip*> clips(MemLabelIdentifier::TempAlloc);
    clips.reserve(clipIDs.size());
    for (int32_t id : clipIDs)
    {
        Object* object = PPtr<Object>(id);
        clips.push_back(object != nullptr && object->Is<AnimationClip>() ? static_cast<AnimationClip*>(object) : nullptr);
    }
    return CreateAnimationSetBindings(clips, allocator);
}

void DestroyAnimationSetBindings(AnimationSetBindings* bindings, RuntimeBaseAllocator& allocator)
{
    if (bindings == nullptr)
        return;
    DeleteRuntimeRecord(bindings->floatBindings, allocator);
    DeleteRuntimeRecord(bindings->objectReferenceBindings, allocator);
    DeleteRuntimeRecord(bindings->intBindings, allocator);
    DeleteRuntimeRecord(bindings->transformBindings, allocator);
    DeleteRuntimeRecord(bindings->constantValues, allocator);
    sorvel::DestroyMotionSetTable(bindings->motionSet, allocator);
    DeleteRuntimeRecord(bindings, allocator);
}
