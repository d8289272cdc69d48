// Texture mip streaming: the manager that keeps streamed textures' device copies at the mip
// their on-screen size needs, within a memory budget. So far the least of it: the settings the
// quality level gives it (active, budget, renderers refreshed per frame); no texture streams yet.
#pragma once
#include <cstdint>

class TextureStreamingManager
{
public:
    TextureStreamingManager();

    // Nothing when unchanged.
    void SetActive(bool active);
    bool IsActive() const { return m_Active; }
    // The budget in bytes: megabytes x 1024 x 1024, truncated (a negative or not-a-number value
    // gives 0, a value past the 64-bit range the largest budget).
    void SetMemoryBudget(float megabytes);
    uint64_t GetMemoryBudget() const { return m_MemoryBudget; }
    // Stored only while the device streams mips and the manager is active.
    void SetRenderersPerFrame(int32_t count);
    int32_t GetRenderersPerFrame() const { return m_RenderersPerFrame; }
    // The mip the streaming records hold loaded for a texture's slot; -1 when the manager has
    // neither computed one nor a record of the slot (it keeps no records yet).
    int32_t GetLoadedMip(int32_t) const { return -1; }

private:
    bool m_Active;
    uint64_t m_MemoryBudget;
    int32_t m_RenderersPerFrame;
};

// The process-wide manager, made on first use.
TextureStreamingManager& GetTextureStreamingManager();
