// Native sample providers (the sources of samples that video and playable outputs hand to
// scripts), each under a non-zero id, with a weak handle on the managed object that speaks for
// it. Ids are never reused; 0 is no provider. Main thread.
#pragma once
#include <cstdint>
#include "Runtime/Scripting/ScriptingGCHandle.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class AudioSampleProvider
{
public:
    AudioSampleProvider();
    ~AudioSampleProvider();
    AudioSampleProvider(const AudioSampleProvider&) = delete;
    AudioSampleProvider& operator=(const AudioSampleProvider&) = delete;

    uint32_t GetId() const { return m_Id; }
    // Releases the previous handle, then holds object weakly (nothing for null).
    void SetScriptingPtr(ScriptingObjectPtr object);
    ScriptingObjectPtr GetScriptingPtr() const { return m_ScriptingObject.Resolve(); }

    // Null for 0 and for ids no live provider has.
    static AudioSampleProvider* Lookup(uint32_t id);

private:
    uint32_t m_Id;
    ScriptingGCHandle m_ScriptingObject;
};
