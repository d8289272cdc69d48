#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/InitCleanup.h"

namespace
{
struct TextureIdPage
{
    TextureIdMapEntry entries[TextureIdMap::kPageSize];
    bool used[TextureIdMap::kPageSize];
};

TextureIdPage* s_TextureIdPages[TextureIdMap::kMaxTextureID / TextureIdMap::kPageSize] = {};

void ReleaseTextureIdMapPages(void*)
{
    TextureIdMap::Clear();
}

InitCleanupCallback s_TextureIdMapNode(nullptr, &ReleaseTextureIdMapPages, 0);

bool TextureIdInRange(uint32_t textureID, const char* operation)
{
    if (textureID < TextureIdMap::kMaxTextureID)
        return true;
    ErrorStringMsg("Resource ID out of range in %s: %u (max is %u)", operation, textureID, TextureIdMap::kMaxTextureID - 1);
    return false;
}
}

bool TextureIdMap::UpdateResource(uint32_t textureID, const TextureIdMapEntry& entry)
{
    if (!TextureIdInRange(textureID, "UpdateResource"))
        return false;
    TextureIdPage*& page = s_TextureIdPages[textureID / kPageSize];
    if (page == nullptr)
    {
        page = KESTU_NEW(TextureIdPage, MemLabelIdentifier::GfxDevice);
        for (bool& used : page->used)
            used = false;
    }
    page->entries[textureID % kPageSize] = entry;
    page->used[textureID % kPageSize] = true;
    return true;
}

TextureIdMapEntry* TextureIdMap::GetResource(uint32_t textureID)
{
    if (!TextureIdInRange(textureID, "GetResource"))
        return nullptr;
    TextureIdPage* page = s_TextureIdPages[textureID / kPageSize];
    if (page == nullptr || !page->used[textureID % kPageSize])
        return nullptr;
    return &page->entries[textureID % kPageSize];
}

void TextureIdMap::RemoveResource(uint32_t textureID)
{
    if (textureID >= kMaxTextureID)
        return;
    if (TextureIdPage* page = s_TextureIdPages[textureID / kPageSize])
    {
        page->entries[textureID % kPageSize] = TextureIdMapEntry();
        page->used[textureID % kPageSize] = false;
    }
}

void TextureIdMap::Clear()
{
    for (TextureIdPage*& page : s_TextureIdPages)
    {
        if (page != nullptr)
            KESTU_DELETE(page, MemLabelIdentifier::GfxDevice);
        page = nullptr;
    }
}

uint32_t TextureIdMap::GetPageCount()
{
    uint32_t count = 0;
    for (const TextureIdPage* page : s_TextureIdPages)
        count += page != nullptr ? 1 : 0;
    return count;
}
