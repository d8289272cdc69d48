#include "Tools/ContentBuild/SpriteAtlasWriter.h"
#include <cstring>
#include <string>
#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteAtlas.h"
#include "Runtime/Utilities/SpookyV2.h"

bool WriteSpriteAtlasAsset(const DescribedAsset& asset, SpriteAtlas& atlas, ContentDescription& description)
{
    bool ok = true;
    const ContentLocation at = asset.at.Member("fields");
    atlas.GetPackedSpriteNamesToIndexForWriting().clear();
    for (const PPtr<Sprite>& reference : atlas.GetPackedSprites())
    {
        Object* object = DereferenceInstanceID(reference.GetInstanceID());
        Sprite* sprite = object != nullptr && object->Is<Sprite>() ? static_cast<Sprite*>(object) : nullptr;
        if (sprite == nullptr)
        {
            description.AddError(at, "a sprite atlas's \"m_PackedSprites\" lists sprites described before it");
            ok = false;
            continue;
        }
        const std::string name = sprite->GetName();
        SpriteRenderData& own = sprite->GetRenderData();
        SpriteRenderDataKey key = sprite->GetRenderDataKey();
        if (key == SpriteRenderDataKey())
        {
            uint64_t halves[2] = {0, 0};
            SpookyHash128(name.data(), name.size(), &halves[0], &halves[1]);
            std::memcpy(key.first.data, halves, sizeof(halves));
            sprite->SetRenderDataKey(key);
        }
        if (atlas.GetRenderData(sprite) != nullptr)
        {
            description.AddError(at, "the sprite '" + name + "' is packed into the atlas twice");
            ok = false;
            continue;
        }
        if (own.texture.GetInstanceID() == 0)
        {
            description.AddError(at, "the sprite '" + name + "' packed into an atlas names no texture");
            ok = false;
            continue;
        }
        SpriteAtlasData record;
        record.texture = own.texture;
        record.alphaTexture = own.alphaTexture;
        record.textureRect = own.textureRect;
        record.textureRectOffset = own.textureRectOffset;
        record.atlasRectOffset = own.atlasRectOffset;
        record.uvTransform = own.uvTransform;
        record.downscaleMultiplier = own.downscaleMultiplier;
        record.settingsRaw = own.settingsRaw;
        atlas.AddRenderData(key, record);
        atlas.GetPackedSpriteNamesToIndexForWriting().push_back(basic_string(name.c_str()));
        own.texture = PPtr<Texture2D>();
        own.alphaTexture = PPtr<Texture2D>();
    }
    return ok;
}
