// The decoder handed to objects made from archived interface files (storyboards): it answers
// the archived values by key.
#pragma once
#include "Kits/Foundation/NSCollections.h"

class NSCoder : public NSObject
{
    KITS_OBJC_CLASS(NSCoder, NSObject)

public:
    NSCoder() = default;
    explicit NSCoder(kits::Ref<NSDictionary> values) : m_Values(std::move(values)) {}
    // Null for a key the archive lacks.
    NSObject* decodeObjectForKey(const char* key) const { return m_Values && key != nullptr ? m_Values->objectForKey(std::string(key)) : nullptr; }

private:
    kits::Ref<NSDictionary> m_Values;
};
