// The engine's sounds on the kit. Each opened piece of audio data lives in one
// SoundHandle::Instance, shared by counted SoundHandles: identical requests share an instance,
// and the last handle to go hands it to the manager, which destroys it in a later Update (never
// inside the call that released it, and never while the kit is still opening it). The manager
// opens sounds blocking or in the background, follows their loading every frame and starts the
// channels that waited for them (channels: SoundChannel.h).
//
// The audio manager makes the manager when its kit system has started and deletes it before
// the system closes; every audio update ends with its Update.
//
// Main thread: every operation checks it and stops the program on another thread. The one
// exception is CreateSoundInstance, which a clip runs on the loading thread; its instance
// belongs to no list until the main thread integrates it.
#pragma once
#include <cstdint>
#include <kits/fmod/fmod.h>
#include "Runtime/Serialize/StreamedResource.h"
#include "Runtime/Utilities/LinkedList.h"
#include "Runtime/Utilities/WeakPtr.h"

class SampleClip;
class SoundChannel;
class SoundChannelInstance;

// The main-thread check of the sound operations: on another thread logs
// "Function %s may only be called from main thread!" with the signature and ends the program.
void CheckSoundMainThread(const char* signature);

// The record every object given to the kit as user data carries: kit callbacks compare the
// type identifier (the CRC-32 of the type text) before trusting the owner.
struct SoundUserDataGeneric
{
    uint32_t typeID;
    void* owner;
    const char* typeText;
};
extern const char* const kSoundInstanceUserDataText;
extern const char* const kSoundChannelUserDataText;
// The identifiers of the two texts, computed once.
uint32_t GetSoundInstanceUserDataID();
uint32_t GetSoundChannelUserDataID();

// Read access to a sound through its handle.
class SoundHandleAPI
{
public:
    // The load state (SoundHandle::LoadState).
    int32_t GetLoadState() const;
    // Length in samples, in milliseconds and the default frequency: 0 unless ready.
    uint32_t GetLengthPCM() const;
    float GetLengthMS() const;
    float GetFrequency() const;

protected:
    SoundHandleAPI() = default;
    ~SoundHandleAPI() = default;
};

class SoundHandle
{
public:
    class Instance;
    typedef WeakPtr<Instance>::SharedData SharedData;

    enum LoadState : int32_t
    {
        kLoadStateNone = 0,
        kLoadStateBackground = 1, // the container opens in the background
        kLoadStateOpening = 2,    // the sound to play is known and opens
        kLoadStateReady = 3,
        kLoadStateFailed = 4,
    };
    // m_Flags bit 0: one playback per instance (streams).
    static constexpr uint32_t kOnePlaybackPerInstance = 1u;

    SoundHandle() : m_Shared(nullptr) {}
    explicit SoundHandle(Instance* instance);
    SoundHandle(const SoundHandle& other);
    SoundHandle& operator=(const SoundHandle& other);
    ~SoundHandle();

    // Drops the handle; an instance nobody refers to any more is disposed.
    void Release();
    // A playback of the sound; empty when the sound failed or could not be played. For a sound
    // that plays once per instance the handle may move on to a sibling instance.
    SoundChannel CreateChannel(bool paused);
    // The sound, or null.
    SoundHandleAPI* operator->() const;
    Instance* GetInstance() const { return m_Shared != nullptr ? m_Shared->GetTarget() : nullptr; }
    bool IsValid() const { return GetInstance() != nullptr; }
    bool operator==(const SoundHandle& other) const { return GetInstance() == other.GetInstance(); }

private:
    void Assign(SharedData* shared);

    SharedData* m_Shared;
};

class SoundHandle::Instance : public SoundHandleAPI
{
public:
    // An empty instance of no list: no sounds, sub-sound -1, its own shared record.
    explicit Instance(SampleClip* clip);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // Follows the kit's open state: 1 to 2, 3 or 4; 2 to 3 or 4.
    void UpdateLoadState();
    // A channel on this sound (see SoundHandle::CreateChannel); handle is the caller's.
    SoundChannel CreateChannel(SoundHandle& handle, bool paused);
    // Ends the instance even while handles remain (they then read empty): stops its channels,
    // leaves the sibling ring and goes to the manager's disposed list.
    void Dispose();
    // Disposes the instance when only the instance itself refers to it.
    void ReleaseIfNotReferenced();
    // The clip that asked for it, while it lives.
    SampleClip* GetClip() const;

    ListNode<Instance> m_Node;
    SoundUserDataGeneric m_UserData;
    int32_t m_SubsoundIndex;
    List<SoundChannelInstance> m_ChannelList;
    FMOD::Sound* m_FSB;
    FMOD::Sound* m_Sound;
    LoadState m_LoadState;
    FMOD_MODE m_Mode;
    WeakPtr<SampleClip> m_Clip;
    uint32_t m_Flags;
    StreamedResource m_Resource;
    List<SoundChannelInstance> m_PendingChannels;
    Instance* m_SiblingPrevious;
    Instance* m_SiblingNext;
    bool m_Disposed;
    SharedData* m_Shared;

private:
    // Stops every channel, lets go of the shared record and leaves the sibling ring.
    void StopChannelsAndLeave();
    void LeaveSiblings();
};

// Opens a sound into a new instance of no list (any thread). Without exinfo a zeroed one with
// the length and file offset is used, suggesting the kit's sample bank unless the mode opens in
// the background; a sound the kit rejects as a bank is opened once more without the
// suggestion. On failure logs "Error: Cannot create FMOD::Sound instance for resource %s, (%s)",
// sets *instance to null and returns the kit's result.
FMOD_RESULT CreateSoundInstance(SoundHandle::Instance** instance, const char* nameOrData, FMOD_MODE mode, SampleClip* clip, uint32_t length, uint32_t fileOffset,
    FMOD_CREATESOUNDEXINFO* exinfo = nullptr);

class SoundManager
{
public:
    explicit SoundManager(FMOD::System* system);
    // Finishes the sounds still opening, destroys every sound and leaves the channels alone.
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    FMOD::System* GetSystem() const { return m_System; }

    // A handle for the resource's sound: a loaded instance of the same resource, sub-sound and
    // mode is shared unless it plays once per instance or forceNew is set; otherwise a new one
    // is opened. Empty on failure.
    SoundHandle GetHandle(const StreamedResource& resource, int32_t subsoundIndex, FMOD_MODE mode, uint32_t flags, SampleClip* clip, bool forceNew);
    // Opens caller-supplied data (name or memory) ready at once into handle.
    FMOD_RESULT CreateSoundInternal(const char* nameOrData, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, SoundHandle& handle, uint32_t flags, SampleClip* clip);
    // Adopts the sound an instance already holds.
    SoundHandle GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t flags, SampleClip* clip);
    // Puts an opened instance into the manager's lists; the common last step of every open.
    SoundHandle IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource, uint32_t flags, int32_t subsoundIndex, SoundHandle::LoadState state);

    // The per-frame work: channels, sounds still loading (their waiting channels start when
    // they are ready) and disposed sounds that can go.
    void Update();
    void UpdateChannels();
    // Returns when every disposed sound is destroyed (updates and waits 10 ms between tries).
    void FlushDisposedSounds();
    // The instance goes at a later Update.
    void DisposeSound(SoundHandle::Instance* instance);
    // Disposes every sound of the clip and waits until they are destroyed.
    void UnloadClip(const SampleClip* clip);

    List<SoundChannelInstance>& GetChannelInstances() { return m_ChannelInstances; }
    const List<SoundHandle::Instance>& GetLoadingSounds() const { return m_LoadingSounds; }
    const List<SoundHandle::Instance>& GetLoadedSounds() const { return m_LoadedSounds; }
    const List<SoundHandle::Instance>& GetDisposedSounds() const { return m_DisposedSounds; }

private:
    // Starts a waiting channel of a sound that just became ready; false when the kit refused.
    bool StartPendingChannel(SoundHandle::Instance& instance, SoundChannelInstance& channel);
    void DestroyInstance(SoundHandle::Instance* instance);

    FMOD::System* m_System;
    List<SoundChannelInstance> m_ChannelInstances;
    List<SoundHandle::Instance> m_LoadingSounds;
    List<SoundHandle::Instance> m_LoadedSounds;
    List<SoundHandle::Instance> m_DisposedSounds;
};

// The audio manager's sound manager; null while no kit system runs.
SoundManager* GetSoundManager();

// The kit's play result as the sound code reports it, attributed to the clip: 10 the warning
// "Ran out of virtual channels. Sound will not be played.", 54 "Streaming system overload --
// deferring playback. FMOD Error: %s", anything else "Sound could not be played. FMOD Error: %s".
void ReportPlayFailure(FMOD_RESULT result, const SampleClip* clip);
