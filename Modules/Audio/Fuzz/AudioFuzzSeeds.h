// Seed files of the audio fuzz targets: an object's stored form from the project's object writer,
// after an optional selector byte.
#pragma once
#include <cstdio>
#include <string>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"

// Writes the file and destroys the object; false (with a message) when the file could not be
// written.
inline bool WriteAudioFuzzSeed(const std::string& path, Object* object, const uint8_t* selector)
{
    dynamic_array<uint8_t> bytes(MemLabelIdentifier::TempAlloc);
    WriteObjectLayout(*object, bytes);
    DestroySingleObject(object);
    FILE* file = std::fopen(path.c_str(), "wb");
    const bool written = file != nullptr && (selector == nullptr || std::fwrite(selector, 1, 1, file) == 1) &&
        std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file != nullptr)
        std::fclose(file);
    if (!written)
        std::fprintf(stderr, "could not write %s\n", path.c_str());
    return written;
}
