// The camera half of shadow-caster culling: what a culled camera hands shadow culling (its shadow
// distance, the shadow frustum and the culling sphere around the shadowed part of the view) and
// the shadow fade values the render loops give shadow shaders.
//
// Camera culling calls SetupShadowCullData whenever it culls lights, with the culling parameters
// it prepared (PrepareCullingParameters), the quality level's shadow projection as stableFit and
// min(far plane, quality shadow distance); the render loops read the sphere and the fade.
#pragma once
#include <cstdint>
#include "Runtime/Camera/ShadowCasterCulling.h"
#include "Runtime/Math/Vector4.h"

class Shader;
struct CameraCullingParameters;
struct SceneCullingParameters;

// How far along the view the culling sphere's centre sits, in shadow distances: 0.4 for an
// orthographic camera; else 0.4 x (1 - fieldOfView / 180) clamped to 0..0.4.
float GetShadowSphereOffsetFraction(bool orthographic, float fieldOfView);

// Fills out from the camera: its matrices, lens, clip distances, pixel viewport, frustum planes,
// position, view direction, culling mask and layer distances, and the replacement shader.
// A camera whose projection is not set by a script (projection-matrix mode not 0) gets a shadow
// frustum rebuilt with its far plane at the shadow distance; otherwise (or when the rebuilt one
// cannot be inverted) the camera's own frustum and far plane. With stableFit not 0 the culling
// sphere encloses the shadowed part of the view; else it is the origin with radius 1e15 and
// unused.
void SetupShadowCullData(const CameraCullingParameters& camera, const Shader* replacementShader, int32_t replacementTag,
    const SceneCullingParameters& scene, int32_t stableFit, ShadowCullData& out, float shadowDistance);

// sphere: the centre and 1 with a culling sphere (else 0); the shadow distance; the distance the
// fade ends at: the sphere's radius with a sphere, else the shadow distance.
void GetShadowCullingSphere(const ShadowCullData& data, Vector4f& sphere, float& shadowDistance, float& fadeDistance);

// (1 - strength, far / distance, 1 / (fade - start), -start / (fade - start)) with the fade
// starting at start = fade - 0.2 distance; a distance of 0 or less gives (1 - strength, +infinity,
// 0, 1).
void ComputeShadowFadeParameters(float cameraFarPlane, Vector4f& out, float shadowStrength, float shadowDistance, float fadeDistance);
