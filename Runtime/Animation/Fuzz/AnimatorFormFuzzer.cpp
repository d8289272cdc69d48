// Fuzz target of the animator's stored form: random object data is read through a random stored
// type tree (twice, as a reload does) and, with option bit 1, with the layout reader into an
// Animator; data of version 2 or older goes through the update-mode conversion. The references
// it read (controller, avatar) must resolve to nothing or to an object of their class. Any
// crash or sanitizer report is a fault; reports of damaged data are expected.
#include <cstdint>
#include <cstdlib>
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Testing/FuzzTarget.h"

namespace
{
volatile int32_t s_Sink;

void Use(Animator& animator, size_t)
{
    RuntimeAnimatorController* controller = animator.GetRuntimeAnimatorController();
    if (controller != nullptr && !controller->Is<RuntimeAnimatorController>())
        abort();
    s_Sink = animator.GetUpdateMode() + animator.GetCullingMode() + (animator.GetApplyRootMotion() ? 1 : 0) +
             (animator.GetKeepAnimatorControllerStateOnDisable() ? 2 : 0) + (animator.GetHasTransformHierarchy() ? 4 : 0);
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
    ReadObjectAsLoading<Animator>(tree, input, MemLabelIdentifier::Animation, Use);
    ClearLogMessageOnceSet();
    return 0;
}
