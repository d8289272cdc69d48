// Fuzz target of the audio assets: any bytes are read as an audio source's or an audio clip's
// stored settings. A source then goes through its consistency check, which must leave every
// setting in its range whatever the data (NaN included), and through the old volume model's
// rolloff conversion with factors taken from the data. A clip works out its kit mode, flags and
// sample count, which must stay defined for any stored length and frequency.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "Modules/Audio/Fuzz/AudioSettingsFuzzForm.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioSource.h"

namespace
{
void Require(bool condition)
{
    if (!condition)
        abort();
}

void CheckSource(AudioSource& source, const uint8_t* data, size_t size)
{
    source.CheckConsistency();
    Require(source.m_Volume >= 0.0f && source.m_Volume <= 1.0f);
    Require(source.m_Pitch >= -3.0f && source.m_Pitch <= 3.0f);
    Require(source.m_Priority >= 0 && source.m_Priority <= 256);
    Require(source.m_DopplerLevel >= 0.0f && source.m_DopplerLevel <= 5.0f);
    Require(source.m_MinDistance >= 0.0f && source.m_MaxDistance >= source.m_MinDistance);
    Require(source.m_PanLevelCustomCurve.GetKeyCount() > 0 && source.m_SpreadCustomCurve.GetKeyCount() > 0 &&
            source.m_ReverbZoneMixCustomCurve.GetKeyCount() > 0 && source.m_RolloffCustomCurve.GetKeyCount() > 0);
    float factors[3] = {1.0f, 0.0f, 1.0f};
    std::memcpy(factors, data, std::min(size, sizeof(factors)));
    source.ConvertLegacyRolloff(factors[0], factors[1], factors[2]);
    Require(source.m_RolloffCustomCurve.GetKeyCount() >= 1 && source.m_RolloffCustomCurve.GetKeyCount() <= 260);
}

void CheckClip(AudioClip& clip)
{
    const FMOD_MODE mode = clip.CalculateMode();
    const FMOD_MODE creation = mode & (FMOD_CREATESAMPLE | FMOD_CREATECOMPRESSEDSAMPLE | FMOD_CREATESTREAM);
    Require((creation & (creation - 1)) == 0); // one creation flag at the most
    Require((clip.CalculateFlags() & ~1u) == 0);
    volatile uint32_t samples = clip.GetSampleCount();
    (void)samples;
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeAudioSettingsFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if ((data[0] & 1) == 0)
    {
        AudioSource* source = ProduceObject<AudioSource>(MemLabelIdentifier::Audio);
        ReadAudioLayout(data + 1, size - 1, *source);
        CheckSource(*source, data + 1, size - 1);
        DestroySingleObject(source);
    }
    else
    {
        AudioClip* clip = ProduceObject<AudioClip>(MemLabelIdentifier::Audio);
        ReadAudioLayout(data + 1, size - 1, *clip);
        CheckClip(*clip);
        DestroySingleObject(clip);
    }
    return 0;
}
