// Whether a debugger traces this process (TracerPid in /proc/self/status).
#pragma once

bool IsDebuggerAttached();
