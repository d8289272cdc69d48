// Whether display framebuffers keep their depth in tile memory only: the player settings'
// "framebufferDepthMemorylessMode" (0 never, 1 always, 2 automatic) and, for the automatic mode,
// one flag. The flag is 1 from start-up and again after every scene unload; the Metal device
// clears it when a grab into a render texture needs the framebuffer's depth. The shell asks
// together with the device's memoryless capability when it sets up a framebuffer.
//
// The flag is written on the main thread and on the thread that records rendering: an atomic
// byte whose last write wins.
#pragma once
#include <atomic>
#include <cstdint>

// Mode 1, or mode 2 with the flag set (a null flag counts as clear). Without player settings: no.
bool IsFramebufferDepthMemoryless(const std::atomic<uint8_t>* flag);
// Mode 1.
bool IsFramebufferDepthAlwaysMemoryless();
const std::atomic<uint8_t>* GetFramebufferDepthMemorylessFlag();
void SetFramebufferDepthMemorylessFlag(uint8_t value);
