// Arbitrary bytes as a sound opened from memory: the kit answers a sound or an error, never
// crashes, reads out of bounds or loops without bound; an opened sound also plays for a block.
#include "Kits/FMOD/Fuzz/FuzzKit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kits::fmod::fuzz::OpenAndPlay(data, size, FMOD_LOOP_NORMAL, FMOD_SOUND_TYPE_UNKNOWN);
    return 0;
}
