// A sprite atlas: how a set of sprites was packed into shared textures. Each packed sprite's
// record is kept under the sprite's render-data key; sprites without texture data of their own
// copy it into their render data when they bind (Sprite::BindToAtlas). Atlases are filed by tag
// with the sprite atlas manager. Nothing in an atlas changes after loading.
#pragma once
#include <cstdint>
#include <type_traits>
#include <utility>
#include "Runtime/2D/Sprite.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/GUID.h"

// What an atlas stores for one packed sprite; the values mean what the sprite's render data
// fields of the same names mean.
struct SpriteAtlasData
{
    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture;
    Rectf textureRect;
    Vector2f textureRectOffset;
    Vector2f atlasRectOffset;
    Vector4f uvTransform;
    float downscaleMultiplier = 1.0f;
    uint32_t settingsRaw = 0;

    static const char* GetTypeString() { return "SpriteAtlasData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(texture, "texture");
        transfer.Transfer(alphaTexture, "alphaTexture");
        transfer.Transfer(textureRect, "textureRect");
        transfer.Transfer(textureRectOffset, "textureRectOffset");
        transfer.Transfer(atlasRectOffset, "atlasRectOffset");
        transfer.Transfer(uvTransform, "uvTransform");
        transfer.Transfer(downscaleMultiplier, "downscaleMultiplier");
        transfer.Transfer(settingsRaw, "settingsRaw");
    }
};

typedef std::pair<GUID, int64_t> SpriteRenderDataKey;

// The 24 key bytes (the GUID's words, then the second half) hashed and folded to 32 bits.
struct SpriteRenderDataKeyHash
{
    uint32_t operator()(const SpriteRenderDataKey& key) const;
};

class SpriteAtlas : public NamedObject
{
    REGISTER_CLASS(SpriteAtlas, NamedObject);
    DECLARE_OBJECT_SERIALIZE()

public:
    typedef HashMap<SpriteRenderDataKey, SpriteAtlasData, SpriteRenderDataKeyHash> RenderDataMap;
    typedef std::pair<SpriteRenderDataKey, SpriteAtlasData> StoredEntry;

    SpriteAtlas(MemLabelId label, ObjectCreationMode mode);
    ~SpriteAtlas() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The record stored under the sprite's render-data key, or null (also for no sprite).
    const SpriteAtlasData* GetRenderData(const Sprite* sprite) const;
    bool CanBindTo(const Sprite* sprite) const { return GetRenderData(sprite) != nullptr; }

    const basic_string& GetTag() const { return m_Tag; }
    bool IsVariant() const { return m_IsVariant; }
    const RenderDataMap& GetRenderDataMap() const { return m_RenderDataMap; }
    const dynamic_array<PPtr<Sprite>>& GetPackedSprites() const { return m_PackedSprites; }
    const dynamic_array<basic_string>& GetPackedSpriteNamesToIndex() const { return m_PackedSpriteNamesToIndex; }

    // Set-up for code that builds atlases (the content builder, tests). A key already present
    // keeps its first record; the result says whether this one was added.
    bool AddRenderData(const SpriteRenderDataKey& key, const SpriteAtlasData& data);
    void SetTag(const char* tag) { m_Tag.assign(tag); }
    void SetIsVariant(bool variant) { m_IsVariant = variant; }
    dynamic_array<PPtr<Sprite>>& GetPackedSpritesForWriting() { return m_PackedSprites; }
    dynamic_array<basic_string>& GetPackedSpriteNamesToIndexForWriting() { return m_PackedSpriteNamesToIndex; }

private:
    RenderDataMap m_RenderDataMap;
    dynamic_array<PPtr<Sprite>> m_PackedSprites;
    dynamic_array<basic_string> m_PackedSpriteNamesToIndex;
    basic_string m_Tag;
    bool m_IsVariant = false;
};

template<class TransferFunction>
void SpriteAtlas::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, PPtrVisitTransfer>)
    {
        transfer.Transfer(m_PackedSprites, "m_PackedSprites");
        for (auto& entry : m_RenderDataMap)
        {
            transfer.Transfer(entry.value.texture, "texture");
            transfer.Transfer(entry.value.alphaTexture, "alphaTexture");
        }
        return;
    }
    else
    {
        TRANSFER(m_PackedSprites);
        transfer.Align();
        TRANSFER(m_PackedSpriteNamesToIndex);
        transfer.Align();
        // Stored as an array of (key, record) pairs in the map's own order; the order carries no
        // meaning, and on reading the first record of a key wins.
        dynamic_array<StoredEntry> entries(MemLabelIdentifier::TempAlloc);
        if constexpr (!TransferFunction::IsReading())
        {
            entries.reserve(m_RenderDataMap.size());
            for (const auto& entry : m_RenderDataMap)
                entries.push_back(StoredEntry(entry.key, entry.value));
        }
        transfer.TransferWithTypeString(entries, "m_RenderDataMap", "map");
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
        {
            if (transfer.DidReadLastProperty())
            {
                m_RenderDataMap.Clear();
                for (const StoredEntry& entry : entries)
                    m_RenderDataMap.Insert(entry.first, entry.second);
            }
        }
        TRANSFER(m_Tag);
        transfer.Align();
        TRANSFER(m_IsVariant);
        transfer.Align();
    }
}
