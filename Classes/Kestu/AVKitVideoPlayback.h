// The full-screen movie player as the application controller sees it. No video module exists in
// this build, so no movie is ever shown; the controller still asks on activation.
#pragma once

namespace AVKitVideoPlayback
{
// Whether a full-screen movie is showing.
bool IsShowing();
// Asks the showing movie to resume after the application came back.
void TryResume();

// Test access: the showing flag and how often a resume was asked for.
void SetShowingForTests(bool showing);
int TryResumeCountForTests();
}

// The generated module-registration hook that `main` runs before it logs the registered managed
// modules; the engine's modules register themselves, so it has nothing to do.
void RegisterModulesHook();
// The generated table of registered managed modules (empty: a single terminating entry).
const void* RegisteredMonoModules();
