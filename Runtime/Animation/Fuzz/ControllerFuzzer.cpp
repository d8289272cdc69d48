// Fuzz target of the animator controller asset's reading: random object data is read through a
// random stored type tree (and, with option bit 1, the layout reader) into an AnimatorController,
// as loading does: the stored size reserves within its cap, the constant is read into the
// controller's own allocator and validated. A constant that passes is then used as the engine
// uses it: packed into a relocatable blob, walked, its run-time memory and input created and
// destroyed, its names looked up. The same input is read a second time into the same controller
// (a reload). Any crash, sanitizer report or allocation past the reservation cap is a fault;
// reports of corrupt data and refused controllers are expected.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Sorvel/Blob.h"
#include "Runtime/Animation/Sorvel/ControllerMemory.h"
#include "Runtime/Testing/FuzzTarget.h"

namespace
{
volatile uint32_t s_Sink;

// The most a read of objectSize bytes may make the controller's allocator hold: the capped
// reservation and the read's slack, plus the one block a request past the limit is refused in.
size_t Budget(size_t objectSize)
{
    const uint64_t cap = std::min<uint64_t>(AnimatorController::kReservationFactor * objectSize, AnimatorController::kMaxReservation);
    return size_t(cap + AnimatorController::kReadSlack + AnimatorController::kDefaultBlockSize);
}

void Use(AnimatorController& controller, size_t objectSize)
{
    if (controller.GetConstantAllocator().GetTotalCapacity() > Budget(objectSize))
        abort();
    const sorvel::ControllerConstant* constant = controller.GetControllerConstant();
    if (constant == nullptr)
        return;
    sorvel::memory::HeapAllocator heap(MemLabelIdentifier::Animation);
    size_t blobSize = 0;
    sorvel::ControllerConstant* blob = sorvel::CopyBlob(const_cast<sorvel::ControllerConstant&>(*constant), heap, blobSize);
    if (blob == nullptr)
        abort();
    sorvel::ControllerValidationError error;
    if (!sorvel::ValidateControllerConstant(*blob, uint32_t(controller.GetAnimationClips().size()), error))
        abort();
    heap.Deallocate(blob);

    sorvel::ControllerMemory* memory = sorvel::CreateControllerMemory(*constant, heap);
    sorvel::ControllerInput* input = sorvel::CreateControllerInput(*constant, heap);
    if (memory == nullptr || input == nullptr)
        abort();
    uint32_t sum = 0;
    for (uint32_t i = 0; i < memory->m_StateMachineCount; ++i)
        sum += memory->m_StateMachineMemory[i]->m_CurrentStateIndex;
    for (uint32_t i = 0; i < constant->m_Values->m_Count; ++i)
        sum += uint32_t(controller.StringFromID(constant->m_Values->m_ValueArray[i].m_ID).size());
    s_Sink = sum;
    sorvel::DestroyControllerInput(input, heap);
    sorvel::DestroyControllerMemory(memory, heap);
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
    ReadObjectAsLoading<AnimatorController>(tree, input, MemLabelIdentifier::Animation, Use);
    ClearLogMessageOnceSet();
    return 0;
}
