// The game's test host: the engine without graphics on the kits' virtual clock, with the audio
// kit's non-real-time WAV output (mono float, 48 kHz, 512-sample blocks) and its channel trace.
// Beside the plain C# tests it runs game tests: [GameTest] coroutines of test behaviours,
// driven one frame of 1/60 s at a time.
#pragma once
#include <cstdint>
#include <string>

// What running a game test came to: what failed (empty when it passed) and the frames stepped.
struct GameTestOutcome
{
    std::string failure;
    int32_t frames = 0;
};

// Runs the coroutine method "<Class>.<Method>" of the test assembly on a new behaviour: its first
// step at once, then one frame at a time until it ends, an exception is logged, or frameCap
// frames have run. Inside a test of the host only.
GameTestOutcome RunGameTestCoroutine(const std::string& name, int32_t frameCap);
