// A companion file of a serialized file ("resG", "res") read whole into memory.
#pragma once
#include <cstdint>

class ResourceImage
{
public:
    // Reads the whole file; a failed read reports "Resource image couldn't be loaded completely"
    // and leaves zeros where nothing was read.
    explicit ResourceImage(const char* path);
    ~ResourceImage();
    ResourceImage(const ResourceImage&) = delete;
    ResourceImage& operator=(const ResourceImage&) = delete;

    const uint8_t* GetContent() const { return m_Content; }
    uint32_t GetSize() const { return m_Size; }

private:
    uint8_t* m_Content;
    uint32_t m_Size;
};
