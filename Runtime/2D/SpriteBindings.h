// The internal calls of the sprite and trail renderers.
#pragma once

void RegisterSpriteRendererBindings();
