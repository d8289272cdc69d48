// The internal calls of sprite atlases and the sprite atlas manager.
#pragma once

void RegisterSpriteAtlasBindings();
