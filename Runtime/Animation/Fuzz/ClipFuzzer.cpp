// Fuzz target of the animation clip asset's reading: random object data is read through a random
// stored type tree (and, with option bit 1, the layout reader) into an AnimationClip, as loading
// does: the stored run-time form size reserves within its cap, the form is read into the clip's
// own allocator and validated, compressed rotation curves are decoded. A form that passes must
// pass validation again. The same input is read a second time into the same clip (a reload). Any
// crash, sanitizer report or allocation past the reservation cap is a fault; reports of damaged
// data are expected.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Testing/FuzzTarget.h"

namespace
{
volatile float s_Sink;

// The most a read of objectSize bytes may make the clip's allocator hold: the capped
// reservation and the read's slack, plus the one block a request past the limit is refused in.
size_t Budget(const AnimationClip& clip, size_t objectSize)
{
    const uint64_t cap = std::min<uint64_t>(AnimationClip::kReservationFactor * objectSize, AnimationClip::kMaxReservation);
    return size_t(cap + AnimationClip::kReadSlack + clip.GetRuntimeAllocator().GetBlockSize());
}

void Use(AnimationClip& clip, size_t objectSize)
{
    if (clip.GetRuntimeAllocator().GetTotalCapacity() > Budget(clip, objectSize))
        abort();
    if (const sorvel::ClipMuscleConstant* constant = clip.GetMuscleClip())
    {
        if (ValidateClipRuntimeForm(*constant, clip.GetGenericBindings().data(), clip.GetGenericBindings().size()) != nullptr)
            abort();
        s_Sink = clip.GetDuration() + clip.GetAverageAngularSpeed();
    }
    for (const AnimationClip::QuaternionCurve& curve : clip.GetRotationCurves())
        if (curve.curve.GetKeyCount() != 0)
            s_Sink = curve.curve.GetKey(curve.curve.GetKeyCount() - 1).value.w;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeFuzzTargetWithClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TypeTree tree(MemLabelIdentifier::TypeTree);
    TreeAndDataInput input;
    if (!ReadTreeAndDataInput(data, size, tree, input))
        return 0;
    ReadObjectAsLoading<AnimationClip>(tree, input, MemLabelIdentifier::Animation, Use);
    ClearLogMessageOnceSet();
    return 0;
}
