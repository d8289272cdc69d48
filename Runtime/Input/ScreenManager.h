// The screen manager: the engine's one object that answers for the screen. The platform layer
// (PlatformDependent/) makes the instance.
#pragma once
#include <cstdint>

class ScreenManager
{
public:
    virtual ~ScreenManager() = default;
    // In pixels.
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
};

ScreenManager& GetScreenManager();
