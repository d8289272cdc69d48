#include "Runtime/GfxDevice/FramebufferDepthMemoryless.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/InitCleanup.h"

namespace
{
std::atomic<uint8_t> s_FramebufferDepthMemorylessFlag{1};

int32_t MemorylessMode()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->framebufferDepthMemorylessMode : 0;
}

// A new scene may have no grab that needs the depth: memoryless depth is allowed again.
void ResetFlagAfterSceneUnload(int32_t)
{
    SetFramebufferDepthMemorylessFlag(1);
}

void InitializeFramebufferDepthMemoryless(void*)
{
    SetFramebufferDepthMemorylessFlag(1);
    GlobalCallbacks::Get().afterSceneUnloaded.Register(&ResetFlagAfterSceneUnload);
}

void CleanupFramebufferDepthMemoryless(void*)
{
    GlobalCallbacks::Get().afterSceneUnloaded.Unregister(&ResetFlagAfterSceneUnload);
}

InitCleanupCallback s_FramebufferDepthMemorylessNode(&InitializeFramebufferDepthMemoryless, &CleanupFramebufferDepthMemoryless);
} // namespace

bool IsFramebufferDepthMemoryless(const std::atomic<uint8_t>* flag)
{
    const int32_t mode = MemorylessMode();
    return mode == 1 || (mode == 2 && flag != nullptr && flag->load(std::memory_order_relaxed) != 0);
}

bool IsFramebufferDepthAlwaysMemoryless()
{
    return MemorylessMode() == 1;
}

const std::atomic<uint8_t>* GetFramebufferDepthMemorylessFlag()
{
    return &s_FramebufferDepthMemorylessFlag;
}

void SetFramebufferDepthMemorylessFlag(uint8_t value)
{
    s_FramebufferDepthMemorylessFlag.store(value, std::memory_order_relaxed);
}
