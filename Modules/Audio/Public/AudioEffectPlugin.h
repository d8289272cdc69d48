// Audio effects written against one engine interface (the master DSP, the mixer's effects,
// spatializers, ambisonic decoders and native plugins' effects), turned into kit DSP units.
//
// An AudioEffectDefinition, filled by the effect's author, becomes an AudioEffectPlugin once:
// the kit's DSP description built from it, counted references. Every DSP made from it gets a
// fresh AudioEffectState whose callbacks see the host's clock, rate, buffer size and pause
// state (AudioEffectHostClock). The records' layouts are binding: native plugins fill and read
// them by offset.
//
// Threads: plugins, references and the audio manager's plugin array belong to the main thread;
// DSPs are made and released there; their process callbacks run on the kit's mixer thread.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <kits/fmod/fmod.h>
#include "Runtime/Containers/DynamicArray.h"

struct AudioEffectState;

typedef int32_t (*AudioEffectCallback)(AudioEffectState* state);
typedef int32_t (*AudioEffectProcessCallback)(AudioEffectState* state, float* inBuffer, float* outBuffer, uint32_t length, int32_t inChannels, int32_t outChannels);
typedef int32_t (*AudioEffectSetPositionCallback)(AudioEffectState* state, uint32_t position);
typedef int32_t (*AudioEffectSetFloatParameterCallback)(AudioEffectState* state, int32_t index, float value);
typedef int32_t (*AudioEffectGetFloatParameterCallback)(AudioEffectState* state, int32_t index, float* value, char* valueText);
typedef int32_t (*AudioEffectGetFloatBufferCallback)(AudioEffectState* state, const char* name, float* buffer, int32_t sampleCount);

enum AudioEffectDefinitionFlags : uint64_t
{
    kAudioEffectIsSideChainTarget = 1,
    kAudioEffectIsSpatializer = 2,
    kAudioEffectIsAmbisonicDecoder = 4,
    kAudioEffectAppliesDistanceAttenuation = 8,
    kAudioEffectNeedsSpatializerData = 16,
};

// 64 bytes.
struct AudioEffectParameterDefinition
{
    char name[16];
    char unit[16];
    const char* description;
    float min;
    float max;
    float defaultValue;
    float displayScale;
    float displayExponent;
    uint32_t reserved;
};
static_assert(sizeof(AudioEffectParameterDefinition) == 64, "a parameter definition is 64 bytes");

// 136 bytes.
struct AudioEffectDefinition
{
    uint32_t structSize;
    uint32_t parameterStructSize;
    uint32_t apiVersion;
    uint32_t pluginVersion;
    uint32_t channels;
    uint32_t parameterCount;
    uint64_t flags; // AudioEffectDefinitionFlags
    char name[32];
    AudioEffectCallback create;
    AudioEffectCallback release;
    AudioEffectCallback reset;
    AudioEffectProcessCallback process;
    AudioEffectSetPositionCallback setPosition;
    AudioEffectParameterDefinition* parameterDefinitions;
    AudioEffectSetFloatParameterCallback setFloatParameter;
    AudioEffectGetFloatParameterCallback getFloatParameter;
    AudioEffectGetFloatBufferCallback getFloatBuffer; // not used by the adapter
};
static_assert(sizeof(AudioEffectDefinition) == 136, "a definition is 136 bytes");
static_assert(offsetof(AudioEffectDefinition, flags) == 24 && offsetof(AudioEffectDefinition, create) == 64 &&
        offsetof(AudioEffectDefinition, parameterDefinitions) == 104 && offsetof(AudioEffectDefinition, getFloatBuffer) == 128,
    "the definition's layout is binding");

// What a source tells its spatializer and its ambisonic decoder alike, at the head of both
// records (152 bytes): the listener's and the source's matrices, blend, reverb-zone mix, spread,
// stereo pan, and a distance-attenuation callback the plugin may set.
struct AudioSpatialParameters
{
    float listenerMatrix[16];
    float sourceMatrix[16];
    float spatialBlend;
    float reverbZoneMix;
    float spread;
    float stereoPan;
    void* distanceAttenuationCallback;
};
static_assert(sizeof(AudioSpatialParameters) == 152 && offsetof(AudioSpatialParameters, distanceAttenuationCallback) == 144,
    "the spatial parameters' layout is binding");

// What spatializers read and sources write (160 bytes).
struct AudioSpatializerData
{
    AudioSpatialParameters spatial;
    float minDistance;
    float maxDistance;
};
static_assert(sizeof(AudioSpatializerData) == 160, "spatializer data is 160 bytes");

// Both matrices identity, the rest zero.
void InitializeAudioSpatializerData(AudioSpatializerData& data);

// What a spatializer or an ambisonic decoder may put in its data as the distance-attenuation
// callback: 0 when attenuationOut holds the attenuation that replaces the source's own.
typedef int32_t (*AudioEffectDistanceAttenuationCallback)(AudioEffectState* state, float distanceIn, float attenuationIn, float* attenuationOut);

// What ambisonic decoders read and sources write (192 bytes), owned by the source: the spatial
// parameters, then the output's speaker count, the source's volume (0 while muted) and the
// decoder's parameter values (+infinity: not set by the source). Made with identity matrices,
// volume 1 and the rest zero.
struct AudioAmbisonicData
{
    explicit AudioAmbisonicData(MemLabelId label);

    AudioSpatialParameters spatial;
    int32_t speakerCount;
    float sourceVolume;
    dynamic_array<float> parameters;
};
static_assert(sizeof(AudioAmbisonicData) == 192 && offsetof(AudioAmbisonicData, speakerCount) == 152 && offsetof(AudioAmbisonicData, parameters) == 160,
    "the ambisonic data's layout is binding");

// The host's clock, shared by every effect state: the start-up fills it, the main thread sets
// rate and flags once per frame, the master DSP adds each mixed block's frames to the tick on
// the mixer thread. Relaxed atomics: a block may see the previous frame's flags.
enum AudioEffectHostFlags : uint32_t
{
    kAudioEffectHostRunsUpdates = 1,
    kAudioEffectHostPlayerPaused = 2,
};
struct AudioEffectHostClock
{
    std::atomic<uint64_t> dspTick{0};
    std::atomic<uint32_t> flags{0};
    std::atomic<uint32_t> sampleRate{0};
    std::atomic<uint32_t> dspBufferSize{0};
};
AudioEffectHostClock& GetAudioEffectHostClock();

class AudioEffectPlugin;

// State flags the callbacks see; bits 0 and 1 mirror the host's flags.
enum AudioEffectStateFlags : uint32_t
{
    kAudioEffectStateHostRunsUpdates = 1,
    kAudioEffectStatePlayerPaused = 2,
    kAudioEffectStateMuted = 4, // its mixer group is silenced (set by the mixer)
    kAudioEffectStateIsSideChainTarget = 8,
};

// One per DSP (128 bytes; the callbacks see the first 80).
struct AudioEffectState
{
    static constexpr uint32_t kVisibleSize = 80;
    static constexpr uint32_t kHostApiVersion = 0x10402;

    uint32_t structSize;
    uint32_t sampleRate;
    uint64_t currentDSPTick;
    uint64_t previousDSPTick;
    float* sideChainBuffer;
    void* effectData;
    uint32_t flags;
    uint32_t reserved0;
    AudioEffectHostClock* host;
    AudioSpatializerData* spatializerData;
    uint32_t dspBufferSize;
    uint32_t hostApiVersion;
    void* ambisonicData;
    // The host's own part.
    uint8_t creating; // the kit's createDSP has not returned yet
    uint8_t releasedWhileCreating;
    uint8_t reserved1[30];
    AudioEffectPlugin* plugin; // one reference
    FMOD::DSP* dsp;
};
static_assert(sizeof(AudioEffectState) == 128, "an effect state is 128 bytes");
static_assert(offsetof(AudioEffectState, flags) == 40 && offsetof(AudioEffectState, host) == 48 && offsetof(AudioEffectState, dspBufferSize) == 64 &&
        offsetof(AudioEffectState, ambisonicData) == 72 && offsetof(AudioEffectState, plugin) == 112,
    "the state's layout is binding");

struct AudioEffectPluginRef;

// The state behind a unit the adapter made (its user data); null without one. Only for units
// known to come from a definition: one the kit made from its own handle carries no state.
AudioEffectState* GetAudioEffectState(FMOD::DSP* dsp);

// A definition adapted to the kit: its DSP description (made once), copies of the definition and
// of its parameters, and a reference count. Freed when the last reference goes.
class AudioEffectPlugin
{
public:
    explicit AudioEffectPlugin(const AudioEffectDefinition& definition);
    ~AudioEffectPlugin();
    AudioEffectPlugin(const AudioEffectPlugin&) = delete;
    AudioEffectPlugin& operator=(const AudioEffectPlugin&) = delete;

    // A DSP with a new state, or null (nothing left behind). With a kit plugin handle the kit
    // makes it from that handle. spatializerData (may be null) receives the state's
    // spatializer data: a spatializer's own, else the audio manager's default one for a
    // definition that asks for spatializer data. kitResult (may be null) receives the kit's
    // answer.
    static FMOD::DSP* CreateDSP(AudioEffectPluginRef& ref, FMOD::System* system, void* effectData, float* sideChainBuffer, void* ambisonicData,
        AudioSpatializerData** spatializerData, FMOD_RESULT* kitResult = nullptr);

    const AudioEffectDefinition& GetDefinition() const { return m_Definition; }
    const char* GetName() const { return m_Definition.name; }
    int32_t GetReferenceCount() const { return m_ReferenceCount; }
    void AddReference() { ++m_ReferenceCount; }
    void Release();

private:
    FMOD_DSP_DESCRIPTION m_Description;
    AudioEffectDefinition m_Definition;
    AudioEffectParameterDefinition* m_Parameters;
    int32_t m_ReferenceCount;
};

// A reference to a plugin as the audio manager keeps it. failed is set when the definition
// cannot be adapted (its parameter table is missing or too long); plugin is then null.
struct AudioEffectPluginRef
{
    explicit AudioEffectPluginRef(const AudioEffectDefinition& definition);
    ~AudioEffectPluginRef();
    AudioEffectPluginRef(const AudioEffectPluginRef&) = delete;
    AudioEffectPluginRef& operator=(const AudioEffectPluginRef&) = delete;

    AudioEffectPlugin* plugin;
    bool failed;
    bool registered; // seen in the last gathering
    uint32_t kitPluginHandle; // 0: none; else the kit makes the DSP from it
};

// The effect plugins of the registered native plugins, gathered into the audio manager's array:
// entries by name (case-sensitive; the same name twice is one entry), new ones added, vanished
// ones removed unless they carry a kit plugin handle. Null and 0 while audio is disabled or no
// kit system runs, and when the array is empty.
AudioEffectPluginRef** GetAudioEffectPlugins(int32_t* count);
// Appends the gathered plugins whose definition flags share a bit with mask.
void GetAudioEffectPluginsWithFlags(dynamic_array<AudioEffectPluginRef*>& plugins, uint64_t mask);
