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

// Little-endian fields of the formats the kit reads and writes.
inline uint16_t LoadU16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t LoadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t LoadU64(const uint8_t* p)
{
    return uint64_t(LoadU32(p)) | (uint64_t(LoadU32(p + 4)) << 32);
}
inline void StoreU16(uint8_t*& p, uint16_t value)
{
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    p += 2;
}
inline void StoreU32(uint8_t*& p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(value >> (8 * i));
    p += 4;
}
inline void StoreU64(uint8_t*& p, uint64_t value)
{
    StoreU32(p, uint32_t(value));
    StoreU32(p, uint32_t(value >> 32));
}

// Sounds are at most 2^30 frames, so 32.32 positions never overflow.
constexpr int64_t kMaxFrames = int64_t(1) << 30;

// ---- Files (source.cpp): the four callbacks a sound is read through, and the bytes of a
// sound, from memory or from a window of a file.
struct FileAccess
{
    FMOD_FILE_OPENCALLBACK open = nullptr;
    FMOD_FILE_CLOSECALLBACK close = nullptr;
    FMOD_FILE_READCALLBACK read = nullptr;
    FMOD_FILE_SEEKCALLBACK seek = nullptr;
};
// Plain files through stdio: the callbacks when neither the system nor the sound has its own.
FileAccess StandardFileAccess();

class ByteSource
{
public:
    virtual ~ByteSource() = default;
    // Reads up to size bytes at the position; got says how many came. Short reads answer why:
    // FMOD_ERR_FILE_EOF at the end, FMOD_ERR_NOTREADY for bytes a download has not brought yet,
    // or the file's failure.
    virtual FMOD_RESULT Read(void* buffer, size_t size, size_t& got) = 0;
    virtual FMOD_RESULT Seek(uint64_t position) = 0;
    // Whether the source can seek at all (asks the file where it is now).
    virtual bool Seekable() = 0;
    virtual uint64_t Size() const = 0;
    virtual uint64_t Tell() const = 0;
    // While an open runs, bytes that are not there yet are waited for (up to the open time-out).
    virtual void WaitForData(bool) {}
    // Reads exactly size bytes; a short read answers FMOD_ERR_FORMAT (the data is cut off) unless
    // the file failed.
    FMOD_RESULT ReadAll(void* buffer, size_t size);
    // Moves forward by reading, so that sources that cannot seek yet (downloads) can skip too.
    FMOD_RESULT Skip(uint64_t bytes);
};
class MemorySource final : public ByteSource
{
public:
    MemorySource(const uint8_t* bytes, size_t size)
        : m_Bytes(bytes)
        , m_Size(size)
    {
    }
    FMOD_RESULT Read(void* buffer, size_t size, size_t& got) override;
    FMOD_RESULT Seek(uint64_t position) override;
    bool Seekable() override { return true; }
    uint64_t Size() const override { return m_Size; }
    uint64_t Tell() const override { return m_Position; }

private:
    const uint8_t* m_Bytes;
    uint64_t m_Size;
    uint64_t m_Position = 0;
};
ByteSource* NewMemorySource(const uint8_t* bytes, size_t size); // the bytes outlive the source
// The window [offset, offset + length) of the named file (length 0: to its end).
FMOD_RESULT OpenFileSource(const FileAccess& access, const char* name, uint64_t offset, uint64_t length, void* userdata, ByteSource*& source);

// ---- Decoders: WAV and raw PCM (decode_wav.cpp), Ogg Vorbis (decode_ogg.cpp).
struct AudioFormat
{
    FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int channels = 0;
    int rate = 0;
    int bits = 0;
    int64_t frames = -1; // -1: not known (a stream that cannot seek)
    uint64_t rawBytes = 0;
};

class Decoder
{
public:
    virtual ~Decoder() = default;
    // Up to frames frames into out, interleaved. got 0 with FMOD_OK is the end; FMOD_ERR_NOTREADY
    // means the bytes are not there yet (got may be above 0); other failures end the data.
    virtual FMOD_RESULT Read(float* out, int64_t frames, int64_t& got) = 0;
    virtual FMOD_RESULT Seek(int64_t frame) = 0;
    AudioFormat format;
};
// The decoders own their source. head holds the bytes already read from its start.
FMOD_RESULT OpenWavDecoder(ByteSource* source, const uint8_t* head, size_t headBytes, FMOD_MEMORY_TYPE bufferType, Decoder*& decoder);
FMOD_RESULT OpenRawDecoder(ByteSource* source, FMOD_SOUND_FORMAT format, int channels, int rate, FMOD_MEMORY_TYPE bufferType, Decoder*& decoder);
FMOD_RESULT OpenOggDecoder(ByteSource* source, const uint8_t* head, size_t headBytes, Decoder*& decoder);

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
struct Feed;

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
    Feed* feed = nullptr;       // Source: what its channel reads a compressed sample or a stream through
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

// ---- Decoded frames in the order a channel plays them (loops unrolled): a stream's buffer
// ahead of its channel, or the frames a channel of a compressed sample decoded ahead.
struct FrameQueue
{
    float* data = nullptr;
    int channels = 0;
    int64_t capacity = 0; // frames
    int64_t head = 0;     // the first queued frame in data
    int64_t count = 0;
    int64_t front = 0; // the sound frame of the first queued frame
    FMOD_MEMORY_TYPE type = FMOD_MEMORY_STREAM_DECODE;

    // Room for frames more at the tail, moving the queue to the start or growing it (up to
    // limit frames); false when out of memory or beyond the limit.
    bool Reserve(int64_t frames, int64_t limit);
    float* Tail() { return data + (head + count) * channels; }
    const float* Front() const { return data + head * channels; }
    void Clear(int64_t frame)
    {
        head = count = 0;
        front = frame;
    }
    void Release();
};

// The sound frame after frame + n in play order: loops wrap at their end.
int64_t AdvanceFrame(int64_t frame, int64_t n, bool loop, int64_t loopStart, int64_t loopEnd);

// A stream: its decoder and the frames decoded ahead of its one channel (stream.cpp). The
// producer (the "FMOD stream" thread, or the block loop of the other outputs) holds decoding
// while it decodes, and mutex only to move frames in; the mixer takes frames out under mutex.
struct Stream
{
    std::mutex decoding;
    std::mutex mutex;
    Decoder* decoder = nullptr;
    FrameQueue queue;
    float* chunk = nullptr; // the producer's decoded frames before they go in
    int64_t next = 0;       // the sound frame the decoder delivers next
    bool ended = false;     // the decoder reached the end (or failed)
    bool failed = false;    // a read failed: no loop brings it back
    bool starving = false;  // the last read found no bytes yet
    bool pristine = true;   // nothing taken since the open or the last rewind
    int64_t rewindTo = -1;  // a restart the producer carries out first
    // Loop settings of its channel, copied in by the voice pass.
    bool loop = false;
    int64_t loopStart = 0, loopEnd = 0;
};

// A channel's view of a sound it does not hold decoded whole (stream.cpp): for a compressed
// sample its own decoder and queue; for a stream a window copied out of the stream's queue.
struct Feed
{
    Decoder* decoder = nullptr; // compressed: made by the mixer at the first block
    FrameQueue queue;
    int64_t next = 0;      // the sound frame the decoder delivers next
    bool endedEarly = false; // the data ended before the sound's length: the channel ends
    FMOD_RESULT failure = FMOD_OK;
};

struct BankEntry
{
    FMOD_SOUND_TYPE codec;
    uint64_t offset;
    uint64_t size;
};

enum class SoundKind : uint8_t
{
    Sample,     // decoded whole at open
    Compressed, // encoded bytes in memory, decoded by each channel
    Stream,     // decoded from its file while it plays
    Bank,       // a container of sub-sounds
};

// What an open needs, kept by non-blocking opens until they run and by banks for their
// sub-sounds.
struct OpenRequest
{
    FileAccess access;
    char* path = nullptr; // file name, copied
    const uint8_t* memory = nullptr;
    size_t memoryBytes = 0;
    bool ownsMemory = false;     // a copy made for a non-blocking open (sample data)
    bool memoryOutlives = false; // the caller's (FMOD_OPENMEMORY_POINT) or the bank's
    uint64_t offset = 0, length = 0; // the file window (length 0: to the end)
    void* userData = nullptr;
    FMOD_MODE mode = 0;
    FMOD_SOUND_TYPE suggested = FMOD_SOUND_TYPE_UNKNOWN;
    bool bankEntry = false; // a bank's sub-sound: its bytes must be of the entry's codec (suggested)
    FMOD_SOUND_FORMAT rawFormat = FMOD_SOUND_FORMAT_NONE;
    int rawChannels = 0, rawRate = 0;
    // The system's stream buffer when the open began.
    unsigned int streamBuffer = 0;
    FMOD_TIMEUNIT streamUnit = FMOD_TIMEUNIT_RAWBYTES;
    unsigned int block = 1024;
};
void FreeRequest(OpenRequest* request);

// ---- Sounds.
struct SoundImpl : FMOD::Sound
{
    SystemImpl* system = nullptr;
    char name[256] = {};
    unsigned int fileOffset = 0;
    SoundKind kind = SoundKind::Sample;
    float* data = nullptr; // Sample: frames x channels, interleaved
    // The encoded bytes a compressed sample decodes, and a memory stream or bank reads: the
    // sound's own copy, or the caller's (FMOD_OPENMEMORY_POINT) or its bank's.
    const uint8_t* bytes = nullptr;
    size_t byteCount = 0;
    uint8_t* ownBytes = nullptr;
    Stream* stream = nullptr;
    int64_t frames = 0; // -1: a stream of unknown length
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
    // Opening: a non-blocking open is queued, then run by the opener; its state changes under the
    // API lock once it is over.
    FMOD_OPENSTATE openState = FMOD_OPENSTATE_READY;
    FMOD_RESULT openResult = FMOD_OK;
    bool opening = false; // the opener is working on it
    OpenRequest* request = nullptr;
    // Banks: the entries and the sub-sounds opened so far; a sub-sound knows its bank.
    Vector<BankEntry> entries;
    Vector<SoundImpl*> subSounds;
    SoundImpl* parent = nullptr;
    int subIndex = -1; // a sub-sound's entry in its bank
};

// Calls that need a sound's audio: FMOD_ERR_NOTREADY while it opens, the open's failure after it.
inline FMOD_RESULT SoundOpened(const SoundImpl& sound)
{
    if (sound.openState == FMOD_OPENSTATE_LOADING)
        return FMOD_ERR_NOTREADY;
    return sound.openState == FMOD_OPENSTATE_ERROR ? sound.openResult : FMOD_OK;
}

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
    float rolloffGain = 1.0f; // from the system's rolloff callback, asked in System::update
    bool rolloffAsked = false;
    FMOD_CHANNEL_CALLBACK callback = nullptr;
    void* userData = nullptr;
    // The voice pass's view of the group path, refreshed every block.
    float pathGain = 1.0f;
    float pathPitch = 1.0f;
    float pathPan = 0.0f; // the pan with 3D applied
    float audibility = 1.0f;
};

// What the mixer needs of one playing voice for the block, copied under the API lock.
struct Voice
{
    Unit* unit = nullptr;
    const float* data = nullptr; // a sample's frames; null for the other kinds
    const SoundImpl* sound = nullptr; // compressed samples and streams (null for a DSP channel)
    Feed* feed = nullptr;
    int sourceChannels = 0;
    bool loop = false;
    int64_t frames = 0, loopStart = 0, loopEnd = 0;
    int64_t position = 0, step = 0;
    int first = 0, count = 0; // produced frames of the block
    int64_t consumed = 0;     // compressed samples and streams: source frames the block uses up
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
struct PluginOutput;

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
    unsigned int outputPlugin = 0; // the handle of the plug-in output selected (FMOD_OUTPUTTYPE_PLUGIN)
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
    FMOD_VECTOR listener[4] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}}; // position, velocity, forward, up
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
    PluginOutput* plugin = nullptr; // made at the first plug-in output, kept until release
    pthread_t thread{};
    bool threadRunning = false;
    std::atomic<bool> stopThread{false};

    // The opener of non-blocking sounds and the stream producer: threads of the real-time
    // outputs ("FMOD nonblock", "FMOD stream"); the other outputs do their work in the block loop
    // and System::update.
    Vector<SoundImpl*> pendingOpens;
    std::condition_variable openDone;
    std::condition_variable openerWake;
    std::condition_variable streamWake;
    Vector<Stream*> streamWork; // the producer's list of one pass
    Vector<std::pair<uint64_t, float>> rolloffWork; // System::update's questions to the rolloff callback
    std::condition_variable streamDone;
    bool streamPassInFlight = false;
    uint64_t streamSerial = 0;
    bool stopWorkers = false;
    pthread_t openerThread{}, streamThread{};
    bool openerRunning = false, streamRunning = false;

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

// A running system moves to another output (no lock held).
FMOD_RESULT SwitchOutput(SystemImpl& system, FMOD_OUTPUTTYPE output, unsigned int plugin);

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
// Asks the rolloff callback for every playing 3D channel's attenuation (System::update).
void AskRolloffs(SystemImpl& system);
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
// Opens the sound the request names (no lock held: the file callbacks run). The request stays
// the sound's; a bank keeps it for its sub-sounds.
FMOD_RESULT OpenSound(SoundImpl& sound, OpenRequest& request);
// The end of a non-blocking open (API lock held): the state, and its waiters told.
void FinishOpen(SystemImpl& system, SoundImpl& sound, FMOD_RESULT result);

// ---- bank.cpp
bool IsBank(const uint8_t* head, size_t headBytes);
// The entries of the bank whose first bytes are head (the source is positioned after them).
FMOD_RESULT ReadBank(ByteSource& source, const uint8_t* head, size_t headBytes, Vector<BankEntry>& entries);

// ---- stream.cpp
// A stream over the decoder (taken over) with room for frames decoded ahead.
Stream* NewStream(Decoder* decoder, int64_t capacity);
void FreeStream(Stream* stream);
// The producer: decodes ahead until the stream's buffer is full, its data ends or its bytes are
// not there yet; a restart asked for is carried out first.
void FillStream(Stream& stream);
// One producer pass over every stream of the system (no lock held).
void FillStreams(SystemImpl& system);
// Voice pass (API lock held): frames queued from sound frame position on (0 when the queue holds
// other frames); ends says that no more follow them. The channel's loop settings go to the producer.
int64_t StreamReady(Stream& stream, int64_t position, bool loop, int64_t loopStart, int64_t loopEnd, bool& ends);
// Takes n frames from the front of the stream's queue.
void StreamTake(Stream& stream, int64_t n);
// A new channel of the stream starts at its beginning.
void RequestRewind(Stream& stream);
// setPosition of a stream's channel: FMOD_ERR_NOTREADY while the producer decodes; a failed seek
// answers the file's result and changes nothing.
FMOD_RESULT SeekStream(Stream& stream, int64_t frame);
// Renders a voice of a compressed sample or a stream into its unit (mixer, no lock).
void RenderFeedVoice(const SystemImpl& system, const Voice& voice);
void FreeFeed(Feed* feed);
// The worker threads of the real-time outputs, started when there is work for them (API lock
// held), and stopped (no lock held).
void EnsureWorkers(SystemImpl& system);
void StopWorkers(SystemImpl& system);
// Waits until a producer pass that may use a stream being freed has ended (API lock held).
void WaitForStreamPass(SystemImpl& system, ApiLock& lock);
// Non-blocking opens of the outputs without an opener thread: run in System::update.
void RunPendingOpens(SystemImpl& system);

// ---- decode_wav.cpp
struct WavLayout
{
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int channels = 0;
    int rate = 0;
    int bits = 0;
    const uint8_t* data = nullptr; // ParseWav: the samples in the bytes
    uint64_t dataOffset = 0;
    uint64_t dataBytes = 0;
    uint64_t frames = 0;
    bool hasClock = false;
    uint64_t clock = 0;
    const char* problem = nullptr; // why the bytes were refused, completing "the WAV file ..."
};
// Walks the chunks of the source (positioned after the 12 bytes of head) up to the samples.
FMOD_RESULT WalkWav(ByteSource& source, const uint8_t* head, size_t headBytes, WavLayout& layout);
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
// The WAV output's header and data on disk now (no output: nothing to do).
void FlushOutput(SystemImpl& system);
// The selected plug-in output (system.outputPlugin): its init and start, then the mix is its to
// read; stopped with its stop and close. All without any lock held.
FMOD_RESULT StartPlugin(SystemImpl& system, int driver, FMOD_INITFLAGS flags, void* extradriverdata);
void StopPlugin(SystemImpl& system);
void UpdatePlugin(SystemImpl& system);
void FreePlugin(SystemImpl& system);
// The devices of a selected plug-in output, from its own operations; false for the other outputs.
bool PluginDriver(SystemImpl& system, int id, int* count, char* name, int namelen);
bool StartMixerThread(SystemImpl& system);
void StopMixerThread(SystemImpl& system);
}
