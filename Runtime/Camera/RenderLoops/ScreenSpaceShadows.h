// Screen-space cascaded shadows: once a directional light's cascaded map is drawn, the cascade
// constants go to the device's built-in values (SetupShadowCascadeConstants) and a full-screen
// pass of the graphics settings' screen-space shadow shader turns the camera depth and the map
// into the light's shadow term per pixel, "Screenspace ShadowMap" (CollectScreenSpaceShadows),
// which the lighting passes then sample with "SHADOWS_SCREEN".
//
// Main thread.
#pragma once
#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

class Camera;
class RenderTexture;
class Shader;
class SharedLightData;
struct ShaderPassContext;

// "kestu_WorldToShadow1" to 3, "_LightSplitsNear" (distances 0-3), "_LightSplitsFar" (1-4), the
// four split spheres and their squared radii, "kestu_ShadowCascadeScales" (1, then the first
// cascade's x scale over each other's), and "SHADOWS_SINGLE_CASCADE" for fewer than 2 cascades.
void SetupShadowCascadeConstants(const Matrix4x4f worldToShadow[4], int32_t cascadeCount, const float splitDistances[5], const Vector4f splitSpheres[4],
    ShaderPassContext& passContext);

// The "ShadowmapFilter" value a screen-space shadow pass asks for: with soft filtering
// "PCF_SOFT_FORCE_INV_PROJECTION_IN_PS" when the inverse projection is needed and the shader has
// such a sub-shader, else "PCF_SOFT"; without, "HardShadow_FORCE_INV_PROJECTION_IN_PS" when the
// inverse projection is needed. The sub-shader with that value, 0 when none has it.
int32_t SelectScreenSpaceShadowSubShader(const Shader& shader, bool softFiltering, bool inverseProjection);

// The camera's screen-space shadow texture (a temporary the caller releases), or null with the
// warning "Screenspace cascaded shadow map support is disabled in graphics settings" (once) when
// the setting is off or has no shader. The shadow map goes back to the temporary pool either way.
// shadowType 1 hard, 2 soft; shadowProjection 1 the stable fit.
RenderTexture* CollectScreenSpaceShadows(Camera& camera, SharedLightData& light, RenderTexture* shadowMap, int32_t shadowType, int32_t shadowProjection,
    ShaderPassContext& passContext, uint32_t activationFlags);
// Forgets the cached material (its shader is going, or a test swaps the settings).
void ForgetScreenSpaceShadowMaterial();
