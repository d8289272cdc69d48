#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/InitCleanup.h"

namespace
{
struct TextureIdPage
{
    TextureIdRecord* records[TextureIdMap::kPageSize];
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

bool TextureIdMap::UpdateResource(uint32_t textureID, TextureIdRecord* record)
{
    if (!TextureIdInRange(textureID, "UpdateResource"))
    {
        if (record != nullptr)
            KESTU_DELETE(record, MemLabelIdentifier::GfxDevice);
        return false;
    }
    TextureIdPage*& page = s_TextureIdPages[textureID / kPageSize];
    if (page == nullptr)
    {
        page = KESTU_NEW(TextureIdPage, MemLabelIdentifier::GfxDevice);
        for (TextureIdRecord*& entry : page->records)
            entry = nullptr;
    }
    TextureIdRecord*& entry = page->records[textureID % kPageSize];
    if (entry != nullptr && entry != record)
        KESTU_DELETE(entry, MemLabelIdentifier::GfxDevice);
    entry = record;
    return true;
}

TextureIdRecord* TextureIdMap::GetResource(uint32_t textureID)
{
    if (!TextureIdInRange(textureID, "GetResource"))
        return nullptr;
    TextureIdPage* page = s_TextureIdPages[textureID / kPageSize];
    return page != nullptr ? page->records[textureID % kPageSize] : nullptr;
}

void TextureIdMap::RemoveResource(uint32_t textureID)
{
    if (textureID >= kMaxTextureID)
        return;
    if (TextureIdPage* page = s_TextureIdPages[textureID / kPageSize])
    {
        TextureIdRecord*& entry = page->records[textureID % kPageSize];
        if (entry != nullptr)
            KESTU_DELETE(entry, MemLabelIdentifier::GfxDevice);
        entry = nullptr;
    }
}

void TextureIdMap::Clear()
{
    for (TextureIdPage*& page : s_TextureIdPages)
    {
        if (page == nullptr)
            continue;
        for (TextureIdRecord*& entry : page->records)
        {
            if (entry != nullptr)
                KESTU_DELETE(entry, MemLabelIdentifier::GfxDevice);
            entry = nullptr;
        }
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
