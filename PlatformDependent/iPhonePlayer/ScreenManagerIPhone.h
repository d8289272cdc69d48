// The iOS screen manager: its values live in a small process-wide screen state that the shell
// feeds from its view.
#pragma once
#include <cstdint>
#include "Runtime/Input/ScreenManager.h"

// Fed by the shell (main thread).
struct IPhoneScreenState
{
    int32_t systemWidth;
    int32_t systemHeight;
    int32_t screenWidth;  // what GetWidth answers
    int32_t screenHeight; // what GetHeight answers
};

IPhoneScreenState& GetIPhoneScreenState();

class ScreenManagerIPhone : public ScreenManager
{
public:
    int32_t GetWidth() const override;
    int32_t GetHeight() const override;
};

