// The audio kit's own hooks: driving the non-real-time outputs, the WAV and trace files the
// headless runs read back, debug-kit mode, counters and a text dump of the mix graph.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "kits/fmod/fmod.h"

namespace kits::fmod
{
// Non-real-time outputs only: mixes n blocks now. Callbacks wait for System::update.
FMOD_RESULT MixBlocks(FMOD::System* system, int blocks);
// Moves the DSP clock on by n blocks without mixing or writing anything; channels stand still.
FMOD_RESULT SkipBlocks(FMOD::System* system, uint64_t blocks);

// The non-real-time time source: System::update mixes every whole block up to
// now(user) seconds, counted from the moment the source is set (or from init). Null restores
// the default: while the simulator runs in virtual time its clock (taken at the next init),
// otherwise a clock that advances 1/60 s per update.
typedef double (*TimeSource)(void* user);
FMOD_RESULT SetTimeSource(FMOD::System* system, TimeSource now, void* user);

// WAV outputs: the file to write (before init). Without one: KESTU_FMOD_WAV, else "kestu_fmod.wav".
FMOD_RESULT SetOutputFile(FMOD::System* system, const char* path);
// WAV outputs: write the mix as one float channel (the mean of the output channels). Also set by
// KESTU_FMOD_WAV_MONO=1.
FMOD_RESULT SetMonoWav(FMOD::System* system, bool mono);
// WAV outputs: the header and every block mixed so far reach the file now, so a reader sees the
// whole mix of a run that goes on.
FMOD_RESULT FlushOutputFile(FMOD::System* system);
// A line per channel start and end: "start <frame> <resource> <file offset>", "end ..."; the
// frame is the DSP clock of the first produced frame, or of the first silent one. Also set by
// KESTU_FMOD_TRACE. Null stops tracing.
FMOD_RESULT SetTraceFile(FMOD::System* system, const char* path);

// The devices every system reports from now on (process-wide): the list may be empty (no
// device). ResetDrivers goes back to one device per output ("Kestu no sound" or "Kestu WAV
// writer", 48000 Hz stereo).
struct Driver
{
    std::string name;
    FMOD_GUID guid{};
    int rate = 48000;
    FMOD_SPEAKERMODE speakerMode = FMOD_SPEAKERMODE_STEREO;
    FMOD_CAPS caps = FMOD_CAPS_NONE;
};
void SetDrivers(const std::vector<Driver>& drivers);
void ResetDrivers();
// Every live system reports a changed device list (system callback kind 0) at its next update.
void ChangeDevices();

// Fault injection, process-wide (also KESTU_FMOD_FAIL, applied by System_Create whenever its text
// has changed): rules separated by ';' or spaces, each "call[:value,value...][=result][xcount]".
// The call fails with the result (its default below) when one of the values matches, for count
// calls (all when no count is given):
//   output:0,3     setOutput of those output types (60)
//   rate:22050     setSoftwareFormat with that rate (37)
//   speakermode:6  setSpeakerMode with that mode (37)
//   driver:1=60    setDriver of that device (60)
//   init=60x1      System::init (60), here once
//   position:0     Channel::setPosition to that position (54, as a stream still seeking)
//   play           System::playSound (10)
// False (and no change) for text that does not parse; null or "" removes every rule.
bool SetFaults(const char* text);

// Debug-kit mode: Debug_GetLevel succeeds and Debug_SetLevel answers FMOD_ERR_UNSUPPORTED.
void SetDebugKit(bool debugKit);
// The next block rebuilds its mix plan (the benchmarks compare it with a reused one).
FMOD_RESULT InvalidatePlan(FMOD::System* system);

struct Counters
{
    int64_t sounds = 0;   // live sounds
    int64_t channels = 0; // channels whose end has not been reported
    int64_t dsps = 0;     // live units made by createDSP
    int64_t calls = 0;    // kit calls made so far
};
Counters GetCounters();

// While on (process-wide), every kit call is kept by name ("setMute", "playSound"...), in the
// order the calls were made; turning it on starts an empty log, so calls an earlier user left
// (say, during its teardown) are not handed to the next. TakeCallLog hands the names over and
// empties the log.
void SetCallLog(bool on);
std::vector<std::string> TakeCallLog();

// One line per unit reachable from the output, inputs first: "<name> <- <input> (<mix>), ...".
std::string GraphDump(FMOD::System* system);

struct WavData
{
    FMOD_RESULT result = FMOD_ERR_FILE_NOTFOUND;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int channels = 0;
    int rate = 0;
    bool hasClock = false;
    uint64_t firstClock = 0; // the DSP clock of the file's first frame (WAV outputs write it)
    std::vector<float> samples; // interleaved
    // Why the file was refused: "it has no data chunk"...; empty when it was read.
    std::string problem;
    size_t Frames() const { return channels > 0 ? samples.size() / size_t(channels) : 0; }
};
// Reads a WAV file with the kit's own reader.
WavData ReadWav(const char* path);
// A complete WAV file of the interleaved samples in the given format (the samples are clamped
// to [-1, 1] for the integer formats).
std::vector<uint8_t> EncodeWav(FMOD_SOUND_FORMAT format, int channels, int rate, const float* samples, size_t frames);
FMOD_RESULT WriteWav(const char* path, FMOD_SOUND_FORMAT format, int channels, int rate, const float* samples, size_t frames);
// A sample bank of the sounds (each a complete WAV or Ogg Vorbis file), in order: the kit's
// container that createSound opens and getSubSound reads. Empty when a sound is neither, or for
// no sounds or more than 4096.
std::vector<uint8_t> EncodeBank(const std::vector<std::vector<uint8_t>>& sounds);
}
