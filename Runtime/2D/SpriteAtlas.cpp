#include "Runtime/2D/SpriteAtlas.h"
#include <cstring>
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/SpookyV2.h"

IMPLEMENT_REGISTER_CLASS(SpriteAtlas, 687078895);
IMPLEMENT_OBJECT_SERIALIZE(SpriteAtlas)

uint32_t SpriteRenderDataKeyHash::operator()(const SpriteRenderDataKey& key) const
{
    uint8_t bytes[24];
    std::memcpy(bytes, key.first.data, 16);
    std::memcpy(bytes + 16, &key.second, 8);
    uint64_t first = 0;
    uint64_t second = 0;
    SpookyHash128(bytes, sizeof(bytes), &first, &second);
    return static_cast<uint32_t>(first) ^ static_cast<uint32_t>(first >> 32);
}

SpriteAtlas::SpriteAtlas(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_RenderDataMap(label)
    , m_PackedSprites(MemLabelIdentifier::DynamicArray)
    , m_PackedSpriteNamesToIndex(MemLabelIdentifier::DynamicArray)
{
}

SpriteAtlas::~SpriteAtlas() = default;

const SpriteAtlasData* SpriteAtlas::GetRenderData(const Sprite* sprite) const
{
    if (sprite == nullptr)
        return nullptr;
    return m_RenderDataMap.FindValue(sprite->GetRenderDataKey());
}

bool SpriteAtlas::AddRenderData(const SpriteRenderDataKey& key, const SpriteAtlasData& data)
{
    return m_RenderDataMap.Insert(key, data).second;
}
