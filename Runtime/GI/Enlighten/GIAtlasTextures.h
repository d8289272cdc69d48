// The textures one real-time GI atlas gives its systems: irradiance (output 0), directionality
// (output 1) and the systems' data texture, shared by every system of the atlas and released when
// none uses them any more.
//
// The kit's workers set the dirty and filled bytes when a system's output was written; the main
// thread reads and clears them, so they are atomic. The user count changes on the main thread
// (systems are added there and destroyed at the kit's release of queued objects).
#pragma once
#include <atomic>
#include <cstdint>

class Texture2D;

struct AtlasTextureSet
{
    static constexpr int32_t kTextureCount = 3;

    int32_t textures[kTextureCount] = {}; // instance IDs, 0 for none
    std::atomic<uint8_t> dirty[kTextureCount] = {};
    std::atomic<uint8_t> filled[kTextureCount] = {};
    std::atomic<int32_t> userCount{0};
    int32_t pendingCount = 0;

    // Label GI: no textures, one user.
    static AtlasTextureSet* Create();
    // Destroys the textures that still exist when nothing uses the set, then frees it; in use,
    // logs the error and destroys nothing (the set stays).
    static bool Release(AtlasTextureSet* set);

    // The texture when it still exists.
    Texture2D* GetTexture(int32_t index) const;
};
