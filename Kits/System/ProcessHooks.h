// The two ways the kits end the process, each through a replaceable hook so tests can observe
// them: Trap stops the process at once with an abnormal-termination signal (SIGABRT, as the
// platform's trap does, which the crash reporter records) and Exit ends it with a status.
// A hook that returns makes the call return to its caller.
#pragma once

namespace kits::system
{
typedef void (*TrapHook)();
typedef void (*ExitHook)(int status);

void Trap();
void Exit(int status);
// Null restores the default.
void SetTrapHook(TrapHook hook);
void SetExitHook(ExitHook hook);
}
