#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
struct TextureIdPage
{
    TextureIdMapEntry entries[TextureIdMap::kPageSize];
    bool used[TextureIdMap::kPageSize];
};

TextureIdPage* s_TextureIdPages[TextureIdMap::kMaxTextureID / TextureIdMap::kPageSize] = {};
uint32_t s_NextTextureID = 1;
// Made on the first free, dropped by Clear: no static destructor frees memory.
dynamic_array<uint32_t>* s_FreeTextureIDs = nullptr;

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
    if (s_FreeTextureIDs != nullptr)
        KESTU_DELETE(s_FreeTextureIDs, MemLabelIdentifier::GfxDevice);
    s_FreeTextureIDs = nullptr;
}

uint32_t CreateTextureID()
{
    if (s_FreeTextureIDs != nullptr && !s_FreeTextureIDs->empty())
    {
        const uint32_t textureID = s_FreeTextureIDs->back();
        s_FreeTextureIDs->pop_back();
        return textureID;
    }
    return s_NextTextureID++;
}

void FreeTextureID(uint32_t textureID)
{
    if (textureID == 0 || textureID >= s_NextTextureID)
        return;
    if (s_FreeTextureIDs == nullptr)
        s_FreeTextureIDs = KESTU_NEW(dynamic_array<uint32_t>, MemLabelIdentifier::GfxDevice, MemLabelIdentifier::GfxDevice);
    s_FreeTextureIDs->push_back(textureID);
}
