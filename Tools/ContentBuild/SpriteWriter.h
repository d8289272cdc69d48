// Sprites drawn from a description: an asset {"name", "class": "Sprite", "fields": {...}} whose
// stored fields say where the sprite lies ("m_Rect" in texture pixels, "m_Pivot" as a fraction,
// "m_PixelsToUnits", "m_Border", "m_RD": {"texture": {"asset": "<Texture2D>"}, "textureRect",
// "textureRectOffset", "settingsRaw"}). The builder gives it its mesh: one quad over the texture
// rectangle (the whole "m_Rect" when "textureRect" is left empty, which then also places it at
// "m_Rect"), in world units around the pivot, indices 0 1 2 2 1 3, and the map from those
// positions to texture pixels, from which the player computes the texture coordinates. A sprite
// whose "settingsRaw" sets bit 6 (a tight mesh) is covered instead by the triangulated outline
// of its texels with alpha above 0, widened by "m_Extrude" texels (at least 1), holes kept: its
// texture part then lies on whole texels and has some visible ones, or the build fails.
#pragma once
#include "Tools/ContentBuild/ContentDescription.h"

class Sprite;

// Gives the sprite its mesh; false with the problem reported.
bool WriteSpriteAsset(const DescribedAsset& asset, Sprite& sprite, ContentDescription& description);
