#include "Runtime/GI/Enlighten/KestuGPUTexture.h"
#include <new>

KestuGPUTexture* KestuGPUTexture::CreateGPUTexture(Enlighten::IGpuTextureUpdater* updater)
{
    if (updater == nullptr)
        return nullptr;
    void* memory = Geo::Allocate(sizeof(KestuGPUTexture), 8, "KestuGPUTexture");
    if (memory == nullptr)
    {
        updater->DestroySelf();
        return nullptr;
    }
    return new (memory) KestuGPUTexture(updater);
}

void KestuGPUTexture::DestroySelf()
{
    if (m_Updater != nullptr)
        m_Updater->DestroySelf();
    m_Updater = nullptr;
    this->~KestuGPUTexture();
    Geo::Free(this, "KestuGPUTexture this");
}
