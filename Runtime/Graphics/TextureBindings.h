// The internal calls of KestuEngine.Texture (the size, texel size, wrap mode and readability
// every texture kind shares) and of KestuEngine.Texture2D (creation, format, pixel access,
// apply, read-back and the raw bytes).
#pragma once

void RegisterTextureBindings();
