// The graphics settings manager (manager slot 6): tier settings and the shaders it keeps
// prepared. Its class is not registered in this build, so the slot stays empty.
#pragma once

class Object;

class GraphicsSettings
{
public:
    // The scriptable render pipeline asset (m_CustomRenderPipeline) when it is loaded and has
    // its managed object, else null.
    Object* GetRenderPipelineAsset() const { return nullptr; }
    // Selects the tier settings that match the device's graphics tier.
    void ApplyTierSettings();
    // Prepares each shader listed in the settings for use.
    void PrepareShaders();
};

// The graphics settings, or null when they are absent.
GraphicsSettings* GetGraphicsSettingsPtr();
