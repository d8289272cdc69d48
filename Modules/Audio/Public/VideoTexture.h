// Textures that play video join the audio module's video-texture list while they exist; the
// module's interface stops them at the player's quit, updates the playing ones once per rendered
// frame and tells them before scene loading destroys the loaded scenes.
//
// Main thread.
#pragma once

class BaseVideoTexture
{
public:
    virtual ~BaseVideoTexture() = default;

    virtual void Stop() = 0;
    // The per-frame step of a playing texture.
    virtual void UpdateFrame() = 0;
    virtual void BeforeSceneUnload() = 0;
    virtual void OperationA() = 0;
    virtual void OperationB() = 0;

    bool IsPlaying() const { return m_Playing; }
    void SetPlaying(bool playing) { m_Playing = playing; }
    bool IsUpdatedThisFrame() const { return m_UpdatedThisFrame; }
    void SetUpdatedThisFrame(bool updated) { m_UpdatedThisFrame = updated; }

private:
    bool m_Playing = false;
    bool m_UpdatedThisFrame = false;
};

// The list (label Video) lives from the engine's start to its clean-up; outside it textures are
// not kept. A texture is listed once.
void AddVideoTexture(BaseVideoTexture* texture);
void RemoveVideoTexture(BaseVideoTexture* texture);
