// The audio mixer asset as scripts drive it: exposed parameters set, read and cleared by name.
// Every operation first needs the mixer's runtime, which is built from its compiled constant;
// this engine reads no mixer constant yet, so a mixer never initializes and its operations
// report "Mixer is not initialized" (quietly false while audio is disabled).
#pragma once
#include "Runtime/BaseClasses/NamedObject.h"

class AudioMixer : public NamedObject
{
    REGISTER_CLASS(AudioMixer, NamedObject);
    DECLARE_OBJECT_SERIALIZE()

public:
    AudioMixer(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    ~AudioMixer() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
    }

    // False when audio is disabled (without a message) or the runtime cannot be built.
    bool EnsureInitialized() const;
    // True when the exposed parameter exists and its override was set, cleared or read.
    bool SetFloat(const char* name, float value);
    bool ClearFloat(const char* name);
    // The value is written only on true.
    bool GetFloat(const char* name, float* value) const;

private:
    // The error of a failed initialization, unless audio is disabled.
    void ReportUninitialized() const;
};
