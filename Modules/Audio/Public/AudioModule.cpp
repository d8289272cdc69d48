#include "Modules/Audio/Public/AudioModule.h"
#include <algorithm>
#include "Modules/Audio/Public/AudioClipFromDownload.h"
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioTypes.h"
#include "Modules/Audio/Public/VideoTexture.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Utilities/LazyStaticObject.h"
#include "Runtime/Utilities/ModuleInterface.h"

namespace
{
bool s_AudioModuleLoaded = false;
AudioModule* s_AudioModule = nullptr;

struct VideoTextureList
{
    dynamic_array<BaseVideoTexture*> textures{MemLabelIdentifier::Video};
};
LazyStaticInstance<VideoTextureList> s_VideoTextures(MemLabelIdentifier::Video, 0);

// Runs operation on every listed texture; a texture may leave the list meanwhile.
template<class Operation>
void ForEachVideoTexture(Operation operation)
{
    VideoTextureList* list = s_VideoTextures.Get();
    if (list == nullptr)
        return;
    for (size_t i = 0; i < list->textures.size(); ++i)
        operation(*list->textures[i]);
}
}

void AddVideoTexture(BaseVideoTexture* texture)
{
    VideoTextureList* list = s_VideoTextures.Get();
    if (list == nullptr || texture == nullptr || std::find(list->textures.begin(), list->textures.end(), texture) != list->textures.end())
        return;
    list->textures.push_back(texture);
}

void RemoveVideoTexture(BaseVideoTexture* texture)
{
    VideoTextureList* list = s_VideoTextures.Get();
    if (list == nullptr)
        return;
    for (size_t i = 0; i < list->textures.size(); ++i)
    {
        if (list->textures[i] != texture)
            continue;
        std::copy(list->textures.begin() + i + 1, list->textures.end(), list->textures.begin() + i);
        list->textures.pop_back();
        return;
    }
}

void AudioModule::SetPause(bool paused)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetPause(paused);
}

void AudioModule::SetPlayerPaused(bool paused)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetPlayerPaused(paused);
}

void AudioModule::FixedUpdate()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->FixedUpdate();
}

void AudioModule::Update()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->Update();
    if (SoundManager* sounds = GetSoundManager())
        sounds->Update();
}

uint64_t AudioModule::GetDSPClock()
{
    const AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetDSPClock() : 0;
}

int32_t AudioModule::GetOutputSampleRate()
{
    const AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetOutputSampleRate() : 0;
}

int32_t AudioModule::GetDSPBufferSize()
{
    const AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetDSPBufferSize() : 0;
}

void AudioModule::StopVideoTextures()
{
    ForEachVideoTexture([](BaseVideoTexture& texture) { texture.Stop(); });
}

void AudioModule::UpdateVideoTextures()
{
    ForEachVideoTexture([](BaseVideoTexture& texture) {
        texture.SetUpdatedThisFrame(false);
        if (texture.IsPlaying())
            texture.UpdateFrame();
    });
}

void AudioModule::VideoTexturesBeforeSceneUnload()
{
    ForEachVideoTexture([](BaseVideoTexture& texture) { texture.BeforeSceneUnload(); });
}

void AudioModule::VideoTexturesOperationA()
{
    ForEachVideoTexture([](BaseVideoTexture& texture) { texture.OperationA(); });
}

void AudioModule::VideoTexturesOperationB()
{
    ForEachVideoTexture([](BaseVideoTexture& texture) { texture.OperationB(); });
}

AudioClip* AudioModule::CreateAudioClipFromStream(IWWWStream* stream, const char* url, bool playWhileDownloading, bool keepCompressed, int32_t audioType)
{
    return ::CreateAudioClipFromStream(stream, url, playWhileDownloading, keepCompressed, audioType);
}

bool AudioModule::IsSupportedAudioFile(const char* path)
{
    return IsSupportedAudioType(GetAudioTypeFromPath(path));
}

FMOD::DSP* AudioModule::GetOrCreateCustomFilterDSP(AudioCustomFilter* filter)
{
    return filter != nullptr ? filter->GetOrCreateDSP() : nullptr;
}

// Needs the manager, as the other forwards do.
AudioCustomFilter* AudioModule::CreateAudioCustomFilter(MonoBehaviour* behaviour)
{
    if (GetAudioManagerPtr() == nullptr)
        return nullptr;
    return KESTU_NEW(AudioCustomFilter, MemLabelIdentifier::Audio, behaviour);
}

void AudioModule::DestroyAudioCustomFilter(AudioCustomFilter* filter)
{
    if (filter != nullptr)
        KESTU_DELETE(filter, MemLabelIdentifier::Audio);
}

FMOD::DSP* AudioModule::GetCustomFilterDSP(AudioCustomFilter* filter)
{
    return filter != nullptr ? filter->GetDSP() : nullptr;
}

int32_t AudioModule::SetDSPBypass(FMOD::DSP* dsp, bool bypass)
{
    return dsp != nullptr ? dsp->setBypass(bypass) : FMOD_ERR_INVALID_PARAM;
}

void AudioModule::AudioManagerPostLoad(int32_t mode)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->PostLoad(mode);
}

bool AudioModule::SelectOutputDevice(const FMOD_GUID* device)
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr && manager->SelectOutputDevice(device);
}

void AudioModule::SetPreferredOutputDevice(const FMOD_GUID* device)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetPreferredOutputDevice(device);
}

int32_t AudioModule::GetNumOutputDrivers()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetNumDrivers() : 0;
}

bool AudioModule::IsAudioDisabled()
{
    const AudioManager* manager = GetAudioManagerPtr();
    return manager == nullptr || manager->IsAudioDisabled();
}

void LoadAudioModule()
{
    if (s_AudioModuleLoaded)
        return;
    s_AudioModuleLoaded = true;
    s_AudioModule = new (KESTU_MALLOC_ALIGNED(MemLabelIdentifier::Audio, sizeof(AudioModule), 16)) AudioModule();
    SetIAudio(s_AudioModule);
}

void UnloadAudioModule()
{
    if (!s_AudioModuleLoaded)
        return;
    s_AudioModuleLoaded = false;
    SetIAudio(nullptr);
    s_AudioModule->~AudioModule();
    KESTU_FREE(MemLabelIdentifier::Audio, s_AudioModule);
    s_AudioModule = nullptr;
}

void AudioFixedUpdateCallback()
{
    if (WasWorldPlayingAtPlayerLoopStart())
        GetIAudio()->FixedUpdate();
}

void UpdateAudioCallback()
{
    GetIAudio()->Update();
}

void UpdateVideoTexturesCallback()
{
    if (IsRenderingFrame() && IsGfxDeviceCreated() && GetGfxDevice()->IsValidState())
        GetIAudio()->UpdateVideoTextures();
}
