// The engine's first start-up step and its last shutdown step, both on the main thread.
#pragma once

void RuntimeInitialize();
void RuntimeCleanup();
