// Arbitrary bytes as a sound opened from memory: the kit answers a sound or an error, never
// crashes, reads out of bounds or loops without bound; an opened sound also plays for a block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include "kits/fmod/fmod.h"
#include "kits/fmod/fmod_kit_test.h"

namespace
{
FMOD::System* Kit()
{
    static FMOD::System* system = [] {
        FMOD::System* made = nullptr;
        if (FMOD::System_Create(&made) != FMOD_OK || made->setOutput(FMOD_OUTPUTTYPE_NOSOUND_NRT) != FMOD_OK || made->init(8, FMOD_INIT_NORMAL, nullptr) != FMOD_OK)
            abort();
        return made;
    }();
    return system;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 0xFFFFFFFFu)
        return 0;
    FMOD::System* system = Kit();
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    info.length = unsigned(size);
    FMOD::Sound* sound = nullptr;
    const FMOD_RESULT result = system->createSound(reinterpret_cast<const char*>(data), FMOD_OPENMEMORY | FMOD_LOOP_NORMAL, &info, &sound);
    if ((result == FMOD_OK) != (sound != nullptr))
        abort();
    if (sound == nullptr)
        return 0;
    unsigned int frames = 0;
    if (sound->getLength(&frames, FMOD_TIMEUNIT_PCM) != FMOD_OK || frames == 0)
        abort();
    FMOD::Channel* channel = nullptr;
    if (system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel) != FMOD_OK)
        abort();
    kits::fmod::MixBlocks(system, 1);
    sound->release();
    system->update(); // reports the stopped channel's end
    return 0;
}
