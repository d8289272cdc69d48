// Arbitrary bytes as a sample bank, the way the engine opens resources (the bank type suggested):
// every count and range of the table is checked, and each sub-sound opens or fails cleanly.
#include "Kits/FMOD/Fuzz/FuzzKit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kits::fmod::fuzz::OpenAndPlay(data, size, FMOD_LOOP_OFF, FMOD_SOUND_TYPE_FSB);
    return 0;
}
