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

