#include "Modules/Audio/Public/AudioExtensionProperties.h"

void AudioExtensionPropertyList::Write(uint32_t extensionName, uint32_t propertyName, float value)
{
    for (AudioExtensionProperty& entry : m_Entries)
    {
        if (entry.extensionName == extensionName && entry.propertyName == propertyName)
        {
            entry.value = value;
            return;
        }
    }
    m_Entries.push_back(AudioExtensionProperty{extensionName, propertyName, value});
}

void AudioExtensionPropertyList::Clear(uint32_t extensionName)
{
    for (size_t i = m_Entries.size(); i-- > 0;)
    {
        if (m_Entries[i].extensionName != extensionName)
            continue;
        m_Entries[i] = m_Entries.back();
        m_Entries.pop_back();
    }
}
