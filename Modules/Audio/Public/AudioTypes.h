// Audio types as the kit names them, derived from file names and URLs.
#pragma once
#include <kits/fmod/fmod.h>

// The type the extension of the path's last component names ("ogg", "wav", "mp2", "mp3", "it",
// "xm", "s3m", "mod", compared in ASCII lower case); FMOD_SOUND_TYPE_UNKNOWN for any other.
FMOD_SOUND_TYPE GetAudioTypeFromPath(const char* path);
// Known, and not MPEG.
bool IsSupportedAudioType(FMOD_SOUND_TYPE type);
