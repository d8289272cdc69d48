// Whether a debugger traces this process: the simulated switch when it is set, else the host's
// TracerPid in /proc/self/status.
#pragma once

bool IsDebuggerAttached();
