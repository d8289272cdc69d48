// Writes the seed corpus of the audio settings fuzz target with the project's object writer:
// the default settings and a few that exercise other start-up branches. Usage: <folder>...
#include <cstdio>
#include <string>
#include "Modules/Audio/Fuzz/AudioSettingsFuzzForm.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"

namespace
{
struct Seed
{
    const char* name;
    void (*adjust)(AudioManager&);
};

const Seed kSeeds[] = {
    {"defaults", [](AudioManager&) {}},
    {"custom_rate_and_buffer", [](AudioManager& m) {
         m.SetSampleRateSetting(44100);
         m.SetRequestedDSPBufferSize(256);
     }},
    {"quiet_mono_few_voices", [](AudioManager& m) {
         m.SetVolume(0.25f);
         m.SetSpeakerModeSetting(1);
         m.SetRealVoiceCount(4);
         m.SetVirtualVoiceCount(16);
     }},
    {"prologic_plugins", [](AudioManager& m) {
         m.SetSpeakerModeSetting(7);
         m.SetSpatializerPluginSetting("Spatial");
         m.SetAmbisonicDecoderPluginSetting("Decoder");
     }},
    {"disabled", [](AudioManager& m) { m.SetDisableAudio(true); }},
};
}

int main(int argc, char** argv)
{
    InitializeAudioSettingsFuzzing();
    for (int folder = 1; folder < argc; ++folder)
    {
        for (const Seed& seed : kSeeds)
        {
            AudioManager* manager = ProduceObject<AudioManager>(MemLabelIdentifier::Audio);
            seed.adjust(*manager);
            dynamic_array<uint8_t> bytes(MemLabelIdentifier::TempAlloc);
            WriteObjectLayout(*manager, bytes);
            DestroySingleObject(manager);
            const std::string path = std::string(argv[folder]) + "/" + seed.name;
            FILE* file = std::fopen(path.c_str(), "wb");
            if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
            {
                std::fprintf(stderr, "could not write %s\n", path.c_str());
                return 1;
            }
            std::fclose(file);
        }
    }
    return 0;
}
