#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Runtime/Containers/DynamicArray.h"

namespace
{
// Few providers live at once; lookups come from script calls only.
dynamic_array<AudioSampleProvider*>& Providers()
{
    static dynamic_array<AudioSampleProvider*> providers(MemLabelIdentifier::Audio);
    return providers;
}

uint32_t s_LastId = 0;
}

AudioSampleProvider::AudioSampleProvider()
    : m_Id(++s_LastId)
{
    Providers().push_back(this);
}

AudioSampleProvider::~AudioSampleProvider()
{
    dynamic_array<AudioSampleProvider*>& providers = Providers();
    for (size_t i = 0; i < providers.size(); ++i)
    {
        if (providers[i] == this)
        {
            providers[i] = providers.back();
            providers.pop_back();
            break;
        }
    }
}

void AudioSampleProvider::SetScriptingPtr(ScriptingObjectPtr object)
{
    m_ScriptingObject.Release();
    if (object != nullptr)
        m_ScriptingObject.AcquireWeak(object);
}

AudioSampleProvider* AudioSampleProvider::Lookup(uint32_t id)
{
    if (id == 0)
        return nullptr;
    for (AudioSampleProvider* provider : Providers())
    {
        if (provider->GetId() == id)
            return provider;
    }
    return nullptr;
}
