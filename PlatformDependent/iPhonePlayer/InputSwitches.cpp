#include "PlatformDependent/iPhonePlayer/InputSwitches.h"

namespace
{
bool s_GyroscopeSupport = true;
bool s_PreciseStylusTouches = true;
}

void SetGyroscopeSupport(bool enabled) { s_GyroscopeSupport = enabled; }
bool IsGyroscopeSupportEnabled() { return s_GyroscopeSupport; }
void SetPreciseStylusTouches(bool enabled) { s_PreciseStylusTouches = enabled; }
bool ArePreciseStylusTouchesEnabled() { return s_PreciseStylusTouches; }
