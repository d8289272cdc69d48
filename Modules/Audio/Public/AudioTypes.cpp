#include "Modules/Audio/Public/AudioTypes.h"
#include <cstring>
#include "Runtime/Utilities/PathNameUtility.h"

FMOD_SOUND_TYPE GetAudioTypeFromPath(const char* path)
{
    struct Extension
    {
        const char* text;
        FMOD_SOUND_TYPE type;
    };
    static const Extension kExtensions[] = {
        {"ogg", FMOD_SOUND_TYPE_OGGVORBIS},
        {"mp2", FMOD_SOUND_TYPE_MPEG},
        {"mp3", FMOD_SOUND_TYPE_MPEG},
        {"wav", FMOD_SOUND_TYPE_WAV},
        {"it", FMOD_SOUND_TYPE_IT},
        {"xm", FMOD_SOUND_TYPE_XM},
        {"s3m", FMOD_SOUND_TYPE_S3M},
        {"mod", FMOD_SOUND_TYPE_MOD},
    };
    if (path == nullptr)
        return FMOD_SOUND_TYPE_UNKNOWN;
    const basic_string extension = ToLower(GetPathNameExtension(basic_string_ref(path)));
    for (const Extension& known : kExtensions)
    {
        if (std::strcmp(extension.c_str(), known.text) == 0)
            return known.type;
    }
    return FMOD_SOUND_TYPE_UNKNOWN;
}

bool IsSupportedAudioType(FMOD_SOUND_TYPE type)
{
    return type != FMOD_SOUND_TYPE_UNKNOWN && type != FMOD_SOUND_TYPE_MPEG;
}
