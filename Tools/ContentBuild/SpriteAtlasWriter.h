// Sprite atlases from a description: an asset {"name", "class": "SpriteAtlas", "fields":
// {"m_Tag": "ui", "m_PackedSprites": [{"asset": "<Sprite>"}, ...]}} listing sprites described
// before it. Each packed sprite's texture part (texture, alpha texture, texture rectangle, offsets,
// texture-coordinate map, downscale and settings, as its own description gives them) moves into
// the atlas under the sprite's render-data key, and the sprite keeps no texture of its own: the
// player binds it to the atlas once a script registers the atlas for one of the sprite's
// "m_AtlasTags". A sprite without a key gets one made from its name.
#pragma once
#include "Tools/ContentBuild/ContentDescription.h"

class SpriteAtlas;

// Fills the atlas's records; false with the problem reported.
bool WriteSpriteAtlasAsset(const DescribedAsset& asset, SpriteAtlas& atlas, ContentDescription& description);
