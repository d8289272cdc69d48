// The render manager: the frame's camera rendering. It keeps the off-screen and on-screen
// camera lists; cameras join them with the camera class, which has no code, so it renders none
// and counts the frame's render requests.
#pragma once
#include <cstdint>

class RenderManager
{
public:
    // Renders the cameras that draw into render textures.
    void RenderOffscreenCameras();
    // Renders the on-screen cameras of one display.
    void RenderCameras(int32_t displayIndex);

    // When an enabled camera asks for motion vectors (depth-texture mode bit 4): advances the
    // motion-vector frame and keeps each camera's view-projection matrices as the previous ones.
    // Answers whether any camera asked.
    bool PrepareMotionVectors();

    // After the graphics device's master context exists: every registered camera that uses the
    // automatic aspect takes its pixel rectangle's width over height (1 for a zero height) and
    // marks its projection dirty.
    void UpdateAllCameraAspects();

    uint32_t GetOffscreenRenderCount() const { return m_OffscreenRenderCount; }
    uint32_t GetOnscreenRenderCount(int32_t displayIndex) const;
    uint32_t GetMotionVectorFrame() const { return m_MotionVectorFrame; }
    void ResetRenderCounts();

    static constexpr int32_t kMaxDisplays = 8;

private:
    uint32_t m_OffscreenRenderCount = 0;
    uint32_t m_OnscreenRenderCounts[kMaxDisplays] = {};
    uint32_t m_MotionVectorFrame = 0;
};

// The process-wide render manager (static storage).
RenderManager& GetRenderManager();
