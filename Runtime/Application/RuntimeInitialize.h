// The engine's first start-up step and its last shutdown step, both on the main thread.
#pragma once

// Once per process until RuntimeCleanup: main thread, temporary allocator, file system, the
// static initialisers.
void RuntimeInitialize();
// Nothing without RuntimeInitialize.
void RuntimeCleanup();
bool IsRuntimeInitialized();
