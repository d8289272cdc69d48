// Script filters: a script component with OnAudioFilterRead(float[] data, int channels) becomes a
// kit DSP whose read callback, on the mixer thread, hands each block to the script through one
// managed float array shared by every filter, and takes the array back as the block's output.
// The DSP sits on a source's wet group, on the listener's "FX_IgnoreVol" group, or plays as a
// clipless source's sound.
//
// Main thread, except ReadCallback (the mixer thread) and ReleaseCallback (the kit's release).
#pragma once
#include <cstdint>
#include <kits/fmod/fmod.h>
#include "Runtime/Scripting/ScriptingGCHandle.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Threads/Mutex.h"

class AudioListener;
class AudioSource;
class MonoBehaviour;

class AudioCustomFilter
{
public:
    // Runs Init.
    explicit AudioCustomFilter(MonoBehaviour* owner);
    virtual ~AudioCustomFilter();
    AudioCustomFilter(const AudioCustomFilter&) = delete;
    AudioCustomFilter& operator=(const AudioCustomFilter&) = delete;

    // Makes the DSP (bypassed until its component is enabled) unless it exists; remembers the
    // scripting domain either way. Nothing while audio is disabled.
    void Init();
    FMOD::DSP* GetOrCreateDSP();
    FMOD::DSP* GetDSP() const { return m_DSP; }
    // Detaches the DSP's record (a running read finishes first; later reads do nothing), stops
    // the source playing this filter as its sound and releases the DSP.
    void Cleanup();

    MonoBehaviour* GetOwner() const { return m_Owner; }
    AudioSource* GetSourceUser() const { return m_SourceUser; }
    void SetSourceUser(AudioSource* source) { m_SourceUser = source; }
    AudioListener* GetListenerUser() const { return m_ListenerUser; }
    void SetListenerUser(AudioListener* listener) { m_ListenerUser = listener; }
    bool GetSavedBypassState() const { return m_SavedBypassState; }
    void SetSavedBypassState(bool bypass) { m_SavedBypassState = bypass; }

    static FMOD_RESULT ReadCallback(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inChannels, int outChannels);
    static FMOD_RESULT ReleaseCallback(FMOD_DSP_STATE* state);

private:
    FMOD::DSP* m_DSP = nullptr;
    ScriptingDomainPtr m_Domain = nullptr;
    MonoBehaviour* m_Owner;
    bool m_SavedBypassState = false;
    AudioSource* m_SourceUser = nullptr;
    AudioListener* m_ListenerUser = nullptr;
};

// The audio manager's two managed float arrays: one for a clip's script PCM reader (4096
// floats), one shared by every script filter. The filter array is allocated once per audio
// configuration, large enough for a block of the widest channel layout and never below 2048
// floats, so it lives in the collector's large-object space and never moves; it is pinned. Each
// call shows the script exactly its sample count through the array's length word, which is put
// back to the allocation afterwards so the collector always sees the real size.
class AudioScriptBuffers
{
public:
    static constexpr int32_t kPCMReaderLength = 4096;
    static constexpr int32_t kMinFilterCapacity = 2048;

    // Allocates both arrays from the manager's kit system (again after the kit restarts).
    void Init();
    // Main thread; the arrays go with their handles.
    void Release();

    // Filter-array mutex held: the array showing n elements, or null when n exceeds its capacity
    // (or there is none).
    ScriptingArrayPtr GetFilterArray(int64_t n);
    // Filter-array mutex held: the length word back to the allocation.
    void RestoreFilterArray(ScriptingArrayPtr array);
    ScriptingArrayPtr GetPCMReaderArray() const { return reinterpret_cast<ScriptingArrayPtr>(m_PCMReaderArray.Resolve()); }
    int64_t GetFilterCapacity() const { return m_FilterCapacity; }
    Mutex& GetFilterMutex() { return m_FilterMutex; }
    Mutex& GetPCMReaderMutex() { return m_PCMReaderMutex; }

private:
    Mutex m_FilterMutex;
    Mutex m_PCMReaderMutex;
    ScriptingGCHandle m_PCMReaderArray;
    ScriptingGCHandle m_FilterArray;
    int64_t m_FilterCapacity = 0;
};
