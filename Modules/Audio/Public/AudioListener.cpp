#include "Modules/Audio/Public/AudioListener.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(AudioListener, 81);
IMPLEMENT_OBJECT_SERIALIZE(AudioListener)

AudioListener::~AudioListener() = default;
