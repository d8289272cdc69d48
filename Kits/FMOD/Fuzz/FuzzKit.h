// What the audio kit's fuzz targets share: one non-real-time system, and the round every input
// gets. Broken contracts abort, so the fuzzer reports them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include "kits/fmod/fmod.h"
#include "kits/fmod/fmod_kit_test.h"

// libvorbisfile 1.3.7 loses a few bytes of its serial-number list on some damaged headers
// (inside its own header fetch, after the kit's open has failed cleanly); the kit cannot free
// them, so leak reports from that library alone are not the kit's.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libvorbisfile.so\n";
}

namespace kits::fmod::fuzz
{
inline FMOD::System* FuzzSystem()
{
    static FMOD::System* system = [] {
        FMOD::System* made = nullptr;
        if (FMOD::System_Create(&made) != FMOD_OK || made->setOutput(FMOD_OUTPUTTYPE_NOSOUND_NRT) != FMOD_OK || made->init(8, FMOD_INIT_NORMAL, nullptr) != FMOD_OK)
            abort();
        return made;
    }();
    return system;
}

// A broken contract: says which, for the crash report.
[[noreturn]] inline void Broken(const char* what, FMOD_RESULT result)
{
    fprintf(stderr, "audio kit fuzz: %s (result %d)\n", what, int(result));
    abort();
}

// Plays the sound for a block, moved into its middle when it is long enough.
inline void PlayBlock(FMOD::System* system, FMOD::Sound* sound)
{
    unsigned int frames = 0;
    const FMOD_RESULT length = sound->getLength(&frames, FMOD_TIMEUNIT_PCM);
    if (length != FMOD_OK || frames == 0)
        Broken("an opened sound has no length", length);
    FMOD::Channel* channel = nullptr;
    const FMOD_RESULT played = system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel);
    if (played != FMOD_OK)
        Broken("an opened sound does not play", played);
    if (frames != 0xFFFFFFFFu && frames > 2)
        channel->setPosition(frames / 2, FMOD_TIMEUNIT_PCM); // a seek may fail, never break
    MixBlocks(system, 1);
}

// The bytes as a sound opened from memory: an error, or a sound that reports a length and plays
// (each sub-sound of a bank, up to eight). It is released, and the update reports the ends.
inline void OpenAndPlay(const uint8_t* data, size_t size, FMOD_MODE mode, FMOD_SOUND_TYPE suggested)
{
    if (size == 0 || size > 0xFFFFFFFFu)
        return;
    FMOD::System* system = FuzzSystem();
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    info.length = unsigned(size);
    info.suggestedsoundtype = suggested;
    FMOD::Sound* sound = nullptr;
    const FMOD_RESULT result = system->createSound(reinterpret_cast<const char*>(data), mode | FMOD_OPENMEMORY, &info, &sound);
    if ((result == FMOD_OK) != (sound != nullptr))
        Broken("createSound's answer and sound disagree", result);
    if (sound == nullptr)
        return;
    int subSounds = 0;
    const FMOD_RESULT counted = sound->getNumSubSounds(&subSounds);
    if (counted != FMOD_OK || subSounds < 0)
        Broken("an opened sound has no sub-sound count", counted);
    if (subSounds == 0)
        PlayBlock(system, sound);
    for (int i = 0; i < subSounds && i < 8; ++i)
    {
        FMOD::Sound* sub = nullptr;
        if (sound->getSubSound(i, &sub) == FMOD_OK)
            PlayBlock(system, sub);
    }
    sound->release();
    system->update();
}
}
