// What the GI kit receives for each output texture of a system: a wrapper that owns the updater
// through which the kit writes texels (KestuGPUTextureUpdater). Made and destroyed through the
// kit's allocator ("KestuGPUTexture"); the kit destroys it with DestroySelf, which destroys the
// updater first. Any thread: it only hands out the updater.
#pragma once
#include <kits/enlighten/gpu.h>

class KestuGPUTexture : public Enlighten::IGpuTexture
{
public:
    // Takes the updater; null for a null updater, and null with the updater destroyed when the kit
    // allocator fails.
    static KestuGPUTexture* CreateGPUTexture(Enlighten::IGpuTextureUpdater* updater);

    void DestroySelf() override;
    Enlighten::IGpuTextureUpdater* GetTextureUpdater() override { return m_Updater; }

private:
    explicit KestuGPUTexture(Enlighten::IGpuTextureUpdater* updater) : m_Updater(updater) {}
    ~KestuGPUTexture() override {}

    Enlighten::IGpuTextureUpdater* m_Updater;
};
