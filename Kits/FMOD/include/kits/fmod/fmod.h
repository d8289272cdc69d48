// The audio kit: a block mixer with a 64-bit sample clock, sample-exact start, end and pause
// delays, channel groups and a pull DSP graph, behind the FMOD-shaped calls the engine makes.
// Every call answers an FMOD_RESULT (0 for success); bad arguments answer an error and change
// nothing. Numbers the engine relies on are fixed here; the rest are the kit's own.
#pragma once
#include <cstdint>

namespace FMOD
{
class System;
class Sound;
class Channel;
class ChannelGroup;
class DSP;
class DSPConnection;
}
typedef FMOD::System FMOD_SYSTEM;
typedef FMOD::Sound FMOD_SOUND;
typedef FMOD::Channel FMOD_CHANNEL;
typedef FMOD::ChannelGroup FMOD_CHANNELGROUP;
typedef FMOD::DSP FMOD_DSP;
typedef FMOD::DSPConnection FMOD_DSPCONNECTION;

#define FMOD_VERSION 0x00010100

enum FMOD_RESULT : int
{
    FMOD_OK = 0,
    FMOD_ERR_INITIALIZED = 1, // a set-up call after init, or memory set-up after System_Create
    FMOD_ERR_CHANNEL_ALLOC = 10,
    FMOD_ERR_FILE_BAD = 19,
    FMOD_ERR_FILE_COULDNOTSEEK = 20,
    FMOD_ERR_FILE_EOF = 22,
    FMOD_ERR_FILE_NOTFOUND = 23,
    FMOD_ERR_FORMAT = 25,
    FMOD_ERR_TIMEOUT = 30,
    FMOD_ERR_INTERNAL = 33,
    FMOD_ERR_PARAM_INDEX = 35,
    FMOD_ERR_INVALID_HANDLE = 36,
    FMOD_ERR_INVALID_PARAM = 37,
    FMOD_ERR_MEMORY = 43,
    FMOD_ERR_NOTREADY = 54,
    FMOD_ERR_OUTPUT_INIT = 60,
    FMOD_ERR_UNINITIALIZED = 79,
    FMOD_ERR_UNSUPPORTED = 80,
};
// The kit's text for a result; "Unknown error." for numbers it does not use.
const char* FMOD_ErrorString(FMOD_RESULT result);

typedef unsigned int FMOD_MODE;
#define FMOD_DEFAULT 0x00000000
#define FMOD_LOOP_OFF 0x00000001
#define FMOD_LOOP_NORMAL 0x00000002
#define FMOD_2D 0x00000008
#define FMOD_3D 0x00000010
#define FMOD_HARDWARE 0x00000020 // mixed in software like FMOD_SOFTWARE
#define FMOD_SOFTWARE 0x00000040
#define FMOD_CREATESTREAM 0x00000080 // decoded from its file while it plays; one channel at a time
#define FMOD_CREATESAMPLE 0x00000100
#define FMOD_CREATECOMPRESSEDSAMPLE 0x00000200
#define FMOD_OPENRAW 0x00001000
#define FMOD_ACCURATETIME 0x00004000 // no effect: lengths are always exact
#define FMOD_MPEGSEARCH 0x00008000   // no effect
#define FMOD_NONBLOCKING 0x00010000 // opened on the kit's opener (or in System::update): see getOpenState
#define FMOD_IGNORETAGS 0x02000000   // no effect
// The name argument of createSound points at the data (exinfo->length bytes), copied at once.
#define FMOD_OPENMEMORY 0x20000000
// As FMOD_OPENMEMORY; the caller keeps the data alive while the sound lives.
#define FMOD_OPENMEMORY_POINT 0x40000000

typedef unsigned int FMOD_TIMEUNIT;
#define FMOD_TIMEUNIT_MS 0x00000001
#define FMOD_TIMEUNIT_PCM 0x00000002
#define FMOD_TIMEUNIT_PCMBYTES 0x00000004
#define FMOD_TIMEUNIT_RAWBYTES 0x00000008

typedef unsigned int FMOD_MEMORY_TYPE;
#define FMOD_MEMORY_NORMAL 0x00000000
#define FMOD_MEMORY_STREAM_FILE 0x00000001
#define FMOD_MEMORY_STREAM_DECODE 0x00000002
#define FMOD_MEMORY_SAMPLEDATA 0x00000004
#define FMOD_MEMORY_DSP_BUFFER 0x00000008
#define FMOD_MEMORY_ALL 0xFFFFFFFF

typedef unsigned int FMOD_INITFLAGS;
#define FMOD_INIT_NORMAL 0x00000000
typedef unsigned int FMOD_CAPS;
#define FMOD_CAPS_NONE 0x00000000
typedef unsigned int FMOD_DEBUGLEVEL;

typedef int FMOD_CHANNELINDEX;
#define FMOD_CHANNEL_FREE (-1)

enum FMOD_DELAYTYPE : int
{
    FMOD_DELAYTYPE_END_MS = 0, // stored and returned, never applied
    FMOD_DELAYTYPE_DSPCLOCK_START = 1,
    FMOD_DELAYTYPE_DSPCLOCK_END = 2,
    FMOD_DELAYTYPE_DSPCLOCK_PAUSE = 3,
    FMOD_DELAYTYPE_MAX = 4,
};

enum FMOD_CHANNEL_CALLBACKTYPE : int
{
    FMOD_CHANNEL_CALLBACKTYPE_END = 0,
    FMOD_CHANNEL_CALLBACKTYPE_VIRTUALVOICE = 1, // commanddata1: non-null when the channel became virtual
};

enum FMOD_SYSTEM_CALLBACKTYPE : int
{
    FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED = 0,
};

enum FMOD_SOUND_TYPE : int
{
    FMOD_SOUND_TYPE_UNKNOWN = 0,
    FMOD_SOUND_TYPE_FSB = 8, // the kit's sample bank
    FMOD_SOUND_TYPE_IT = 10,
    FMOD_SOUND_TYPE_MOD = 12,
    FMOD_SOUND_TYPE_MPEG = 13,
    FMOD_SOUND_TYPE_OGGVORBIS = 14,
    FMOD_SOUND_TYPE_RAW = 16,
    FMOD_SOUND_TYPE_S3M = 17,
    FMOD_SOUND_TYPE_WAV = 20,
    FMOD_SOUND_TYPE_XM = 21,
};

enum FMOD_SOUND_FORMAT : int
{
    FMOD_SOUND_FORMAT_NONE = 0,
    FMOD_SOUND_FORMAT_PCM8 = 1,
    FMOD_SOUND_FORMAT_PCM16 = 2,
    FMOD_SOUND_FORMAT_PCM24 = 3,
    FMOD_SOUND_FORMAT_PCM32 = 4,
    FMOD_SOUND_FORMAT_PCMFLOAT = 5,
};

enum FMOD_OPENSTATE : int
{
    FMOD_OPENSTATE_READY = 0,
    FMOD_OPENSTATE_LOADING = 1,
    FMOD_OPENSTATE_ERROR = 2,
};

enum FMOD_OUTPUTTYPE : int
{
    FMOD_OUTPUTTYPE_AUTODETECT = 0, // KESTU_FMOD_OUTPUT: nosound (default), wav, nosound_nrt, wav_nrt
    FMOD_OUTPUTTYPE_NOSOUND = 2,
    FMOD_OUTPUTTYPE_WAVWRITER = 3,     // real time into KESTU_FMOD_WAV
    FMOD_OUTPUTTYPE_NOSOUND_NRT = 4,   // mixed by System::update, no thread
    FMOD_OUTPUTTYPE_WAVWRITER_NRT = 5, // likewise, into the WAV file
    FMOD_OUTPUTTYPE_PLUGIN = 6,        // an output registered with registerOutput (setOutputByPlugin)
};
// While the simulator runs in virtual time (kits/Sim) the real-time outputs become their
// non-real-time forms, mixed by System::update up to the simulator's clock: a headless run in
// virtual time hears the same samples every time.

enum FMOD_SPEAKERMODE : int
{
    FMOD_SPEAKERMODE_RAW = 0, // the output channels given to setSoftwareFormat (2 by default)
    FMOD_SPEAKERMODE_MONO = 1,
    FMOD_SPEAKERMODE_STEREO = 2,
    FMOD_SPEAKERMODE_QUAD = 3,
    FMOD_SPEAKERMODE_SURROUND = 4,
    FMOD_SPEAKERMODE_5POINT1 = 5,
    FMOD_SPEAKERMODE_7POINT1 = 6,
    FMOD_SPEAKERMODE_PROLOGIC = 7, // stereo output
};

enum FMOD_DSP_RESAMPLER : int
{
    FMOD_DSP_RESAMPLER_NOINTERP = 0,
    FMOD_DSP_RESAMPLER_LINEAR = 1, // the kit always interpolates linearly
    FMOD_DSP_RESAMPLER_CUBIC = 2,
    FMOD_DSP_RESAMPLER_SPLINE = 3,
};

struct FMOD_VECTOR
{
    float x, y, z;
};

struct FMOD_GUID
{
    unsigned int Data1;
    unsigned short Data2;
    unsigned short Data3;
    unsigned char Data4[8];
};

struct FMOD_REVERB_CHANNELPROPERTIES
{
    int Direct;
    int Room;
    unsigned int Flags;
    FMOD_DSP* ConnectionPoint;
};

typedef void* (*FMOD_MEMORY_ALLOCCALLBACK)(unsigned int size, FMOD_MEMORY_TYPE type);
typedef void* (*FMOD_MEMORY_REALLOCCALLBACK)(void* ptr, unsigned int size, FMOD_MEMORY_TYPE type);
typedef void (*FMOD_MEMORY_FREECALLBACK)(void* ptr, FMOD_MEMORY_TYPE type);

typedef FMOD_RESULT (*FMOD_FILE_OPENCALLBACK)(const char* name, int unicode, unsigned int* filesize, void** handle, void** userdata);
typedef FMOD_RESULT (*FMOD_FILE_CLOSECALLBACK)(void* handle, void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_READCALLBACK)(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread, void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_SEEKCALLBACK)(void* handle, unsigned int pos, void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_ASYNCREADCALLBACK)(void* info, void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_ASYNCCANCELCALLBACK)(void* handle, void* userdata);

typedef FMOD_RESULT (*FMOD_SYSTEM_CALLBACK)(FMOD_SYSTEM* system, FMOD_SYSTEM_CALLBACKTYPE type, void* commanddata1, void* commanddata2);
typedef FMOD_RESULT (*FMOD_CHANNEL_CALLBACK)(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type, void* commanddata1, void* commanddata2);
typedef float (*FMOD_3D_ROLLOFFCALLBACK)(FMOD_CHANNEL* channel, float distance);

// Extended creation info. cbsize must be sizeof(FMOD_CREATESOUNDEXINFO).
struct FMOD_CREATESOUNDEXINFO
{
    int cbsize;
    unsigned int length;     // bytes: the data of FMOD_OPENMEMORY, or the file window (0 = to the end)
    unsigned int fileoffset; // the file window's first byte
    int numchannels;         // FMOD_OPENRAW: 1-8
    int defaultfrequency;    // FMOD_OPENRAW: 1000-192000
    FMOD_SOUND_FORMAT format; // FMOD_OPENRAW
    unsigned int decodebuffersize;
    int initialsubsound;
    int numsubsounds;
    FMOD_SOUND_TYPE suggestedsoundtype;
    void* userdata; // the sound's user data from the start of the open
    FMOD_FILE_OPENCALLBACK useropen; // these four serve this sound's file instead of the system's
    FMOD_FILE_CLOSECALLBACK userclose;
    FMOD_FILE_READCALLBACK userread;
    FMOD_FILE_SEEKCALLBACK userseek;
    unsigned char reserved[136];
};

// Record of 128 bytes filled byte-wise by callers: the stream and mixer thread stack sizes sit
// at byte offsets 116 and 124 (0 keeps the kit's default).
struct FMOD_ADVANCEDSETTINGS
{
    int cbsize;
    unsigned char reserved[112];
    unsigned int streamThreadStackSize;
    unsigned int reserved2;
    unsigned int mixerThreadStackSize;
};

// An output plug-in's description (registerOutput). The kit keeps it; nothing selects a plug-in
// output yet.
#define FMOD_OUTPUT_PLUGIN_VERSION 65536
struct FMOD_OUTPUT_STATE;
typedef FMOD_RESULT (*FMOD_OUTPUT_GETNUMDRIVERSCALLBACK)(FMOD_OUTPUT_STATE* output_state, int* numdrivers);
typedef FMOD_RESULT (*FMOD_OUTPUT_GETDRIVERNAMECALLBACK)(FMOD_OUTPUT_STATE* output_state, int id, char* name, int namelen);
typedef FMOD_RESULT (*FMOD_OUTPUT_INITCALLBACK)(FMOD_OUTPUT_STATE* output_state, int selecteddriver, FMOD_INITFLAGS flags, int* outputrate, int outputchannels,
    FMOD_SOUND_FORMAT* outputformat, int dspbufferlength, int dspnumbuffers, void* extradriverdata);
typedef FMOD_RESULT (*FMOD_OUTPUT_PLAINCALLBACK)(FMOD_OUTPUT_STATE* output_state);
typedef FMOD_RESULT (*FMOD_OUTPUT_READFROMMIXER)(FMOD_OUTPUT_STATE* output_state, void* buffer, unsigned int length);
struct FMOD_OUTPUT_STATE
{
    void* plugindata;
    FMOD_OUTPUT_READFROMMIXER readfrommixer;
};
struct FMOD_OUTPUT_DESCRIPTION
{
    unsigned int version; // FMOD_OUTPUT_PLUGIN_VERSION
    const char* name;
    FMOD_OUTPUT_GETNUMDRIVERSCALLBACK getnumdrivers;
    FMOD_OUTPUT_GETDRIVERNAMECALLBACK getdrivername;
    FMOD_OUTPUT_INITCALLBACK init;
    FMOD_OUTPUT_PLAINCALLBACK start; // may be null, like the three below
    FMOD_OUTPUT_PLAINCALLBACK stop;
    FMOD_OUTPUT_PLAINCALLBACK update;
    FMOD_OUTPUT_PLAINCALLBACK close;
};

// The kit's built-in units (createDSPByType); the numbers are the kit's own, and mixer assets use
// them. Any other number answers FMOD_ERR_UNSUPPORTED.
enum FMOD_DSP_TYPE : int
{
    FMOD_DSP_TYPE_UNKNOWN = 0,
    FMOD_DSP_TYPE_MIXER = 1,     // "Mixer": passes its input on
    FMOD_DSP_TYPE_LOWPASS = 2,   // "Lowpass": one pole; FMOD_DSP_LOWPASS
    FMOD_DSP_TYPE_HIGHPASS = 3,  // "Highpass": one pole; FMOD_DSP_HIGHPASS
    FMOD_DSP_TYPE_ECHO = 4,      // "Echo": FMOD_DSP_ECHO
    FMOD_DSP_TYPE_SFXREVERB = 5, // "SFX Reverb": passes its input on and keeps FMOD_DSP_SFXREVERB
};
enum FMOD_DSP_LOWPASS : int
{
    FMOD_DSP_LOWPASS_CUTOFF = 0, // Hz, 10-22000, 5000
};
enum FMOD_DSP_HIGHPASS : int
{
    FMOD_DSP_HIGHPASS_CUTOFF = 0, // Hz, 10-22000, 5000
};
enum FMOD_DSP_ECHO : int
{
    FMOD_DSP_ECHO_DELAY = 0,    // ms, 10-5000, 500
    FMOD_DSP_ECHO_FEEDBACK = 1, // 0-1, 0.5
    FMOD_DSP_ECHO_DRYMIX = 2,   // 0-1, 1
    FMOD_DSP_ECHO_WETMIX = 3,   // 0-1, 1
};
enum FMOD_DSP_SFXREVERB : int
{
    FMOD_DSP_SFXREVERB_DRYLEVEL = 0,  // mB, -10000-0, 0
    FMOD_DSP_SFXREVERB_ROOM = 1,      // mB, -10000-0, -10000
    FMOD_DSP_SFXREVERB_ROOMHF = 2,    // mB, -10000-0, 0
    FMOD_DSP_SFXREVERB_DECAYTIME = 3, // s, 0.1-20, 1
    FMOD_DSP_SFXREVERB_DIFFUSION = 4, // %, 0-100, 100
    FMOD_DSP_SFXREVERB_DENSITY = 5,   // %, 0-100, 100
};

struct FMOD_DSP_STATE
{
    FMOD_DSP* instance; // the unit the callback runs for
    void* plugindata;   // free for the callbacks
};

typedef FMOD_RESULT (*FMOD_DSP_CREATECALLBACK)(FMOD_DSP_STATE* dsp_state);
typedef FMOD_RESULT (*FMOD_DSP_RELEASECALLBACK)(FMOD_DSP_STATE* dsp_state);
typedef FMOD_RESULT (*FMOD_DSP_RESETCALLBACK)(FMOD_DSP_STATE* dsp_state);
// length frames of inchannels in, outchannels out; the out buffer is zero on entry and a non-zero
// result leaves the block silent.
typedef FMOD_RESULT (*FMOD_DSP_READCALLBACK)(FMOD_DSP_STATE* dsp_state, float* inbuffer, float* outbuffer, unsigned int length, int inchannels, int outchannels);
typedef FMOD_RESULT (*FMOD_DSP_SETPOSITIONCALLBACK)(FMOD_DSP_STATE* dsp_state, unsigned int pos);
typedef FMOD_RESULT (*FMOD_DSP_SETPARAMCALLBACK)(FMOD_DSP_STATE* dsp_state, int index, float value);
typedef FMOD_RESULT (*FMOD_DSP_GETPARAMCALLBACK)(FMOD_DSP_STATE* dsp_state, int index, float* value, char* valuestr);

struct FMOD_DSP_PARAMETERDESC
{
    float min;
    float max;
    float defaultval;
    char name[16];
    char label[16];
    const char* description;
};

struct FMOD_DSP_DESCRIPTION
{
    char name[32];
    unsigned int version;
    int channels; // 0 follows the graph; otherwise 1-8
    FMOD_DSP_CREATECALLBACK create;
    FMOD_DSP_RELEASECALLBACK release;
    FMOD_DSP_RESETCALLBACK reset;
    FMOD_DSP_READCALLBACK read; // null: the unit passes its input on
    FMOD_DSP_SETPOSITIONCALLBACK setposition;
    int numparameters;
    FMOD_DSP_PARAMETERDESC* paramdesc;
    FMOD_DSP_SETPARAMCALLBACK setparameter;
    FMOD_DSP_GETPARAMCALLBACK getparameter;
    void* reserved0;
    int reserved1;
    int reserved2;
    void* userdata; // the new unit's user data
};

namespace FMOD
{
// Memory callbacks for every allocation of the kit, before the first System_Create. No pool.
FMOD_RESULT Memory_Initialize(void* poolmem, int poollen, FMOD_MEMORY_ALLOCCALLBACK useralloc, FMOD_MEMORY_REALLOCCALLBACK userrealloc, FMOD_MEMORY_FREECALLBACK userfree,
    FMOD_MEMORY_TYPE memtypeflags = FMOD_MEMORY_ALL);
// A new system; its DSP clock starts at 0 here and keeps counting across close and init.
FMOD_RESULT System_Create(System** system);
// A release kit has no debug output: both answer FMOD_ERR_UNSUPPORTED (the debug-kit mode of the
// kit's test header lets the level be read).
FMOD_RESULT Debug_GetLevel(FMOD_DEBUGLEVEL* level);
FMOD_RESULT Debug_SetLevel(FMOD_DEBUGLEVEL level);

class System
{
public:
    FMOD_RESULT release();
    FMOD_RESULT init(int maxchannels, FMOD_INITFLAGS flags, void* extradriverdata);
    FMOD_RESULT close();
    // Real-time outputs: delivers the queued callbacks. Non-real-time outputs: mixes up to the
    // time source first.
    FMOD_RESULT update();

    // Before init: the output init opens. Afterwards: the running system moves to it (the clock
    // goes on); a failed switch leaves the silent FMOD_OUTPUTTYPE_NOSOUND_NRT.
    FMOD_RESULT setOutput(FMOD_OUTPUTTYPE output);
    FMOD_RESULT getOutput(FMOD_OUTPUTTYPE* output);
    // A registered output plug-in, as setOutput does. Its init is told the rate and channels and
    // answers the sample format it reads in; it reads blocks through readfrommixer.
    FMOD_RESULT setOutputByPlugin(unsigned int handle);
    FMOD_RESULT getOutputByPlugin(unsigned int* handle); // 0 when no plug-in output is selected
    // Each output has one device unless the kit's test hooks installed a list (SetDrivers).
    FMOD_RESULT getNumDrivers(int* numdrivers);
    FMOD_RESULT getDriverInfo(int id, char* name, int namelen, FMOD_GUID* guid);
    FMOD_RESULT getDriverCaps(int id, FMOD_CAPS* caps, int* controlpaneloutputrate, FMOD_SPEAKERMODE* controlpanelspeakermode);
    FMOD_RESULT setDriver(int driver);
    FMOD_RESULT getDriver(int* driver);

    FMOD_RESULT setSpeakerMode(FMOD_SPEAKERMODE speakermode);
    FMOD_RESULT getSpeakerMode(FMOD_SPEAKERMODE* speakermode);
    // Lengths from 1 to 8192 frames; lengths below 64 mix at 64.
    FMOD_RESULT setDSPBufferSize(unsigned int bufferlength, int numbuffers);
    FMOD_RESULT getDSPBufferSize(unsigned int* bufferlength, int* numbuffers);
    FMOD_RESULT setSoftwareFormat(int samplerate, FMOD_SOUND_FORMAT format, int numoutputchannels, int maxinputchannels, FMOD_DSP_RESAMPLER resamplemethod);
    FMOD_RESULT getSoftwareFormat(int* samplerate, FMOD_SOUND_FORMAT* format, int* numoutputchannels, int* maxinputchannels, FMOD_DSP_RESAMPLER* resamplemethod, int* bits);
    FMOD_RESULT setSoftwareChannels(int numsoftwarechannels);
    FMOD_RESULT getSoftwareChannels(int* numsoftwarechannels);
    FMOD_RESULT setAdvancedSettings(FMOD_ADVANCEDSETTINGS* settings);
    FMOD_RESULT getAdvancedSettings(FMOD_ADVANCEDSETTINGS* settings);
    FMOD_RESULT setStreamBufferSize(unsigned int filebuffersize, FMOD_TIMEUNIT filebuffersizetype);

    FMOD_RESULT setFileSystem(FMOD_FILE_OPENCALLBACK useropen, FMOD_FILE_CLOSECALLBACK userclose, FMOD_FILE_READCALLBACK userread, FMOD_FILE_SEEKCALLBACK userseek,
        FMOD_FILE_ASYNCREADCALLBACK userasyncread, FMOD_FILE_ASYNCCANCELCALLBACK userasynccancel, int blockalign);
    // Called from System::update, on its thread and without the kit's lock.
    FMOD_RESULT setCallback(FMOD_SYSTEM_CALLBACK callback);
    FMOD_RESULT set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback);
    FMOD_RESULT set3DSettings(float dopplerscale, float distancefactor, float rolloffscale);
    FMOD_RESULT set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel, const FMOD_VECTOR* forward, const FMOD_VECTOR* up);
    FMOD_RESULT get3DListenerAttributes(int listener, FMOD_VECTOR* pos, FMOD_VECTOR* vel, FMOD_VECTOR* forward, FMOD_VECTOR* up);

    FMOD_RESULT getMasterChannelGroup(ChannelGroup** channelgroup);
    FMOD_RESULT createChannelGroup(const char* name, ChannelGroup** channelgroup);
    FMOD_RESULT createSound(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound);
    FMOD_RESULT createStream(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound);
    FMOD_RESULT createDSP(FMOD_DSP_DESCRIPTION* description, DSP** dsp);
    FMOD_RESULT createDSPByType(FMOD_DSP_TYPE type, DSP** dsp);
    // Plug-ins: an output description and DSP descriptions are kept under handles (never 0; the
    // same description registered again keeps its handle); createDSPByPlugin makes a unit from a
    // kept DSP description as createDSP does.
    FMOD_RESULT registerOutput(FMOD_OUTPUT_DESCRIPTION* description, unsigned int* handle);
    FMOD_RESULT registerDSP(FMOD_DSP_DESCRIPTION* description, unsigned int* handle);
    FMOD_RESULT createDSPByPlugin(unsigned int handle, DSP** dsp);
    FMOD_RESULT playSound(FMOD_CHANNELINDEX channelid, Sound* sound, bool paused, Channel** channel);
    FMOD_RESULT playDSP(FMOD_CHANNELINDEX channelid, DSP* dsp, bool paused, Channel** channel);

    // The first frame of the next block to mix, split into two 32-bit words from one read.
    FMOD_RESULT getDSPClock(unsigned int* hi, unsigned int* lo);
    FMOD_RESULT getVersion(unsigned int* version);

protected:
    System() = default;
    ~System() = default;
};

class Sound
{
public:
    FMOD_RESULT release();
    FMOD_RESULT getSystemObject(System** system);
    FMOD_RESULT getLength(unsigned int* length, FMOD_TIMEUNIT lengthtype);
    FMOD_RESULT getDefaults(float* frequency, float* volume, float* pan, int* priority);
    FMOD_RESULT getFormat(FMOD_SOUND_TYPE* type, FMOD_SOUND_FORMAT* format, int* channels, int* bits);
    FMOD_RESULT getName(char* name, int namelen);
    FMOD_RESULT getNumSubSounds(int* numsubsounds);
    FMOD_RESULT getSubSound(int index, Sound** subsound);
    FMOD_RESULT getOpenState(FMOD_OPENSTATE* openstate, unsigned int* percentbuffered = nullptr, bool* starving = nullptr);
    // Loops play [loopstart, loopend): answers FMOD_ERR_INVALID_PARAM unless start < end <= length.
    FMOD_RESULT setLoopPoints(unsigned int loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int loopend, FMOD_TIMEUNIT loopendtype);
    FMOD_RESULT getLoopPoints(unsigned int* loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int* loopend, FMOD_TIMEUNIT loopendtype);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

protected:
    Sound() = default;
    ~Sound() = default;
};

// A channel pointer is an opaque handle: once the channel's end has been reported every call on
// it answers FMOD_ERR_INVALID_HANDLE. Float arguments must be finite (FMOD_ERR_INVALID_PARAM);
// changes take effect at the next block, delays at their exact frame.
class Channel
{
public:
    FMOD_RESULT getSystemObject(System** system);
    FMOD_RESULT stop(); // reports the end to the channel callback inside the call
    FMOD_RESULT setPaused(bool paused);
    FMOD_RESULT getPaused(bool* paused);
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);
    FMOD_RESULT setFrequency(float frequency);
    FMOD_RESULT getFrequency(float* frequency);
    FMOD_RESULT setPan(float pan);
    FMOD_RESULT getPan(float* pan);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT getMute(bool* mute);
    FMOD_RESULT setPriority(int priority);
    FMOD_RESULT getPriority(int* priority);
    FMOD_RESULT setMode(FMOD_MODE mode);
    FMOD_RESULT getMode(FMOD_MODE* mode);
    FMOD_RESULT setPosition(unsigned int position, FMOD_TIMEUNIT postype);
    FMOD_RESULT getPosition(unsigned int* position, FMOD_TIMEUNIT postype);
    FMOD_RESULT setDelay(FMOD_DELAYTYPE delaytype, unsigned int delayhi, unsigned int delaylo);
    FMOD_RESULT getDelay(FMOD_DELAYTYPE delaytype, unsigned int* delayhi, unsigned int* delaylo);
    FMOD_RESULT isPlaying(bool* isplaying);
    FMOD_RESULT isVirtual(bool* isvirtual);
    FMOD_RESULT setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* prop);
    FMOD_RESULT getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* prop);
    FMOD_RESULT setChannelGroup(ChannelGroup* channelgroup); // null: the master group
    FMOD_RESULT getChannelGroup(ChannelGroup** channelgroup);
    FMOD_RESULT getCurrentSound(Sound** sound);
    FMOD_RESULT addDSP(DSP* dsp, DSPConnection** connection);
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel);
    FMOD_RESULT get3DAttributes(FMOD_VECTOR* pos, FMOD_VECTOR* vel);
    FMOD_RESULT set3DMinMaxDistance(float mindistance, float maxdistance);
    FMOD_RESULT set3DPanLevel(float level);
    FMOD_RESULT set3DSpread(float angle);
    FMOD_RESULT setCallback(FMOD_CHANNEL_CALLBACK callback);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

private:
    Channel() = delete;
};

class ChannelGroup
{
public:
    FMOD_RESULT release(); // its channels and child groups move to the master group
    FMOD_RESULT getSystemObject(System** system);
    FMOD_RESULT getName(char* name, int namelen);
    FMOD_RESULT addGroup(ChannelGroup* group); // moves the group from its old parent
    FMOD_RESULT getParentGroup(ChannelGroup** group);
    FMOD_RESULT getNumGroups(int* numgroups);
    FMOD_RESULT getGroup(int index, ChannelGroup** group);
    FMOD_RESULT getNumChannels(int* numchannels);
    FMOD_RESULT getChannel(int index, Channel** channel);
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT getMute(bool* mute);
    FMOD_RESULT setPitch(float pitch); // multiplies the frequencies of every channel below
    FMOD_RESULT getPitch(float* pitch);
    FMOD_RESULT setAudibilityFactor(float factor);
    FMOD_RESULT getAudibilityFactor(float* factor);
    FMOD_RESULT getDSPHead(DSP** dsp);
    // Inserts the unit after the group's last unit: head -> first added -> ... -> the parent.
    FMOD_RESULT addDSP(DSP* dsp, DSPConnection** connection);

protected:
    ChannelGroup() = default;
    ~ChannelGroup() = default;
};

class DSP
{
public:
    // Takes the unit out of the graph; once it returns the unit's callbacks never run again.
    FMOD_RESULT release();
    FMOD_RESULT getSystemObject(System** system);
    FMOD_RESULT addInput(DSP* target, DSPConnection** connection); // FMOD_ERR_INVALID_PARAM for a cycle
    FMOD_RESULT disconnectFrom(DSP* target);
    FMOD_RESULT disconnectAll(bool inputs, bool outputs);
    FMOD_RESULT remove(); // joins its first input to its outputs
    FMOD_RESULT getNumInputs(int* numinputs);
    FMOD_RESULT getNumOutputs(int* numoutputs);
    FMOD_RESULT getInput(int index, DSP** input, DSPConnection** inputconnection);
    FMOD_RESULT getOutput(int index, DSP** output, DSPConnection** outputconnection);
    FMOD_RESULT setActive(bool active); // inactive: silent, and its inputs are not pulled
    FMOD_RESULT getActive(bool* active);
    FMOD_RESULT setBypass(bool bypass); // bypassed: passes its input on without the read callback
    FMOD_RESULT getBypass(bool* bypass);
    FMOD_RESULT setParameter(int index, float value);
    FMOD_RESULT getParameter(int index, float* value, char* valuestr, int valuestrlen);
    FMOD_RESULT getNumParameters(int* numparams);
    FMOD_RESULT reset();
    FMOD_RESULT getInfo(char* name, unsigned int* version, int* channels, int* configwidth, int* configheight);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata); // lock-free: read callbacks call it

protected:
    DSP() = default;
    ~DSP() = default;
};

class DSPConnection
{
public:
    FMOD_RESULT getInput(DSP** input);
    FMOD_RESULT getOutput(DSP** output);
    FMOD_RESULT setMix(float volume); // from the next block
    FMOD_RESULT getMix(float* volume);

protected:
    DSPConnection() = default;
    ~DSPConnection() = default;
};
}
