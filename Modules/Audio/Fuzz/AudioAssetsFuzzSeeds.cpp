// Writes the seed corpus of the audio assets fuzz target with the project's object writer: a
// default audio source and audio clip, and a streamed clip and a source far out of its ranges.
// Usage: <folder>...
#include <string>
#include "Modules/Audio/Fuzz/AudioFuzzSeeds.h"
#include "Modules/Audio/Fuzz/AudioSettingsFuzzForm.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioSource.h"

namespace
{
template<class T>
bool WriteSeed(const std::string& path, uint8_t kind, void (*adjust)(T&))
{
    T* object = ProduceObject<T>(MemLabelIdentifier::Audio);
    adjust(*object);
    return WriteAudioFuzzSeed(path, object, &kind);
}
}

int main(int argc, char** argv)
{
    InitializeAudioSettingsFuzzing();
    for (int folder = 1; folder < argc; ++folder)
    {
        const std::string at = argv[folder];
        const bool written = WriteSeed<AudioSource>(at + "/source_defaults", 0, [](AudioSource&) {}) &&
            WriteSeed<AudioSource>(at + "/source_out_of_range", 0, [](AudioSource& s) {
                s.m_Volume = 1.5f;
                s.m_Pitch = -5.0f;
                s.m_Priority = 300;
                s.m_MinDistance = -2.0f;
                s.m_MaxDistance = -1.0f;
            }) &&
            WriteSeed<AudioClip>(at + "/clip_defaults", 1, [](AudioClip&) {}) &&
            WriteSeed<AudioClip>(at + "/clip_streamed_tracker", 1, [](AudioClip& c) {
                c.SetFormat(44100, 6, 1.5f);
                c.SetLoading(SampleClip::kCompressedInMemory, true, true);
                c.SetCompressionFormat(1);
                c.SetTrackerFormat(true);
            });
        if (!written)
            return 1;
    }
    return 0;
}
