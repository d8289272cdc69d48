// Arbitrary bytes as Ogg Vorbis in the three ways clips open it: decoded whole, kept compressed
// (each channel decodes) and streamed.
#include "Kits/FMOD/Fuzz/FuzzKit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (FMOD_MODE mode : {FMOD_CREATESAMPLE, FMOD_CREATECOMPRESSEDSAMPLE | FMOD_LOOP_NORMAL, FMOD_CREATESTREAM})
        kits::fmod::fuzz::OpenAndPlay(data, size, mode, FMOD_SOUND_TYPE_OGGVORBIS);
    return 0;
}
