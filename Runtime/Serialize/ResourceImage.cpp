#include "Runtime/Serialize/ResourceImage.h"
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Logging/LogAssert.h"

ResourceImage::ResourceImage(const char* path)
    : m_Content(nullptr)
    , m_Size(0)
{
    const uint64_t length = GetFileLengthAtPath(path);
    // The size is a 32-bit field: a larger file cannot be held.
    if (length > UINT32_MAX)
    {
        ErrorString("Resource image couldn't be loaded completely");
        return;
    }
    m_Size = uint32_t(length);
    m_Content = static_cast<uint8_t*>(KESTU_MALLOC_ALIGNED(MemLabelIdentifier::Resource, m_Size != 0 ? m_Size : 1, 16));
    if (!FileExistsAtPath(path) || (m_Size != 0 && !ReadFromFileAtPath(path, m_Content, 0, m_Size)))
    {
        std::memset(m_Content, 0, m_Size);
        ErrorString("Resource image couldn't be loaded completely");
    }
}

ResourceImage::~ResourceImage()
{
    KESTU_FREE(MemLabelIdentifier::Resource, m_Content);
}
