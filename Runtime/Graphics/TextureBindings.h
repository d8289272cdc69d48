// The internal calls of KestuEngine.Texture: the size, texel size, wrap mode and readability
// every texture kind shares.
#pragma once

void RegisterTextureBindings();
