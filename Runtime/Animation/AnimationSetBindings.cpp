#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Sorvel/ClipMuscleConstant.h"
#include "Runtime/Animation/Sorvel/ControllerMemory.h"
#include "Runtime/Animation/Sorvel/ValueArrayOperations.h"
#include "Runtime/BaseClasses/PPtr.h"

namespace
{
// The index table slots of the motion curves (MotionT.x, MotionT.z, MotionQ.y, MotionQ.w) and
// root curves (RootT.x, RootT.y, RootQ.x, RootQ.z) that mark a clip as moving its root.
constexpr int32_t kRootMotionSlots[] = {0, 2, 4, 6, 7, 8, 10, 12};

bool BindsRootMotion(const sorvel::ClipMuscleConstant& clip)
{
    for (int32_t slot : kRootMotionSlots)
        if (clip.m_IndexArray[slot] != -1)
            return true;
    return false;
}
} // namespace

AnimationSetBindings* CreateAnimationSetBindings(const dynamic_array<AnimationClip*>& clips, RuntimeBaseAllocator& allocator)
{
    sorvel::MotionSetTable* table = sorvel::CreateMotionSetTable(uint32_t(clips.size()), allocator);
    if (table == nullptr)
        return nullptr;
    table->m_IntegerStride = 4;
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
        if (BindsRootMotion(*runtimeForm))
            table->m_Flags |= 1;
    }

    table->m_ValuesConstant = sorvel::CreateValueArrayConstant(sorvel::kUnsetValueType, 0, allocator);
    AnimationSetBindings* bindings = NewRuntimeRecord<AnimationSetBindings>(&allocator);
    if (table->m_ValuesConstant == nullptr || bindings == nullptr)
    {
        sorvel::DestroyMotionSetTable(table, allocator);
        DeleteRuntimeRecord(bindings, allocator);
        return nullptr;
    }
    table->m_GravityWeightIndex = -1;
    bindings->motionSet = table;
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
