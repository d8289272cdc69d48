// The dynamic loader's list of loaded images (the executable first, then the shared objects
// in load order, by path) and the local architecture description.
#pragma once
#include <cstdint>

uint32_t _dyld_image_count();
// The path of image i, or null past the end. The text stays valid until the list changes.
const char* _dyld_get_image_name(uint32_t index);

struct NXArchInfo
{
    const char* name;
    const char* description;
};

// The host machine's architecture ("x86_64", "aarch64"); null when it cannot be told.
const NXArchInfo* NXGetLocalArchInfo();
