// The screen manager: the engine's one object that answers for the screen. On iOS its values
// live in a small process-wide screen state that the shell feeds from its view.
#pragma once
#include <cstdint>

// Fed by the shell (main thread).
struct IPhoneScreenState
{
    int32_t systemWidth;
    int32_t systemHeight;
    int32_t screenWidth;  // what GetWidth answers
    int32_t screenHeight; // what GetHeight answers
};

IPhoneScreenState& GetIPhoneScreenState();

class ScreenManager
{
public:
    virtual ~ScreenManager();
    // In pixels.
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
};

class ScreenManagerIPhone : public ScreenManager
{
public:
    int32_t GetWidth() const override;
    int32_t GetHeight() const override;
};

ScreenManager& GetScreenManager();
