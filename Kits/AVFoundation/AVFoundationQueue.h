// The threads AVFoundation calls its clients on. In real time, work runs in order on one kit
// thread ("kits.avfoundation") and audio processing on another ("kits.avfoundation.audio"); in
// virtual time the main run loop runs both on its next turn, so a run repeats itself exactly.
// Timed work (the end of an item, the audio clock) is due on the main run loop, which hands it on.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace kits::avfoundation
{
void PostWork(std::function<void()> work);
void PostAudioWork(std::function<void()> work);
// Real time: returns once everything posted to both threads so far has run (tests).
void DrainWork();

// Failures a test can force; the simulator's reset clears them.
enum Failure : int32_t
{
    kFailPlayerItemCreation,
    kFailPlayerCreation,
    kFailVideoOutputCreation,
    kFailTapCreation,
    kFailCount
};
void SetForcedFailure(Failure failure, bool forced);
bool IsForcedFailure(Failure failure);

// Tests: a web address answered with a local file's movie (nothing is ever downloaded; other web
// addresses fail), and a starved network, under which items over web addresses stand still at
// their rate. The simulator's reset clears both.
void ServeWebMovie(const char* url, const char* path);
// The file serving the address, empty when none does.
std::string WebMoviePath(const std::string& url);
void SetWebStarved(bool starved);
bool IsWebStarved();
}
