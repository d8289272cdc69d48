// Writes the seed corpus of the mixer fuzz target with the project's object writer: the game's
// mixer (Master, Music, SFX with exposed volumes and two snapshots), the same with a send into a
// receive, a duck and a kit lowpass, and an empty mixer.
// Usage: <folder>...
#include <string>
#include "Modules/Audio/Fuzz/AudioFuzzSeeds.h"
#include "Modules/Audio/Fuzz/AudioSettingsFuzzForm.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Tests/AudioMixerConstantBuilder.h"

namespace
{
bool WriteSeed(const std::string& path, const mixertest::MixerLayout* layout)
{
    AudioMixer* mixer = ProduceObject<AudioMixer>(MemLabelIdentifier::Audio);
    mixer->SetName("Seed");
    if (layout != nullptr)
        mixer->SetConstant(mixertest::BuildConstant(*layout, mixer->GetConstantAllocator()));
    return WriteAudioFuzzSeed(path, mixer, nullptr);
}
}

int main(int argc, char** argv)
{
    InitializeAudioSettingsFuzzing();
    const mixertest::MixerLayout game = mixertest::GameMixerLayout();
    mixertest::MixerLayout units = game;
    units.effects = {{audiomixer::kEffectSend, 1, 1, 6}, {audiomixer::kEffectReceive, 2}, {audiomixer::kEffectDuckVolume, 0, mixertest::kNoIndex, 6, false, {7, 8}},
        {audiomixer::kEffectEmbeddedFader, 0}, {2, 2, mixertest::kNoIndex, 6, false, {9}}};
    for (mixertest::MixerLayout::Snapshot& snapshot : units.snapshots)
        snapshot.values.insert(snapshot.values.end(), {-6.0f, -20.0f, 4.0f, 500.0f});
    for (int folder = 1; folder < argc; ++folder)
    {
        const std::string at = argv[folder];
        if (!WriteSeed(at + "/game_mixer", &game) || !WriteSeed(at + "/units_mixer", &units) || !WriteSeed(at + "/empty_mixer", nullptr))
            return 1;
    }
    return 0;
}
