// Fuzz target of the animator controller asset's reading: random object data is read through a
// random stored type tree (and, with option bit 1, the layout reader) into an AnimatorController,
// as loading does: the stored size reserves within its cap, the constant is read into the
// controller's own allocator and validated. A constant that passes is then used as the engine
// uses it: packed into a relocatable blob, walked, its run-time memory and input created and
// destroyed, its names looked up, and each state machine played for a few frames against a
// recording double of its mixers, triggers and bools set on alternate frames. The same input is read a second time into the same controller
// (a reload). Any crash, sanitizer report or allocation past the reservation cap is a fault;
// reports of corrupt data and refused controllers are expected.
//
// A stored tree whose root names AnimatorOverrideController is read into an override instead.
// Its stored base reference names nothing in this process, so the override is then pointed at
// a base controller with a few clips, and its clip swapping, caches, binding set and clean-up
// run over the random entries. Every controller then goes through post-load and clean-up.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Sorvel/Blob.h"
#include "Runtime/Animation/Sorvel/ControllerMemory.h"
#include "Runtime/Animation/Sorvel/Tests/StateMachineTestSupport.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/TypeTreeBinaryReader.h"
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

class AlwaysValid : public sorvel::IStateMachineBehaviourSender
{
public:
    bool IsValid() const override { return true; }
    void SendStateMachineMessage(uint32_t, uint32_t, int32_t) override {}
};

// Every state machine of a validated constant, primed and run for a few frames as its layer's
// controller would; the consumed triggers are reset after each frame.
void Play(const sorvel::ControllerConstant& constant, sorvel::ControllerMemory& memory, RuntimeBaseAllocator& heap)
{
    sorvel::ControllerWorkspace* workspace = sorvel::CreateControllerWorkspace(constant, heap);
    if (workspace == nullptr)
        abort();
    sorvel::ValueArray& values = *memory.m_Values;
    AlwaysValid sender;
    for (uint32_t m = 0; m < constant.m_StateMachineCount; ++m)
    {
        const sorvel::StateMachineConstant& machine = *constant.m_StateMachineArray[m];
        machinetest::RecordingMixers mixers(machine.m_SynchronizedLayerCount);
        sorvel::StateMachineOutput& output = *workspace->m_StateMachineOutputs[m];
        sorvel::StateMachineWorkspace& machineWorkspace = *workspace->m_StateMachineWorkspaces[m];
        output.m_StateMixers = &mixers;
        machineWorkspace.m_ValuesConstant = constant.m_Values.Get();
        machineWorkspace.m_TriggerResetMask = workspace->m_TriggerResetMask;
        for (uint32_t i = 0; i < machine.m_SynchronizedLayerCount; ++i)
            workspace->m_MotionSetWeights[i] = i == 0 ? 1.0f : 0.5f;
        sorvel::GotoStateInfo request{};
        const float noMotionSet = 1.0f;
        const float* weights = workspace->m_MotionSetWeights != nullptr ? workspace->m_MotionSetWeights : &noMotionSet;
        sorvel::StateMachineInput frame{1.0f / 30.0f, nullptr, 1.0f, &values, weights, &request, 1, &sender, 0};
        sorvel::StateMachineMemory& machineMemory = *memory.m_StateMachineMemory[m];
        sorvel::PrimeStateMachine(machine, frame, output, machineMemory, machineWorkspace);
        for (int step = 0; step < 16; ++step)
        {
            for (uint32_t b = 0; b < values.m_BoolCount; ++b)
                values.m_BoolValues[b] = values.m_BoolValues[b] || (step + b) % 2 == 0;
            if (step == 5 && machine.m_StateConstantCount != 0)
            {
                request = sorvel::GotoStateInfo{machine.m_StateConstantArray[machine.m_StateConstantCount - 1]->m_NameID, 0.5f, 0.0f, 0.1f, 0.0f, true};
                machineMemory.m_StartRequestPending = true;
            }
            sorvel::EvaluateStateMachine(machine, frame, output, machineMemory, machineWorkspace);
            frame.m_FirstEval = 2;
            for (uint32_t b = 0; b < values.m_BoolCount; ++b)
            {
                if (workspace->m_TriggerResetMask[b])
                    values.m_BoolValues[b] = workspace->m_TriggerResetMask[b] = false;
            }
        }
    }
    sorvel::DestroyControllerWorkspace(workspace, heap);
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
    Play(*constant, *memory, heap);
    sorvel::DestroyControllerInput(input, heap);
    sorvel::DestroyControllerMemory(memory, heap);
}

// The base every override is pointed at: a constant with nothing in it and clips [A, B, A].
AnimatorController* s_Base = nullptr;

void MakeBase()
{
    s_Base = ProduceObject<AnimatorController>(MemLabelIdentifier::Animation);
    s_Base->SetBuiltController(NewRuntimeRecord<sorvel::ControllerConstant>(&s_Base->GetConstantAllocatorForBuilding()), 0);
    AnimationClip* a = ProduceObject<AnimationClip>(MemLabelIdentifier::Animation);
    AnimationClip* b = ProduceObject<AnimationClip>(MemLabelIdentifier::Animation);
    dynamic_array<PPtr<AnimationClip>> clips(MemLabelIdentifier::DynamicArray);
    for (AnimationClip* clip : {a, b, a})
        clips.push_back(PPtr<AnimationClip>(clip));
    s_Base->SetAnimationClips(clips);
    s_Base->PostLoad(kPostLoadModeDefault);
}

void Use(AnimatorOverrideController& controller)
{
    controller.SetController(PPtr<RuntimeAnimatorController>(s_Base));
    uint32_t sum = uint32_t(controller.GetAnimationClips().size());
    for (int32_t id : controller.GetDependentClipIDs())
        sum += uint32_t(id);
    if (const AnimationSetBindings* bindings = controller.GetAnimationSetBindings())
        sum += bindings->motionSet != nullptr ? 1 : 0;
    controller.ClearCaches();
    controller.PostLoad(kPostLoadModeDefault);
    sum += uint32_t(controller.GetAnimationClips().size());
    s_Sink = sum;
}

template<class Reader>
void ReadInto(AnimatorController& controller, Reader& reader, const TreeAndDataInput& input)
{
    FuzzInputBlocks blocks(input.objectData, input.objectSize);
    reader.BeginReading(blocks.Cacher(), 0, input.objectSize);
    controller.Transfer(reader);
    reader.EndReading();
    Use(controller, input.objectSize);
    controller.PostLoad(kPostLoadModeDefault);
}

template<class Reader>
void ReadInto(AnimatorOverrideController& controller, Reader& reader, const TreeAndDataInput& input)
{
    FuzzInputBlocks blocks(input.objectData, input.objectSize);
    reader.BeginReading(blocks.Cacher(), 0, input.objectSize);
    controller.Transfer(reader);
    reader.EndReading();
    Use(controller);
}

template<class Controller>
void ReadAll(const TypeTree& tree, const TreeAndDataInput& input)
{
    Controller* controller = ProduceObject<Controller>(MemLabelIdentifier::Animation);
    const uint32_t flags = input.OtherByteOrder() ? kTransferSwapEndianess : kNoTransferFlags;
    for (int pass = 0; pass < 2; ++pass)
    {
        TypeTreeBinaryReader reader(tree.Root(), flags);
        ReadInto(*controller, reader, input);
    }
    if (input.AlsoLayout())
    {
        LayoutBinaryReader reader;
        ReadInto(*controller, reader, input);
    }
    controller->CleanupBeforeDestroy();
    DestroySingleObject(controller);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeFuzzTargetWithClasses();
    MakeBase();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TypeTree tree(MemLabelIdentifier::TypeTree);
    TreeAndDataInput input;
    if (!ReadTreeAndDataInput(data, size, tree, input))
        return 0;
    if (std::strcmp(tree.Root().Type(), "AnimatorOverrideController") == 0)
        ReadAll<AnimatorOverrideController>(tree, input);
    else
        ReadAll<AnimatorController>(tree, input);
    ClearLogMessageOnceSet();
    return 0;
}
