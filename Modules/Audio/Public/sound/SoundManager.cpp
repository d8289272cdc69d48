#include "Modules/Audio/Public/sound/SoundManager.h"
#include <cstring>
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/CRC32.h"

namespace
{
const char* const kSoundManagerFile = "Modules/Audio/Public/sound/SoundManager";

uint32_t TypeIDOf(const char* text)
{
    return CRC32End(CRC32Update(CRC32Begin(), text, std::strlen(text)));
}

int32_t InstanceIDOf(const SampleClip* clip)
{
    return clip != nullptr ? clip->GetInstanceID() : 0;
}

// The sub-sound of the container, or null when it has none of that index.
FMOD::Sound* FindSubSound(FMOD::Sound* sound, int32_t index)
{
    int numSubSounds = 0;
    CheckFMODCall(sound->getNumSubSounds(&numSubSounds), kSoundManagerFile, __LINE__, "sound->getNumSubSounds(&numSubSounds)");
    FMOD::Sound* subSound = nullptr;
    if (numSubSounds > 0 && sound->getSubSound(index, &subSound) == FMOD_OK)
        return subSound;
    return nullptr;
}
}

const char* const kSoundInstanceUserDataText = "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundHandle::Instance]";
const char* const kSoundChannelUserDataText = "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundChannelInstance]";

uint32_t GetSoundInstanceUserDataID()
{
    static const uint32_t id = TypeIDOf(kSoundInstanceUserDataText);
    return id;
}

uint32_t GetSoundChannelUserDataID()
{
    static const uint32_t id = TypeIDOf(kSoundChannelUserDataText);
    return id;
}

void CheckSoundMainThread(const char* signature)
{
    if (Thread::CurrentThreadIsMainThread())
        return;
    DebugStringToFileFormat(kLogModeFatalError, kSoundManagerFile, __LINE__, 0, "Function %s may only be called from main thread!", signature);
    RequestProcessExit(1); // in case the break hook was replaced: such a call is a programming error
}

void ReportPlayFailure(FMOD_RESULT result, const SampleClip* clip)
{
    if (result == FMOD_ERR_CHANNEL_ALLOC)
        DebugStringToFileFormat(kLogModeScriptingWarning, kSoundManagerFile, __LINE__, InstanceIDOf(clip), "Ran out of virtual channels. Sound will not be played.");
    else if (result == FMOD_ERR_NOTREADY)
        DebugStringToFileFormat(kLogModeScriptingWarning, kSoundManagerFile, __LINE__, InstanceIDOf(clip), "Streaming system overload -- deferring playback. FMOD Error: %s",
            FMODErrorText(result));
    else
        DebugStringToFileFormat(kLogModeError, kSoundManagerFile, __LINE__, InstanceIDOf(clip), "Sound could not be played. FMOD Error: %s", FMODErrorText(result));
}

// ---- SoundHandleAPI

int32_t SoundHandleAPI::GetLoadState() const
{
    return static_cast<const SoundHandle::Instance*>(this)->m_LoadState;
}

uint32_t SoundHandleAPI::GetLengthPCM() const
{
    const SoundHandle::Instance* instance = static_cast<const SoundHandle::Instance*>(this);
    unsigned int length = 0;
    if (instance->m_LoadState == SoundHandle::kLoadStateReady)
        CheckFMODCall(instance->m_Sound->getLength(&length, FMOD_TIMEUNIT_PCM), kSoundManagerFile, __LINE__, "instance->m_Sound->getLength(&length, FMOD_TIMEUNIT_PCM)");
    return length;
}

float SoundHandleAPI::GetLengthMS() const
{
    const SoundHandle::Instance* instance = static_cast<const SoundHandle::Instance*>(this);
    unsigned int length = 0;
    if (instance->m_LoadState == SoundHandle::kLoadStateReady)
        CheckFMODCall(instance->m_Sound->getLength(&length, FMOD_TIMEUNIT_MS), kSoundManagerFile, __LINE__, "instance->m_Sound->getLength(&length, FMOD_TIMEUNIT_MS)");
    return float(length);
}

float SoundHandleAPI::GetFrequency() const
{
    const SoundHandle::Instance* instance = static_cast<const SoundHandle::Instance*>(this);
    float frequency = 0.0f;
    if (instance->m_LoadState == SoundHandle::kLoadStateReady)
        CheckFMODCall(instance->m_Sound->getDefaults(&frequency, nullptr, nullptr, nullptr), kSoundManagerFile, __LINE__, "instance->m_Sound->getDefaults(&frequency, NULL, NULL, NULL)");
    return frequency;
}

// ---- SoundHandle

SoundHandle::SoundHandle(Instance* instance) : m_Shared(nullptr)
{
    Assign(instance != nullptr ? instance->m_Shared : nullptr);
}

SoundHandle::SoundHandle(const SoundHandle& other) : m_Shared(other.m_Shared)
{
    CheckSoundMainThread("SoundHandle::SoundHandle(const SoundHandle &)");
    if (m_Shared != nullptr)
        m_Shared->AddRef();
}

SoundHandle& SoundHandle::operator=(const SoundHandle& other)
{
    CheckSoundMainThread("void SoundHandle::operator=(const SoundHandle &)");
    Assign(other.m_Shared);
    return *this;
}

SoundHandle::~SoundHandle()
{
    if (m_Shared != nullptr)
    {
        CheckSoundMainThread("SoundHandle::~SoundHandle()");
        Assign(nullptr);
    }
}

void SoundHandle::Release()
{
    Assign(nullptr);
}

void SoundHandle::Assign(SharedData* shared)
{
    if (shared != nullptr)
        shared->AddRef();
    SharedData* old = m_Shared;
    m_Shared = shared;
    if (old == nullptr)
        return;
    // The instance holds a reference of its own while it lives, so the record outlives this.
    Instance* target = old->GetTarget();
    old->Release();
    if (target != nullptr)
        target->ReleaseIfNotReferenced();
}

SoundHandleAPI* SoundHandle::operator->() const
{
    CheckSoundMainThread("SoundHandleAPI *SoundHandle::operator->() const");
    return GetInstance();
}

SoundChannel SoundHandle::CreateChannel(bool paused)
{
    Instance* instance = GetInstance();
    if (instance == nullptr || instance->m_LoadState == kLoadStateFailed)
        return SoundChannel();
    return instance->CreateChannel(*this, paused);
}

// ---- SoundHandle::Instance

SoundHandle::Instance::Instance(SampleClip* clip)
    : m_Node(this)
    , m_UserData{GetSoundInstanceUserDataID(), this, kSoundInstanceUserDataText}
    , m_SubsoundIndex(-1)
    , m_FSB(nullptr)
    , m_Sound(nullptr)
    , m_LoadState(kLoadStateNone)
    , m_Mode(0)
    , m_Clip(clip != nullptr ? clip->GetWeakData() : nullptr)
    , m_Flags(0)
    , m_SiblingPrevious(this)
    , m_SiblingNext(this)
    , m_Disposed(false)
    , m_Shared(KESTU_NEW(SharedData, MemLabelIdentifier::Audio, this, MemLabelIdentifier::Audio))
{
}

SoundHandle::Instance::~Instance()
{
    StopChannelsAndLeave();
    if (m_FSB != nullptr)
        CheckFMODCall(m_FSB->release(), kSoundManagerFile, __LINE__, "m_FSB->release()");
    else if (m_Sound != nullptr)
        CheckFMODCall(m_Sound->release(), kSoundManagerFile, __LINE__, "m_Sound->release()");
    m_FSB = m_Sound = nullptr;
    m_Node.Unlink();
    m_PendingChannels.Clear();
}

SampleClip* SoundHandle::Instance::GetClip() const
{
    return m_Clip.Get();
}

void SoundHandle::Instance::StopChannelsAndLeave()
{
    // Each stop removes its channel (a stop the kit refuses ends the channel itself); the check
    // below keeps the loop bounded by the list length whatever happens.
    while (!m_ChannelList.IsEmpty())
    {
        ListNode<SoundChannelInstance>* first = m_ChannelList.First();
        first->GetData()->Stop();
        if (m_ChannelList.First() == first)
            KESTU_DELETE(first->GetData(), MemLabelIdentifier::Audio);
    }
    // Every outstanding handle reads empty from now on.
    if (m_Shared != nullptr)
    {
        m_Shared->ClearTarget();
        m_Shared->Release();
        m_Shared = nullptr;
    }
    LeaveSiblings();
}

void SoundHandle::Instance::LeaveSiblings()
{
    m_SiblingPrevious->m_SiblingNext = m_SiblingNext;
    m_SiblingNext->m_SiblingPrevious = m_SiblingPrevious;
    m_SiblingPrevious = m_SiblingNext = this;
}

void SoundHandle::Instance::UpdateLoadState()
{
    CheckSoundMainThread("void SoundHandle::Instance::UpdateLoadState()");
    FMOD_OPENSTATE openState;
    if (m_LoadState == kLoadStateBackground)
    {
        if (m_FSB == nullptr || m_FSB->getOpenState(&openState) != FMOD_OK)
            return;
        if (openState == FMOD_OPENSTATE_READY)
        {
            m_Sound = FindSubSound(m_FSB, m_SubsoundIndex);
            if (m_Sound != nullptr)
                m_LoadState = kLoadStateOpening;
            else
            {
                m_Sound = m_FSB;
                m_FSB = nullptr;
                m_LoadState = kLoadStateReady;
            }
        }
        else if (openState == FMOD_OPENSTATE_ERROR)
            m_LoadState = kLoadStateFailed;
    }
    else if (m_LoadState == kLoadStateOpening)
    {
        if (m_Sound == nullptr || m_Sound->getOpenState(&openState) != FMOD_OK)
            return;
        if (openState == FMOD_OPENSTATE_READY)
        {
            CheckFMODCall(m_Sound->setUserData(&m_UserData), kSoundManagerFile, __LINE__, "m_Sound->setUserData(&m_UserData)");
            m_LoadState = kLoadStateReady;
        }
        else if (openState == FMOD_OPENSTATE_ERROR)
            m_LoadState = kLoadStateFailed;
    }
}

SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle& handle, bool paused)
{
    CheckSoundMainThread("SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle &, bool)");
    SoundManager* manager = GetSoundManager();
    if (m_LoadState == kLoadStateFailed || manager == nullptr)
        return SoundChannel();
    SampleClip* clip = GetClip();
    if (m_Disposed)
    {
        DebugStringToFileFormat(kLogModeError, kSoundManagerFile, __LINE__, 0, "Error: Trying to play disposed sound!\n");
        return SoundChannel();
    }
    if ((m_Flags & kOnePlaybackPerInstance) != 0 && !m_ChannelList.IsEmpty())
    {
        SoundHandle sibling = manager->GetHandle(m_Resource, m_SubsoundIndex, m_Mode, m_Flags, clip, true);
        Instance* made = sibling.GetInstance();
        if (made == nullptr)
            return SoundChannel();
        // Into this ring, after this instance.
        made->LeaveSiblings();
        made->m_SiblingNext = m_SiblingNext;
        made->m_SiblingPrevious = this;
        m_SiblingNext->m_SiblingPrevious = made;
        m_SiblingNext = made;
        if (made->m_LoadState == kLoadStateFailed)
        {
            manager->DisposeSound(made);
            return SoundChannel();
        }
        handle = sibling;
        if (made->m_LoadState == kLoadStateReady)
            return made->CreateChannel(handle, paused);
        SoundChannel channel = SoundChannel::Create(handle, paused);
        made->m_PendingChannels.PushBack(channel->m_PendingNode);
        made->m_ChannelList.PushBack(channel->m_ChannelNode);
        return channel;
    }

    SoundChannel channel = SoundChannel::Create(handle, paused);
    if (m_LoadState != kLoadStateReady)
    {
        m_PendingChannels.PushBack(channel->m_PendingNode);
        m_ChannelList.PushBack(channel->m_ChannelNode);
        return channel;
    }
    FMOD::Channel* kitChannel = nullptr;
    const FMOD_RESULT result = manager->GetSystem()->playSound(FMOD_CHANNEL_FREE, m_Sound, true, &kitChannel);
    if (result == FMOD_OK && kitChannel != nullptr)
    {
        channel->SetFMODChannel(kitChannel);
        m_ChannelList.PushBack(channel->m_ChannelNode);
        return channel;
    }
    ReportPlayFailure(result == FMOD_OK ? FMOD_ERR_INTERNAL : result, clip);
    if (result == FMOD_ERR_NOTREADY)
    {
        m_PendingChannels.PushBack(channel->m_PendingNode);
        m_ChannelList.PushBack(channel->m_ChannelNode);
        return channel;
    }
    channel->Stop();
    return SoundChannel();
}

void SoundHandle::Instance::Dispose()
{
    CheckSoundMainThread("void SoundHandle::Instance::Dispose()");
    SoundHandle self(this); // every outstanding handle, this one included, reads empty after
    StopChannelsAndLeave();
    if (SoundManager* manager = GetSoundManager())
        manager->DisposeSound(this);
}

void SoundHandle::Instance::ReleaseIfNotReferenced()
{
    CheckSoundMainThread("void SoundHandle::Instance::ReleaseIfNotReferenced()");
    if (m_Shared == nullptr || m_Shared->GetRefCount() != 1)
        return;
    if (SoundManager* manager = GetSoundManager())
        manager->DisposeSound(this);
}

// ---- Opening

FMOD_RESULT CreateSoundInstance(SoundHandle::Instance** instance, const char* nameOrData, FMOD_MODE mode, SampleClip* clip, uint32_t length, uint32_t fileOffset,
    FMOD_CREATESOUNDEXINFO* exinfo)
{
    if (instance == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *instance = nullptr;
    AudioManager* audio = GetAudioManagerPtr();
    FMOD::System* system = audio != nullptr ? audio->GetFMODSystem() : nullptr;
    if (system == nullptr)
        return FMOD_ERR_UNINITIALIZED;
    FMOD_CREATESOUNDEXINFO defaults;
    if (exinfo == nullptr)
    {
        std::memset(&defaults, 0, sizeof(defaults));
        defaults.cbsize = int(sizeof(FMOD_CREATESOUNDEXINFO));
        defaults.length = length;
        defaults.fileoffset = fileOffset;
        defaults.suggestedsoundtype = (mode & FMOD_NONBLOCKING) != 0 ? FMOD_SOUND_TYPE_UNKNOWN : FMOD_SOUND_TYPE_FSB;
        exinfo = &defaults;
    }
    SoundHandle::Instance* made = KESTU_NEW(SoundHandle::Instance, MemLabelIdentifier::Audio, clip);
    made->m_LoadState = (mode & FMOD_NONBLOCKING) != 0 ? SoundHandle::kLoadStateBackground : SoundHandle::kLoadStateOpening;
    made->m_Mode = mode;
    exinfo->userdata = &made->m_UserData;
    FMOD::Sound* sound = nullptr;
    FMOD_RESULT result = system->createSound(nameOrData, mode, exinfo, &sound);
    if (result == FMOD_ERR_FORMAT)
    {
        exinfo->suggestedsoundtype = FMOD_SOUND_TYPE_UNKNOWN;
        result = system->createSound(nameOrData, mode, exinfo, &sound);
    }
    if (result != FMOD_OK)
    {
        const bool memory = (mode & (FMOD_OPENMEMORY | FMOD_OPENMEMORY_POINT)) != 0;
        DebugStringToFileFormat(kLogModeError, kSoundManagerFile, __LINE__, 0, "Error: Cannot create FMOD::Sound instance for resource %s, (%s)", memory ? "<memory>" : nameOrData,
            FMODErrorText(result));
        KESTU_DELETE(made, MemLabelIdentifier::Audio);
        return result;
    }
    made->m_FSB = sound;
    *instance = made;
    return FMOD_OK;
}

// ---- SoundManager

SoundManager::SoundManager(FMOD::System* system) : m_System(system)
{
}

SoundManager::~SoundManager()
{
    while (!m_LoadingSounds.IsEmpty())
    {
        Update();
        m_System->update();
    }
    while (!m_LoadedSounds.IsEmpty())
        DisposeSound(m_LoadedSounds.First()->GetData());
    FlushDisposedSounds();
    m_ChannelInstances.Clear();
}

SoundHandle SoundManager::GetHandle(const StreamedResource& resource, int32_t subsoundIndex, FMOD_MODE mode, uint32_t flags, SampleClip* clip, bool forceNew)
{
    CheckSoundMainThread("SoundHandle SoundManager::GetHandle(const StreamedResource &, int, FMOD_MODE, UInt32, SampleClip *, bool)");
    if (!forceNew)
    {
        for (ListNode<SoundHandle::Instance>* node = m_LoadedSounds.First(); node != m_LoadedSounds.End(); node = node->GetNext())
        {
            SoundHandle::Instance* instance = node->GetData();
            if (instance->m_Resource == resource && instance->m_SubsoundIndex == subsoundIndex && instance->m_Mode == mode &&
                (instance->m_Flags & SoundHandle::kOnePlaybackPerInstance) == 0)
                return SoundHandle(instance);
        }
    }
    SoundHandle::Instance* instance = nullptr;
    const uint32_t size = uint32_t(resource.m_Size > 0xFFFFFFFFu ? 0xFFFFFFFFu : resource.m_Size);
    const uint32_t offset = uint32_t(resource.m_Offset > 0xFFFFFFFFu ? 0xFFFFFFFFu : resource.m_Offset);
    if (CreateSoundInstance(&instance, resource.m_Source.c_str(), mode, clip, size, offset) != FMOD_OK)
        return SoundHandle();
    return IntegrateFMODSound(instance, resource, flags, subsoundIndex, SoundHandle::kLoadStateBackground);
}

FMOD_RESULT SoundManager::CreateSoundInternal(const char* nameOrData, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, SoundHandle& handle, uint32_t flags, SampleClip* clip)
{
    CheckSoundMainThread("FMOD_RESULT SoundManager::CreateSoundInternal(const char *, FMOD_MODE, FMOD_CREATESOUNDEXINFO *, SoundHandle &, UInt32, SampleClip *)");
    SoundHandle::Instance* instance = nullptr;
    const FMOD_RESULT result = CreateSoundInstance(&instance, nameOrData, mode, clip, 0, 0, exinfo);
    if (result != FMOD_OK)
    {
        handle.Release();
        return result;
    }
    instance->m_Sound = instance->m_FSB;
    instance->m_FSB = nullptr;
    handle = IntegrateFMODSound(instance, StreamedResource(), flags, -1, SoundHandle::kLoadStateReady);
    return FMOD_OK;
}

SoundHandle SoundManager::GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t flags, SampleClip* clip)
{
    CheckSoundMainThread("SoundHandle SoundManager::GetHandleFromFMODSound(SoundHandle::Instance *, UInt32, SampleClip *)");
    FMOD::Sound* sound = instance == nullptr ? nullptr : instance->m_FSB != nullptr ? instance->m_FSB : instance->m_Sound;
    if (sound == nullptr)
        return SoundHandle();
    for (ListNode<SoundHandle::Instance>* node = m_LoadedSounds.First(); node != m_LoadedSounds.End(); node = node->GetNext())
    {
        if (node->GetData()->m_Sound == sound)
            return SoundHandle(node->GetData());
    }
    instance->m_FSB = sound;
    instance->m_Sound = nullptr;
    (void)clip;
    return IntegrateFMODSound(instance, StreamedResource(), flags, -1, SoundHandle::kLoadStateBackground);
}

SoundHandle SoundManager::IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource, uint32_t flags, int32_t subsoundIndex, SoundHandle::LoadState state)
{
    CheckSoundMainThread("SoundHandle SoundManager::IntegrateFMODSound(SoundHandle::Instance *, const StreamedResource &, UInt32, int, SoundHandle::LoadState)");
    if (instance == nullptr)
        return SoundHandle();
    if (state == SoundHandle::kLoadStateBackground && (instance->m_Mode & FMOD_NONBLOCKING) == 0)
    {
        // Opened blocking: the file is open already.
        instance->m_Sound = instance->m_FSB != nullptr ? FindSubSound(instance->m_FSB, subsoundIndex) : nullptr;
        if (instance->m_Sound == nullptr)
        {
            instance->m_Sound = instance->m_FSB;
            instance->m_FSB = nullptr;
        }
        state = SoundHandle::kLoadStateReady;
    }
    instance->m_Flags = flags;
    instance->m_SubsoundIndex = subsoundIndex;
    instance->m_LoadState = state;
    instance->m_Resource = resource;
    if (instance->m_Sound != nullptr)
        CheckFMODCall(instance->m_Sound->setUserData(&instance->m_UserData), kSoundManagerFile, __LINE__, "instance->m_Sound->setUserData(&instance->m_UserData)");
    if (state == SoundHandle::kLoadStateReady)
        m_LoadedSounds.PushBack(instance->m_Node);
    else
        m_LoadingSounds.PushBack(instance->m_Node);
    FMOD::Sound* sound = instance->m_FSB != nullptr ? instance->m_FSB : instance->m_Sound;
    const SampleClip* clip = instance->GetClip();
    if (sound != nullptr && clip != nullptr && clip->GetCompressionFormat() == 7)
    {
        const uint32_t end = FloatToUInt32Saturating(clip->GetLengthSeconds() * float(clip->GetFrequency()) + 2112.0f);
        sound->setLoopPoints(2112, FMOD_TIMEUNIT_PCM, end, FMOD_TIMEUNIT_PCM);
    }
    return SoundHandle(instance);
}

bool SoundManager::StartPendingChannel(SoundHandle::Instance& instance, SoundChannelInstance& channel)
{
    FMOD::Channel* kitChannel = nullptr;
    const FMOD_RESULT result = m_System->playSound(FMOD_CHANNEL_FREE, instance.m_Sound, true, &kitChannel);
    if (result != FMOD_OK || kitChannel == nullptr)
    {
        ReportPlayFailure(result == FMOD_OK ? FMOD_ERR_INTERNAL : result, instance.GetClip());
        return false;
    }
    channel.SetFMODChannel(kitChannel);
    channel.ApplyBufferedParameters();
    channel.UpdateVolume();
    channel.UpdatePauseState();
    return true;
}

void SoundManager::Update()
{
    CheckSoundMainThread("void SoundManager::Update()");
    UpdateChannels();
    for (ListNode<SoundHandle::Instance>* node = m_LoadingSounds.First(); node != m_LoadingSounds.End();)
    {
        SoundHandle::Instance* instance = node->GetData();
        node = node->GetNext();
        instance->UpdateLoadState();
        if (instance->m_LoadState == SoundHandle::kLoadStateReady)
        {
            for (ListNode<SoundChannelInstance>* pending = instance->m_PendingChannels.First(); pending != instance->m_PendingChannels.End();)
            {
                SoundChannelInstance* channel = pending->GetData();
                pending = pending->GetNext();
                if (StartPendingChannel(*instance, *channel))
                    channel->m_PendingNode.Unlink();
            }
            m_LoadedSounds.PushBack(instance->m_Node);
        }
        else if (instance->m_LoadState == SoundHandle::kLoadStateFailed)
            DisposeSound(instance);
    }
    for (ListNode<SoundHandle::Instance>* node = m_DisposedSounds.First(); node != m_DisposedSounds.End();)
    {
        SoundHandle::Instance* instance = node->GetData();
        node = node->GetNext();
        if (instance->m_LoadState == SoundHandle::kLoadStateReady || instance->m_LoadState == SoundHandle::kLoadStateFailed)
            DestroyInstance(instance);
        else
            instance->UpdateLoadState();
    }
}

void SoundManager::DestroyInstance(SoundHandle::Instance* instance)
{
    KESTU_DELETE(instance, MemLabelIdentifier::Audio);
}

void SoundManager::UpdateChannels()
{
    CheckSoundMainThread("void SoundManager::UpdateChannels()");
    for (ListNode<SoundChannelInstance>* node = m_ChannelInstances.First(); node != m_ChannelInstances.End(); node = node->GetNext())
        node->GetData()->Update();
}

void SoundManager::FlushDisposedSounds()
{
    CheckSoundMainThread("void SoundManager::FlushDisposedSounds()");
    while (!m_DisposedSounds.IsEmpty())
    {
        Update();
        m_System->update();
        if (!m_DisposedSounds.IsEmpty())
            Thread::Sleep(0.01f);
    }
}

void SoundManager::DisposeSound(SoundHandle::Instance* instance)
{
    CheckSoundMainThread("void SoundManager::DisposeSound(SoundHandle::Instance *)");
    if (instance == nullptr || instance->m_Disposed)
        return;
    m_DisposedSounds.PushBack(instance->m_Node);
    instance->m_Disposed = true;
}

void SoundManager::UnloadClip(const SampleClip* clip)
{
    CheckSoundMainThread("void SoundManager::UnloadClip(const SampleClip *)");
    List<SoundHandle::Instance>* lists[] = {&m_LoadingSounds, &m_LoadedSounds};
    for (List<SoundHandle::Instance>* list : lists)
    {
        for (ListNode<SoundHandle::Instance>* node = list->First(); node != list->End();)
        {
            SoundHandle::Instance* instance = node->GetData();
            node = node->GetNext();
            const SampleClip* owner = instance->GetClip();
            if (owner == clip || (owner == nullptr && instance->m_Resource == clip->GetResource()))
            {
                // Dispose moves the instance to the disposed list; continue from its old neighbour.
                instance->Dispose();
                node = list->First();
            }
        }
    }
    FlushDisposedSounds();
}
