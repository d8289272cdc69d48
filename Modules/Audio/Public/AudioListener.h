// The audio listener component: the ears of the scene. It carries the extension properties of
// the listener's spatializer extension; the listener pause is the audio manager's.
#pragma once
#include "Modules/Audio/Public/AudioExtensionProperties.h"
#include "Modules/Audio/Public/AudioSource.h"

class AudioListener : public AudioBehaviour
{
    REGISTER_CLASS(AudioListener, AudioBehaviour);
    DECLARE_OBJECT_SERIALIZE()

public:
    AudioListener(MemLabelId label, ObjectCreationMode mode) : AudioBehaviour(label, mode) {}
    ~AudioListener() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        AudioBehaviour::Transfer(transfer);
    }

    // The listener's place in the audio manager belongs to its 3D attributes, not built yet.
    void AddToManager() override {}
    void RemoveFromManager() override {}

    AudioExtensionPropertyList& GetExtensionProperties() { return m_ExtensionProperties; }

private:
    AudioExtensionPropertyList m_ExtensionProperties;
};
