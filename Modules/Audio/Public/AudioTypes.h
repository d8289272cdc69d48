// Audio types as the kit names them, derived from file names and URLs.
#pragma once
#include <cstdint>
#include <kits/fmod/fmod.h>

// The type the extension of the path's last component names ("ogg", "wav", "mp2", "mp3", "it",
// "xm", "s3m", "mod", compared in ASCII lower case); FMOD_SOUND_TYPE_UNKNOWN for any other.
FMOD_SOUND_TYPE GetAudioTypeFromPath(const char* path);
// Known, and not MPEG.
bool IsSupportedAudioType(FMOD_SOUND_TYPE type);

// The two 32-bit words of a 64-bit DSP-clock value, as the kit's delays take them.
inline uint32_t Kestu_HiWord(uint64_t value)
{
    return uint32_t(value >> 32);
}
inline uint32_t Kestu_LoWord(uint64_t value)
{
    return uint32_t(value);
}
