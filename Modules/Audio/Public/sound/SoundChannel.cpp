#include "Modules/Audio/Public/sound/SoundChannel.h"
#include <algorithm>
#include <cstring>
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioEffectPlugin.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
const char* const kSoundChannelFile = "Modules/Audio/Public/sound/SoundChannel";
using Buffer = SoundChannelInstance::ParameterBuffer;

void Check(FMOD_RESULT result, int32_t line, const char* callText)
{
    CheckFMODCall(result, kSoundChannelFile, line, callText);
}
}

// ---- SoundChannel

SoundChannel::SoundChannel(SoundChannelInstance* instance) : m_Shared(instance != nullptr ? instance->GetSharedData() : nullptr)
{
}

SoundChannel SoundChannel::Create(const SoundHandle& sound, bool paused)
{
    CheckSoundMainThread("static SoundChannel SoundChannel::Create(SoundHandle, bool)");
    return SoundChannel(KESTU_NEW(SoundChannelInstance, MemLabelIdentifier::Audio, sound, paused));
}

SoundChannelInstance* SoundChannel::operator->() const
{
    CheckSoundMainThread("SoundChannelInstance *SoundChannel::operator->() const");
    return GetInstance();
}

// ---- The buffer

void Buffer::Apply(FMOD::Channel* channel)
{
    if ((marks & kAny) == 0)
        return;
    marks &= ~kAny;
    auto take = [this](uint32_t mask) {
        const bool set = (marks & mask) != 0;
        marks &= ~mask;
        return set;
    };
    if (take(kMute))
        Check(channel->setMute(mute), __LINE__, "channel->setMute(mute)");
    if (take(kLoop))
        channel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF);
    if (take(kPositionPCM))
        Check(channel->setPosition(position_pcm, FMOD_TIMEUNIT_PCM), __LINE__, "channel->setPosition(position_pcm, FMOD_TIMEUNIT_PCM)");
    if (take(kGroup))
        Check(channel->setChannelGroup(group), __LINE__, "channel->setChannelGroup(group)");
    if (take(kPriority))
        Check(channel->setPriority(priority), __LINE__, "channel->setPriority(priority)");
    if (take(kReverb))
        Check(channel->setReverbProperties(&reverbproperties), __LINE__, "channel->setReverbProperties(&reverbproperties)");
    static const struct
    {
        FMOD_DELAYTYPE type;
        const char* callText;
    } kDelays[] = {
        {FMOD_DELAYTYPE_DSPCLOCK_START,
            "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, delayhi[FMOD_DELAYTYPE_DSPCLOCK_START], delaylo[FMOD_DELAYTYPE_DSPCLOCK_START])"},
        {FMOD_DELAYTYPE_DSPCLOCK_END, "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, delayhi[FMOD_DELAYTYPE_DSPCLOCK_END], delaylo[FMOD_DELAYTYPE_DSPCLOCK_END])"},
        {FMOD_DELAYTYPE_DSPCLOCK_PAUSE,
            "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, delayhi[FMOD_DELAYTYPE_DSPCLOCK_PAUSE], delaylo[FMOD_DELAYTYPE_DSPCLOCK_PAUSE])"},
    };
    for (const auto& delay : kDelays)
    {
        const bool set = (marks & (kDelayHi << delay.type)) != 0;
        marks &= ~((kDelayHi | kDelayLo) << delay.type);
        if (set)
            Check(channel->setDelay(delay.type, delayhi[delay.type], delaylo[delay.type]), __LINE__, delay.callText);
    }
    if (take(kPan))
        Check(channel->setPan(pan), __LINE__, "channel->setPan(pan)");
    if ((marks & kPosition3D) != 0)
    {
        marks &= ~(kPosition3D | kVelocity);
        Check(channel->set3DAttributes(&pos, &vel), __LINE__, "channel->set3DAttributes(&pos, &vel)");
    }
    if (take(kMinDistance | kMaxDistance))
        Check(channel->set3DMinMaxDistance(minDist, maxDist), __LINE__, "channel->set3DMinMaxDistance(minDist, maxDist)");
    if (take(kPanLevel))
        Check(channel->set3DPanLevel(panlevel), __LINE__, "channel->set3DPanLevel(panlevel)");
    if (take(kSpread))
        Check(channel->set3DSpread(spread), __LINE__, "channel->set3DSpread(spread)");
}

// ---- SoundChannelInstance

SoundChannelInstance::SoundChannelInstance(const SoundHandle& sound, bool paused)
    : m_Volume(1.0f)
    , m_OneShotVolume(1.0f)
    , m_Pitch(1.0f)
    , m_DopplerPitch(1.0f)
    , m_BaseFrequency(1.0f)
    , m_DistanceVolume(1.0f)
    , m_Paused(paused)
    , m_AmbisonicDSP(nullptr)
    , m_AmbisonicVolume(1.0f)
    , m_IsOneShot(false)
    , m_ChannelNode(this)
    , m_PendingNode(this)
    , m_ManagerNode(this)
    , m_UserData{GetSoundChannelUserDataID(), this, kSoundChannelUserDataText}
    , m_FMODChannel(nullptr)
    , m_Sound(sound)
    , m_Shared(KESTU_NEW(SoundChannel::SharedData, MemLabelIdentifier::Audio, this, MemLabelIdentifier::Audio))
{
    std::memset(&m_Buffer, 0, sizeof(m_Buffer));
    if (SoundManager* manager = GetSoundManager())
        manager->GetChannelInstances().PushBack(m_ManagerNode);
}

SoundChannelInstance::~SoundChannelInstance()
{
    CheckSoundMainThread("virtual SoundChannelInstance::~SoundChannelInstance()");
    ReleaseAmbisonicDecoder();
    m_ChannelNode.Unlink();
    m_PendingNode.Unlink();
    m_ManagerNode.Unlink();
    // A finished stream is not kept open by its clip.
    if (SoundHandle::Instance* sound = m_Sound.GetInstance())
    {
        SampleClip* clip = sound->GetClip();
        if ((sound->m_Mode & FMOD_CREATESTREAM) != 0 && sound->m_Resource.m_Size != 0 && clip != nullptr)
            clip->ReleaseSoundIfCurrent(m_Sound);
    }
    m_Shared->ClearTarget();
    m_Shared->Release();
    m_Shared = nullptr;
    m_Sound.Release();
}

template<class Send>
FMOD_RESULT SoundChannelInstance::SetOrBuffer(uint32_t marks, const char* callText, int32_t line, Send send)
{
    CheckSoundMainThread("FMOD_RESULT SoundChannelInstance::set(...)");
    if (m_FMODChannel == nullptr)
    {
        m_Buffer.Mark(marks);
        return FMOD_OK;
    }
    m_Buffer.marks &= ~marks;
    const FMOD_RESULT result = send();
    Check(result, line, callText);
    return result;
}

FMOD_RESULT SoundChannelInstance::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel)
{
    uint32_t marks = 0;
    if (pos != nullptr)
    {
        m_Buffer.pos = *pos;
        marks |= Buffer::kPosition3D;
    }
    if (vel != nullptr)
    {
        m_Buffer.vel = *vel;
        marks |= Buffer::kVelocity;
    }
    return SetOrBuffer(marks, "m_FMODChannel->set3DAttributes(pos, vel)", __LINE__, [&] { return m_FMODChannel->set3DAttributes(pos, vel); });
}

FMOD_RESULT SoundChannelInstance::set3DMinMaxDistance(float minDist, float maxDist)
{
    m_Buffer.minDist = minDist;
    m_Buffer.maxDist = maxDist;
    return SetOrBuffer(Buffer::kMinDistance | Buffer::kMaxDistance, "m_FMODChannel->set3DMinMaxDistance(minDist, maxDist)", __LINE__, [&] {
        const float sentMin = minDist > 0.0f ? minDist : 0.0f;
        const float sentMax = maxDist < sentMin ? sentMin : maxDist;
        return m_FMODChannel->set3DMinMaxDistance(sentMin, sentMax);
    });
}

FMOD_RESULT SoundChannelInstance::set3DPanLevel(float level)
{
    m_Buffer.panlevel = level;
    return SetOrBuffer(Buffer::kPanLevel, "m_FMODChannel->set3DPanLevel(panlevel)", __LINE__, [&] {
        return m_FMODChannel->set3DPanLevel(std::clamp(level, 0.0f, 1.0f));
    });
}

FMOD_RESULT SoundChannelInstance::set3DSpread(float angle)
{
    m_Buffer.spread = angle;
    return SetOrBuffer(Buffer::kSpread, "m_FMODChannel->set3DSpread(spread)", __LINE__, [&] {
        return m_FMODChannel->set3DSpread(std::clamp(angle, 0.0f, 360.0f));
    });
}

FMOD_RESULT SoundChannelInstance::setChannelGroup(FMOD::ChannelGroup* group)
{
    m_Buffer.group = group;
    return SetOrBuffer(Buffer::kGroup, "m_FMODChannel->setChannelGroup(group)", __LINE__, [&] { return m_FMODChannel->setChannelGroup(group); });
}

FMOD_RESULT SoundChannelInstance::setDelay(FMOD_DELAYTYPE delaytype, uint32_t delayhi, uint32_t delaylo)
{
    if (delaytype < FMOD_DELAYTYPE_END_MS || delaytype >= FMOD_DELAYTYPE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    m_Buffer.delayhi[delaytype] = delayhi;
    m_Buffer.delaylo[delaytype] = delaylo;
    return SetOrBuffer((Buffer::kDelayHi | Buffer::kDelayLo) << delaytype, "m_FMODChannel->setDelay(delaytype, delayhi, delaylo)", __LINE__,
        [&] { return m_FMODChannel->setDelay(delaytype, delayhi, delaylo); });
}

FMOD_RESULT SoundChannelInstance::setMute(bool mute)
{
    m_Buffer.mute = mute;
    return SetOrBuffer(Buffer::kMute, "m_FMODChannel->setMute(mute)", __LINE__, [&] { return m_FMODChannel->setMute(mute); });
}

FMOD_RESULT SoundChannelInstance::setPan(float pan)
{
    m_Buffer.pan = pan;
    return SetOrBuffer(Buffer::kPan, "m_FMODChannel->setPan(pan)", __LINE__, [&] { return m_FMODChannel->setPan(pan); });
}

FMOD_RESULT SoundChannelInstance::setPriority(int32_t priority)
{
    m_Buffer.priority = priority;
    return SetOrBuffer(Buffer::kPriority, "m_FMODChannel->setPriority(priority)", __LINE__, [&] { return m_FMODChannel->setPriority(priority); });
}

FMOD_RESULT SoundChannelInstance::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* properties)
{
    if (properties == nullptr)
        return FMOD_OK;
    m_Buffer.reverbproperties = *properties;
    return SetOrBuffer(Buffer::kReverb, "m_FMODChannel->setReverbProperties(reverbproperties)", __LINE__,
        [&] { return m_FMODChannel->setReverbProperties(properties); });
}

FMOD_RESULT SoundChannelInstance::SetPositionPCM(uint32_t position)
{
    CheckSoundMainThread("FMOD_RESULT SoundChannelInstance::SetPositionPCM(unsigned int)");
    m_Buffer.position_pcm = position;
    if (m_FMODChannel == nullptr)
    {
        m_Buffer.Mark(Buffer::kPositionPCM);
        return FMOD_OK;
    }
    const FMOD_RESULT result = m_FMODChannel->setPosition(position, FMOD_TIMEUNIT_PCM);
    if (result == FMOD_ERR_NOTREADY)
        m_Buffer.Mark(Buffer::kPositionPCM); // the kit is still seeking: Update tries again
    else
    {
        m_Buffer.marks &= ~Buffer::kPositionPCM;
        Check(result, __LINE__, "result");
    }
    return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::SetLoop(bool loop)
{
    m_Buffer.loop = loop;
    return SetOrBuffer(Buffer::kLoop, "m_FMODChannel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF)", __LINE__,
        [&] { return m_FMODChannel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF); });
}

FMOD_RESULT SoundChannelInstance::getDelay(FMOD_DELAYTYPE delaytype, uint32_t* delayhi, uint32_t* delaylo) const
{
    if (delaytype < FMOD_DELAYTYPE_END_MS || delaytype >= FMOD_DELAYTYPE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    if (delayhi != nullptr)
        *delayhi = m_Buffer.delayhi[delaytype];
    if (delaylo != nullptr)
        *delaylo = m_Buffer.delaylo[delaytype];
    return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::isPlaying(bool* playing) const
{
    CheckSoundMainThread("FMOD_RESULT SoundChannelInstance::isPlaying(bool *) const");
    if (m_FMODChannel == nullptr)
    {
        *playing = false;
        return FMOD_OK;
    }
    const FMOD_RESULT result = m_FMODChannel->isPlaying(playing);
    Check(result, __LINE__, "m_FMODChannel->isPlaying(playing)");
    return result;
}

FMOD_RESULT SoundChannelInstance::isVirtual(bool* isVirtual) const
{
    CheckSoundMainThread("FMOD_RESULT SoundChannelInstance::isVirtual(bool *) const");
    if (m_FMODChannel == nullptr)
    {
        *isVirtual = true;
        return FMOD_OK;
    }
    const FMOD_RESULT result = m_FMODChannel->isVirtual(isVirtual);
    Check(result, __LINE__, "m_FMODChannel->isVirtual(isVirtual)");
    return result;
}

FMOD_RESULT SoundChannelInstance::GetPositionPCM(uint32_t* position) const
{
    CheckSoundMainThread("FMOD_RESULT SoundChannelInstance::GetPositionPCM(unsigned int *) const");
    if (m_FMODChannel == nullptr)
    {
        *position = m_Buffer.position_pcm;
        return FMOD_OK;
    }
    unsigned int value = 0;
    const FMOD_RESULT result = m_FMODChannel->getPosition(&value, FMOD_TIMEUNIT_PCM);
    Check(result, __LINE__, "m_FMODChannel->getPosition(position_pcm, FMOD_TIMEUNIT_PCM)");
    *position = value;
    return result;
}

FMOD_RESULT SoundChannelInstance::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* properties) const
{
    *properties = m_Buffer.reverbproperties;
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    const FMOD_RESULT result = m_FMODChannel->getReverbProperties(properties);
    Check(result, __LINE__, "m_FMODChannel->getReverbProperties(reverbproperties)");
    return result;
}

void SoundChannelInstance::UpdateVolume()
{
    if (m_FMODChannel == nullptr)
        return;
    float mixVolume = m_DistanceVolume * m_Volume;
    if (m_IsOneShot)
        mixVolume *= m_OneShotVolume;
    Check(m_FMODChannel->setVolume(mixVolume), __LINE__, "m_FMODChannel->setVolume(mixVolume)");
}

void SoundChannelInstance::UpdatePitch()
{
    if (m_FMODChannel == nullptr)
        return;
    Check(m_FMODChannel->setFrequency(m_Pitch * m_DopplerPitch * m_BaseFrequency), __LINE__, "m_FMODChannel->setFrequency(m_Pitch * m_DopplerPitch * m_BaseFrequency)");
}

void SoundChannelInstance::UpdatePauseState()
{
    if (m_FMODChannel == nullptr)
        return;
    Check(m_FMODChannel->setPaused(m_Paused), __LINE__, "m_FMODChannel->setPaused(paused)");
}

void SoundChannelInstance::SetFMODChannel(FMOD::Channel* fmodchannel)
{
    CheckSoundMainThread("void SoundChannelInstance::SetFMODChannel(FMOD::Channel *)");
    m_FMODChannel = fmodchannel;
    if (fmodchannel == nullptr)
        return;
    if (m_AmbisonicDSP != nullptr)
        fmodchannel->addDSP(m_AmbisonicDSP, nullptr);
    Check(fmodchannel->setUserData(&m_UserData), __LINE__, "fmodchannel->setUserData(&m_UserData)");
    Check(fmodchannel->setCallback(&FMODChannelCallback), __LINE__, "fmodchannel->setCallback(FMODChannelCallback)");
    Check(fmodchannel->getFrequency(&m_BaseFrequency), __LINE__, "fmodchannel->getFrequency(&m_BaseFrequency)");
    ApplyBufferedParameters();
}

void SoundChannelInstance::ApplyBufferedParameters()
{
    if (m_FMODChannel == nullptr)
        return;
    m_Buffer.Apply(m_FMODChannel);
    UpdateVolume();
    UpdatePitch();
    UpdatePauseState();
}

void SoundChannelInstance::Update()
{
    if (m_FMODChannel == nullptr || (m_Buffer.marks & Buffer::kPositionPCM) == 0)
        return;
    const FMOD_RESULT result = m_FMODChannel->setPosition(m_Buffer.position_pcm, FMOD_TIMEUNIT_PCM);
    if (result == FMOD_ERR_NOTREADY)
        return;
    // A seek the kit refuses outright is reported once rather than resent every frame.
    m_Buffer.marks &= ~Buffer::kPositionPCM;
    Check(result, __LINE__, "result");
}

void SoundChannelInstance::ReleaseAmbisonicDecoder()
{
    if (m_AmbisonicDSP == nullptr)
        return;
    Check(m_AmbisonicDSP->release(), __LINE__, "m_AmbisonicDSP->release()");
    m_AmbisonicDSP = nullptr;
}

void SoundChannelInstance::Stop()
{
    CheckSoundMainThread("void SoundChannelInstance::Stop()");
    ReleaseAmbisonicDecoder();
    if (m_FMODChannel == nullptr)
    {
        KESTU_DELETE(this, MemLabelIdentifier::Audio);
        return;
    }
    // The kit reports the end inside the call and the callback destroys this instance. A stop
    // the kit refuses leaves no report: the instance then ends here.
    const FMOD_RESULT result = m_FMODChannel->stop();
    if (result == FMOD_OK)
        return;
    Check(result, __LINE__, "m_FMODChannel->stop()");
    KESTU_DELETE(this, MemLabelIdentifier::Audio);
}

FMOD::DSP* SoundChannelInstance::AttachAmbisonicDecoder(uint64_t pluginKind, void* data)
{
    CheckSoundMainThread("FMOD::DSP *SoundChannelInstance::AttachAmbisonicDecoder(int, void *)");
    if (m_AmbisonicDSP != nullptr)
        return m_AmbisonicDSP;
    AudioManager* audio = GetAudioManagerPtr();
    if (audio == nullptr || audio->GetFMODSystem() == nullptr || pluginKind != kAudioEffectIsAmbisonicDecoder)
        return nullptr;
    AudioEffectPluginRef* plugin = audio->FindAmbisonicDecoderPlugin();
    if (plugin == nullptr)
        return nullptr;
    m_AmbisonicDSP = AudioEffectPlugin::CreateDSP(*plugin, audio->GetFMODSystem(), nullptr, nullptr, data, nullptr);
    if (m_AmbisonicDSP != nullptr && m_FMODChannel != nullptr)
        m_FMODChannel->addDSP(m_AmbisonicDSP, nullptr);
    return m_AmbisonicDSP;
}

FMOD_RESULT SoundChannelInstance::FMODChannelCallback(FMOD_CHANNEL* fmodchannel, FMOD_CHANNEL_CALLBACKTYPE type, void*, void*)
{
    CheckSoundMainThread("static FMOD_RESULT SoundChannelInstance::FMODChannelCallback(FMOD_CHANNEL *, FMOD_CHANNEL_CALLBACKTYPE, void *, void *)");
    SoundUserDataGeneric* userData = nullptr;
    if (!CheckFMODCall(fmodchannel->getUserData(reinterpret_cast<void**>(&userData)), kSoundChannelFile, __LINE__, "fmodchannel->getUserData((void**)&userData)") ||
        userData == nullptr)
        return FMOD_OK;
    if (userData->typeID != GetSoundChannelUserDataID() || type != FMOD_CHANNEL_CALLBACKTYPE_END)
        return FMOD_OK;
    SoundChannelInstance* owner = static_cast<SoundChannelInstance*>(userData->owner);
    if (owner == nullptr)
        return FMOD_OK;
    Check(fmodchannel->setUserData(nullptr), __LINE__, "fmodchannel->setUserData(NULL)");
    KESTU_DELETE(owner, MemLabelIdentifier::Audio);
    return FMOD_OK;
}
