// The pool of temporary render textures: textures asked for and given back within frames are
// kept for reuse and released after they went unused for a number of frames.
#pragma once
#include <cstdint>

class RenderBufferManager
{
public:
    // What the player's per-frame maintenance keeps: temporaries used within this many frames.
    static constexpr int32_t kFramesToKeepEachFrame = 15;

    // Pool maintenance: releases temporaries unused for more than the given number of frames.
    void Update(int32_t framesToKeep);
    // Releases every pooled temporary.
    void ReleaseAll();

    int32_t GetPooledCount() const { return m_PooledCount; }

private:
    int32_t m_PooledCount = 0;
};

// The process-wide manager (memory label Texture), made at engine start and destroyed at its
// clean-up; Get is only valid while it exists.
void CreateRenderBufferManager();
void DestroyRenderBufferManager();
bool RenderBufferManagerExists();
RenderBufferManager& GetRenderBufferManager();
