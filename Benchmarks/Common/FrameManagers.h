#pragma once
// The managers a frame's systems update (time, input, delayed calls, the behaviour managers),
// made empty for a benchmark executable after RuntimeInitialize and destroyed before
// RuntimeCleanup. Further classes of the executable are registered from their description
// before the classes' initialise callbacks run.
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/DelayedCallUtility.h"
#include "Runtime/Testing/TestModules.h"

namespace Kestu::Bench
{
// The modules of the time, input and delayed-call managers.
inline const TestModules kFrameManagerModules = {.modules = {"Input", "Mono"}};

class FrameManagers
{
public:
    explicit FrameManagers(const TestModules* moreClasses = nullptr)
    {
        SetUpTestModules(kFrameManagerModules);
        if (moreClasses != nullptr)
            SetUpTestModules(*moreClasses);
        GetTypeRegistry().CallInitializeClassCallbacks();
        InitializeBehaviourManagers();
        time = ProduceObject<TimeManager>();
        time->Reset();
        SetManagerPtrInContext(kTimeManager, time);
        input = ProduceObject<InputManager>();
        input->Reset();
        SetManagerPtrInContext(kInputManager, input);
        delayed = ProduceObject<DelayedCallManager>();
        SetManagerPtrInContext(kDelayedCallManager, delayed);
    }
    ~FrameManagers()
    {
        SetManagerPtrInContext(kDelayedCallManager, nullptr);
        SetManagerPtrInContext(kInputManager, nullptr);
        SetManagerPtrInContext(kTimeManager, nullptr);
        DestroySingleObject(delayed);
        DestroySingleObject(input);
        DestroySingleObject(time);
        CleanupBehaviourManagers();
        GetTypeRegistry().CallCleanupClassCallbacks();
    }
    FrameManagers(const FrameManagers&) = delete;
    FrameManagers& operator=(const FrameManagers&) = delete;

    TimeManager* time;
    InputManager* input;
    DelayedCallManager* delayed;
};
} // namespace Kestu::Bench
