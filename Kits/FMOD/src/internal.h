// The kit's objects behind the public classes, shared by its sources.
#pragma once
#include <pthread.h>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <new>
#include <utility>
#include <vector>
#include "kits/fmod/fmod.h"
#include "kits/fmod/fmod_kit_test.h"

namespace kits::fmod
{
// ---- Memory: every allocation goes through the Memory_Initialize callbacks when set.
void* Allocate(size_t size, FMOD_MEMORY_TYPE type); // null on failure
void Free(void* pointer, FMOD_MEMORY_TYPE type);
[[noreturn]] void OutOfMemory();

template <class T>
struct KitAllocator
{
    using value_type = T;
    KitAllocator() = default;
    template <class U>
    KitAllocator(const KitAllocator<U>&) {}
    T* allocate(size_t n)
    {
        void* p = n <= SIZE_MAX / sizeof(T) ? Allocate(n * sizeof(T), FMOD_MEMORY_NORMAL) : nullptr;
        if (p == nullptr)
            OutOfMemory();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { Free(p, FMOD_MEMORY_NORMAL); }
    template <class U>
    bool operator==(const KitAllocator<U>&) const { return true; }
};
template <class T>
using Vector = std::vector<T, KitAllocator<T>>;

template <class T>
void EraseValue(Vector<T>& values, const T& value)
{
    for (auto it = values.begin(); it != values.end(); ++it)
    {
        if (*it == value)
        {
            values.erase(it);
            return;
        }
    }
}

template <class T, class... Args>
T* New(Args&&... args)
{
    void* p = Allocate(sizeof(T), FMOD_MEMORY_NORMAL);
    return p != nullptr ? new (p) T(std::forward<Args>(args)...) : nullptr;
}
template <class T>
void Delete(T* object)
{
    if (object == nullptr)
        return;
    object->~T();
    Free(object, FMOD_MEMORY_NORMAL);
}

// Every double or float to unsigned clock or sample conversion: NaN and negatives give 0, values
// beyond the range give its maximum.
uint64_t SaturateToU64(double value);
inline bool Finite(float value) { return value - value == 0.0f; }

// ---- Counters and debug mode (memory.cpp).
extern std::atomic<int64_t> g_LiveSounds, g_LiveChannels, g_LiveDsps, g_Calls;
extern std::atomic<int> g_LiveSystems;
extern std::atomic<bool> g_CallLogOn;
// Keeps the call's name while the call log is on (SetCallLog).
void LogCall(const char* call);
// Every public call counts itself; the default argument names the public call that asked.
inline void CountCall(const char* call = __builtin_FUNCTION())
{
    g_Calls.fetch_add(1, std::memory_order_relaxed);
    if (g_CallLogOn.load(std::memory_order_relaxed))
        LogCall(call);
}

// ---- Test hooks (faults.cpp): injected failures and the device list, process-wide.
enum class FaultCall
{
    Output,
    Rate,
    SpeakerMode,
    Driver,
    Init,
    Position, // Channel::setPosition of that position (54)
    Play,     // System::playSound (10)
};
// The injected result of the call with that value, FMOD_OK for none (a limited rule is used up).
FMOD_RESULT InjectedFault(FaultCall call, int value);
void LoadFaultsFromEnvironment();
int DriverCount();
// Device id of the list (or the output's default device); false when out of range.
bool DriverAt(int id, FMOD_OUTPUTTYPE output, Driver& driver);

struct SystemImpl;
struct GroupImpl;
struct Unit;

// ---- Graph.
struct ConnectionImpl : FMOD::DSPConnection
{
    Unit* input = nullptr;
    Unit* output = nullptr;
    float mix = 1.0f;
};

enum class UnitKind : uint8_t
{
    Head,   // a channel group's summing unit
    Source, // a channel: its sound through the resampler, or its DSP, with volume and pan
    Custom, // made by createDSP
    Output, // the end of the graph
};

struct Unit : FMOD::DSP
{
    SystemImpl* system = nullptr;
    UnitKind kind = UnitKind::Custom;
    FMOD_DSP_DESCRIPTION desc{};
    FMOD_DSP_STATE state{};
    std::atomic<void*> userData{nullptr};
    Vector<ConnectionImpl*> inputs;
    Vector<ConnectionImpl*> outputs;
    bool active = true;
    bool bypass = false;
    float* buffer = nullptr; // block length x capacity channels
    int capacity = 0;        // channels the buffer holds
    int channels = 0;        // channels of this block's output
    GroupImpl* group = nullptr; // Head: its group; Custom: the group whose chain holds it
    int slot = -1;              // Source: its channel; Custom: the channel whose chain holds it
    uint64_t planStamp = 0;     // the plan that reaches it
    int render = -1;            // Source: its voice of this block, or -1 (silent)
    Vector<float> parameters;   // Custom units without a set-parameter callback
};

// ---- Groups.
struct GroupImpl : FMOD::ChannelGroup
{
    SystemImpl* system = nullptr;
    char name[64] = {};
    GroupImpl* parent = nullptr;
    Vector<GroupImpl*> children;
    Vector<int> channels; // slots
    Unit* head = nullptr;
    Unit* tail = nullptr; // the last unit of its chain
    float volume = 1.0f;
    float pitch = 1.0f;
    float audibility = 1.0f;
    bool mute = false;
};

// ---- Sounds.
struct SoundImpl : FMOD::Sound
{
    SystemImpl* system = nullptr;
    char name[256] = {};
    unsigned int fileOffset = 0;
    float* data = nullptr; // frames x channels, interleaved
    int64_t frames = 0;
    int channels = 0;
    int rate = 0;
    int bits = 0;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
    unsigned int rawBytes = 0;
    FMOD_MODE mode = 0;
    int64_t loopStart = 0;
    int64_t loopEnd = 0; // exclusive
    void* userData = nullptr;
};

// ---- Channels: slots addressed by opaque handles.
enum class SlotState : uint8_t
{
    Free,
    Playing,
    Ended,      // stopped by the mixer; the end waits for System::update
    Delivering, // its end is being reported
};

struct ChannelSlot
{
    uint64_t generation = 0;
    SlotState state = SlotState::Free;
    SoundImpl* sound = nullptr;
    Unit* dsp = nullptr;    // playDSP: the unit it plays
    Unit* source = nullptr; // its source unit
    Unit* tail = nullptr;   // the last unit of its chain
    GroupImpl* group = nullptr;
    bool paused = false;
    bool mute = false;
    bool isVirtual = false;
    bool started = false; // its first frame has been produced (for the trace)
    float volume = 1.0f;
    float pan = 0.0f;
    float frequency = 0.0f;
    int priority = 128;
    FMOD_MODE mode = 0;
    int64_t position = 0; // frames, 32.32 fixed point
    uint64_t delays[FMOD_DELAYTYPE_MAX] = {};
    FMOD_REVERB_CHANNELPROPERTIES reverb{};
    FMOD_VECTOR position3D{}, velocity3D{};
    float minDistance = 1.0f, maxDistance = 10000.0f, panLevel = 1.0f, spread = 0.0f;
    FMOD_CHANNEL_CALLBACK callback = nullptr;
    void* userData = nullptr;
    // The voice pass's view of the group path, refreshed every block.
    float pathGain = 1.0f;
    float pathPitch = 1.0f;
    float audibility = 1.0f;
};

// What the mixer needs of one playing voice for the block, copied under the API lock.
struct Voice
{
    Unit* unit = nullptr;
    const float* data = nullptr; // null: a DSP channel, whose unit mixes its input
    int sourceChannels = 0;
    bool loop = false;
    int64_t frames = 0, loopStart = 0, loopEnd = 0;
    int64_t position = 0, step = 0;
    int first = 0, count = 0; // produced frames of the block
    float gain = 1.0f;
    float pan = 0.0f;
};

struct PlanStep
{
    Unit* unit;
    uint32_t firstInput;
    uint32_t inputCount;
    bool active;
    bool bypass;
};
struct PlanInput
{
    ConnectionImpl* connection;
    Unit* unit;
    float mix;
};

struct Event
{
    uint64_t handle;
    FMOD_CHANNEL_CALLBACKTYPE type;
    bool flag;
};

struct WavWriter;

// ---- The system.
struct SystemImpl : FMOD::System
{
    int registrySlot = -1;
    std::mutex api;                  // object tables and parameters
    std::condition_variable blockDone;
    std::mutex mixing;               // one block at a time; never taken inside the API lock

    // Set-up.
    FMOD_OUTPUTTYPE outputType = FMOD_OUTPUTTYPE_AUTODETECT;
    FMOD_OUTPUTTYPE output = FMOD_OUTPUTTYPE_NOSOUND; // resolved at init
    FMOD_SPEAKERMODE speakerMode = FMOD_SPEAKERMODE_STEREO;
    int rate = 48000;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_PCMFLOAT;
    int rawOutputChannels = 0;
    int maxInputChannels = 8;
    FMOD_DSP_RESAMPLER resampler = FMOD_DSP_RESAMPLER_LINEAR;
    unsigned int blockLength = 1024;
    int numBuffers = 4;
    int softwareChannels = 64;
    unsigned int streamBufferSize = 16384;
    FMOD_TIMEUNIT streamBufferUnit = FMOD_TIMEUNIT_RAWBYTES;
    FMOD_ADVANCEDSETTINGS advanced{};
    FMOD_FILE_OPENCALLBACK fileOpen = nullptr;
    FMOD_FILE_CLOSECALLBACK fileClose = nullptr;
    FMOD_FILE_READCALLBACK fileRead = nullptr;
    FMOD_FILE_SEEKCALLBACK fileSeek = nullptr;
    FMOD_SYSTEM_CALLBACK callback = nullptr;
    bool devicesChanged = false; // reported to the callback at the next update
    Vector<FMOD_OUTPUT_DESCRIPTION> outputPlugins;
    Vector<FMOD_DSP_DESCRIPTION> dspPlugins;
    FMOD_3D_ROLLOFFCALLBACK rolloff = nullptr;
    float dopplerScale = 1.0f, distanceFactor = 1.0f, rolloffScale = 1.0f;
    FMOD_VECTOR listener[4] = {}; // position, velocity, forward, up
    int driver = 0;
    char outputFile[512] = {};
    bool monoWav = false;
    bool monoWavSet = false;
    char traceFile[512] = {};
    FILE* trace = nullptr;

    // The non-real-time time source.
    TimeSource timeSource = nullptr;
    void* timeUser = nullptr;
    double anchorTime = 0.0;
    uint64_t anchorClock = 0;
    double defaultElapsed = 0.0;
    bool simulatorClock = false; // the time source is the simulator's virtual clock (set by init)

    // Running state.
    bool initialized = false;
    int outputChannels = 2;
    unsigned int block = 1024; // the block length in force
    std::atomic<uint64_t> clock{0};
    GroupImpl* master = nullptr;
    Unit* outputUnit = nullptr;
    Vector<GroupImpl*> groups; // every group but the master
    Vector<Unit*> units;       // every Custom unit
    Vector<SoundImpl*> sounds;
    Vector<ChannelSlot> slots;
    Vector<int> freeSlots;
    Vector<Unit*> sourcePool;

    // Mixing.
    bool planDirty = true;
    uint64_t planEpoch = 0;
    Vector<PlanStep> plan;
    Vector<PlanInput> planInputs;
    Vector<std::pair<Unit*, uint32_t>> planStack;
    Vector<Voice> voices;
    Vector<int> ranking;
    float* scratch = nullptr; // block x 8
    bool blockInFlight = false;
    pthread_t mixingThread{};
    uint64_t blockSerial = 0;
    Vector<Unit*> retired;           // source units and heads, freed before the next block
    Vector<Unit*> releaseAfterBlock; // units released from inside a block
    Vector<SoundImpl*> soundsAfterBlock;
    Vector<Event> events;
    Vector<Event> delivering;
    bool inDelivery = false;

    // Output.
    WavWriter* wav = nullptr;
    pthread_t thread{};
    bool threadRunning = false;
    std::atomic<bool> stopThread{false};

    bool RealTime() const { return output == FMOD_OUTPUTTYPE_NOSOUND || output == FMOD_OUTPUTTYPE_WAVWRITER; }
};

inline SystemImpl* Impl(FMOD::System* system) { return static_cast<SystemImpl*>(system); }
inline Unit* Impl(FMOD::DSP* dsp) { return static_cast<Unit*>(dsp); }
inline GroupImpl* Impl(FMOD::ChannelGroup* group) { return static_cast<GroupImpl*>(group); }
inline SoundImpl* Impl(FMOD::Sound* sound) { return static_cast<SoundImpl*>(sound); }
inline ConnectionImpl* Impl(FMOD::DSPConnection* connection) { return static_cast<ConnectionImpl*>(connection); }

using ApiLock = std::unique_lock<std::mutex>;

// The common end of the getters: FMOD_ERR_INVALID_PARAM without a place for the value.
template <class T, class V>
FMOD_RESULT Out(T* target, const V& value)
{
    if (target == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *target = T(value);
    return FMOD_OK;
}

// The common end of the float setters: a non-finite value answers FMOD_ERR_INVALID_PARAM and
// changes nothing; the others are clamped to the range.
inline FMOD_RESULT SetClamped(float& field, float value, float minimum, float maximum)
{
    if (!Finite(value))
        return FMOD_ERR_INVALID_PARAM;
    field = value < minimum ? minimum : value > maximum ? maximum : value;
    return FMOD_OK;
}

// Runs body(system, object) with the object's system locked: the common frame of the calls on
// sounds, groups and units.
template <class Handle, class Body>
FMOD_RESULT Locked(Handle* handle, Body&& body, const char* call = __builtin_FUNCTION())
{
    CountCall(call);
    auto* object = Impl(handle);
    ApiLock lock(object->system->api);
    return body(*object->system, *object);
}

// ---- system.cpp
// Mixes one block (takes the mixing lock and, briefly, the API lock).
void MixOneBlock(SystemImpl& system);
// Waits until a block that was running when the caller unlinked something has finished; false
// when the caller is that block's own thread (the work must then wait for the block's end).
bool WaitForBlock(SystemImpl& system, ApiLock& lock);
// Frees an object unlinked under the lock once the running block is done with it: now (the lock
// released), or at the block's end when the caller is that block's own thread.
template <class T, class Finish>
void FreeAfterBlock(SystemImpl& system, ApiLock& lock, T* object, Vector<T*>& deferred, Finish finish)
{
    if (!WaitForBlock(system, lock))
    {
        deferred.push_back(object);
        return;
    }
    lock.unlock();
    finish(object);
}
void Trace(SystemImpl& system, const char* what, uint64_t frame, const SoundImpl* sound);
// Runs a released unit's release callback and frees it (no lock held).
void FinishRelease(Unit* unit);

// Locks the API of the system registered at index (the registry lock is held meanwhile).
SystemImpl* LockRegistered(int index, ApiLock& lock);

// ---- channel.cpp
uint64_t HandleOf(const SystemImpl& system, int slot);
FMOD::Channel* ChannelOf(const SystemImpl& system, int slot);
// Frees a slot whose end has been reported (API lock held).
void FreeSlot(SystemImpl& system, int slot);
// Stops the channel and reports its end inside the call (API lock held; released around the
// callback). The slot may have been freed by the callback when it returns.
void StopAndReport(SystemImpl& system, ApiLock& lock, int slot);
// The voice pass of the block starting at clock: every playing channel advances, ends and
// pauses; voices to render are listed (API lock held).
void VoicePass(SystemImpl& system, uint64_t clock);
// Renders the voice into its unit's buffer (mixer, no lock).
void RenderVoice(const SystemImpl& system, const Voice& voice, const float* input, int inputChannels);
// Frames a channel of the given frames still produces from position at step, without looping.
int64_t FramesLeft(int64_t position, int64_t step, int64_t frames);
void DeliverEvents(SystemImpl& system);
void MoveChannel(SystemImpl& system, int slot, GroupImpl* group);

// ---- graph.cpp
Unit* NewUnit(SystemImpl& system, UnitKind kind, int capacity);
void FreeUnit(Unit* unit);
// Retires a source or head unit: out of the graph now, freed before the next block.
void RetireUnit(SystemImpl& system, Unit* unit);
ConnectionImpl* Connect(Unit* input, Unit* output, float mix); // null when out of memory
void Disconnect(ConnectionImpl* connection);
// Whether target lies downstream of from, following outputs.
bool Reaches(SystemImpl& system, Unit* from, const Unit* target);
void DisconnectAll(Unit* unit, bool inputs, bool outputs);
// Takes the unit out of its chain, joining its first input to its outputs.
void RemoveFromChain(SystemImpl& system, Unit* unit);
// Puts the unit after tail, between tail and tail's first output.
FMOD_RESULT InsertAfter(SystemImpl& system, Unit* tail, Unit* unit, ConnectionImpl** connection);
// Moves tail's connection into from's head over to to's head (or connects it).
void Reroute(Unit* tail, Unit* from, Unit* to);
void BuildPlan(SystemImpl& system, Vector<PlanStep>& plan, Vector<PlanInput>& planInputs);
void RunPlan(SystemImpl& system);
void FreeGraph(SystemImpl& system, Vector<Unit*>& released);

// ---- group.cpp
GroupImpl* NewGroup(SystemImpl& system, const char* name, GroupImpl* parent);
void FreeGroup(GroupImpl* group);

// ---- sound.cpp
void FreeSound(SoundImpl* sound);

// ---- decode_wav.cpp
struct WavLayout
{
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int channels = 0;
    int rate = 0;
    int bits = 0;
    const uint8_t* data = nullptr;
    uint64_t dataBytes = 0;
    uint64_t frames = 0;
    bool hasClock = false;
    uint64_t clock = 0;
};
FMOD_RESULT ParseWav(const uint8_t* bytes, size_t size, WavLayout& layout);
int BytesPerSample(FMOD_SOUND_FORMAT format);
void DecodeSamples(const uint8_t* source, FMOD_SOUND_FORMAT format, size_t samples, float* target);
void EncodeSamples(const float* source, FMOD_SOUND_FORMAT format, size_t samples, uint8_t* target);
// Writes the header before the data into header (at most 60 bytes); returns its length.
size_t WavHeader(uint8_t* header, FMOD_SOUND_FORMAT format, int channels, int rate, uint64_t dataBytes, const uint64_t* firstClock);

// ---- output.cpp
FMOD_RESULT OpenOutput(SystemImpl& system);
void WriteOutput(SystemImpl& system, const float* mix, uint64_t clock);
void CloseOutput(SystemImpl& system);
bool StartMixerThread(SystemImpl& system);
void StopMixerThread(SystemImpl& system);
}
