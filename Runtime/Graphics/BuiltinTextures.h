// The small textures the engine makes at start-up, not loaded, for shaders and renderers to fall
// back on. So far the ones the lighting code binds: "KestuWhite" and "KestuBlack" (4 x 4),
// "KestuHalo" (64 x 64 halo falloff), "KestuAttenuation" (1024 x 1 light attenuation ramp) and
// "KestuBlackCube" (1 x 1 black cubemap).
//
// Main thread, at graphics start-up and shutdown.
#pragma once
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Cubemap;
class Texture2D;

// Creates the textures once (later calls return at once) and gives them to the device when one
// exists. The render settings' class start-up runs it after the graphics device exists.
void InitBuiltinTextures();
// Forgets the textures without destroying them (they go with the other engine objects); a later
// InitBuiltinTextures makes a new set.
void ClearBuiltinTextures();

// Null before creation.
Texture2D* GetBuiltinWhiteTexture();
Texture2D* GetBuiltinBlackTexture();
Texture2D* GetBuiltinHaloTexture();
Texture2D* GetBuiltinAttenuationTexture();
Cubemap* GetBuiltinBlackCubeTexture();
// The device texture IDs of the black textures; 0 before creation.
TextureID GetBlackTextureID();
TextureID GetBlackCubeTextureID();
