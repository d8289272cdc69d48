// The sample data of an audio or video asset, kept outside the serialized file and read through
// the asynchronous read manager: the side file's path, the byte offset and the byte count.
// Holds no object references.
#pragma once
#include <cstdint>
#include "Runtime/Utilities/BasicString.h"

struct StreamedResource
{
    basic_string m_Source;
    uint64_t m_Offset = 0;
    uint64_t m_Size = 0;

    bool operator==(const StreamedResource& other) const
    {
        return m_Source == other.m_Source && m_Offset == other.m_Offset && m_Size == other.m_Size;
    }
    bool operator!=(const StreamedResource& other) const { return !(*this == other); }
};
