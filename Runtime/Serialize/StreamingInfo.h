// A reference to bulk data kept outside the serialized file (a texture's pixels, a mesh's
// vertices): the side file's path and the byte range in it. An empty path means the data is
// stored inline.
#pragma once
#include <cstdint>
#include "Runtime/Utilities/BasicString.h"

struct StreamingInfo
{
    uint32_t offset = 0;
    uint32_t size = 0;
    basic_string path;

    bool operator==(const StreamingInfo& other) const { return offset == other.offset && size == other.size && path == other.path; }
};
