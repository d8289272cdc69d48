// Startup seconds as the time manager and the joystick registry read them: the platform's
// GetTimeSinceStartup, unless another clock is installed (the frame simulator and the tests
// script time through it).
#pragma once

typedef double (*StartupClockFunction)();

double GetStartupSeconds();
// Null restores the platform clock. Main thread, between frames.
void SetStartupClock(StartupClockFunction clock);
