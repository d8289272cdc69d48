// The internal calls of KestuEngine.SystemInfo that the engine answers (the platform layer
// answers the operating system's family).
#pragma once

void RegisterSystemInfoBindings();
