// Two input switches the shell sets at start-up (off): gyroscope support, read by the motion
// sensors, and precise stylus touches, read by the touch table. Main thread.
#pragma once

void SetGyroscopeSupport(bool enabled);
bool IsGyroscopeSupportEnabled();
void SetPreciseStylusTouches(bool enabled);
bool ArePreciseStylusTouchesEnabled();
