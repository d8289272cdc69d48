// The 128-bit hashes by which the GI notices that its inputs changed (the ambient environment, a
// skybox, a material, a light's content), and the list of lights that take part in real-time GI.
// Hashes chain SpookyHash128 from (0, 0); floats of matrices and vectors enter quantised, so
// changes below a thousandth are not seen. They are compared within one run only, never stored.
//
// Main thread.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/Hash128.h"

class Light;
class LightManager;
class Material;
class RenderSettings;
class SharedLightData;

// The settings the hashes read besides their object: the project's active colour space, the GI
// settings' albedo boost and the graphics settings' two light flags.
struct GIHashInputs
{
    int32_t activeColorSpace = 0;
    float albedoBoost = 1.0f;
    bool lightsUseLinearIntensity = false;
    bool lightsUseColorTemperature = false;
};
// Read from the running player's settings (the defaults where a manager is missing).
GIHashInputs GetCurrentGIHashInputs();

// trunc(f x 1000 + 0.5) as a 32-bit integer, saturated to the integer range; NaN gives 0.
int32_t QuantizeForHash(float value);
// The 16 quantised elements, column-major, fed into a fresh hash.
Hash128 HashMatrixQuantized(const Matrix4x4f& matrix);
Hash128 HashVector3Quantized(const Vector3f& vector);

// The ambient environment of the render settings: the skybox's hash in skybox mode with a skybox
// material, the three linearised ambient colours in trilight mode, else the linearised sky colour
// (0 for a black sky); then the mode and the version word 0x0C02D526.
Hash128 ComputeEnvironmentHash(const RenderSettings& settings, const GIHashInputs& inputs);
// The material's hash, then the sun direction quantised: (0, 0, -1), turned by the sun's transform
// when the render settings have a sun.
Hash128 ComputeSkyboxHash(const Material* material, const RenderSettings& settings, const GIHashInputs& inputs);
// ComputeSkyboxHash of the settings' skybox material, then the ambient intensity.
Hash128 ComputeSkyboxEnvironmentHash(const RenderSettings& settings, const GIHashInputs& inputs);
// The saved properties (one hash per texture, float and colour property, sorted, so their order
// does not matter; a texture's wrap and filter modes count), the lightmap flags, the keyword text,
// the colour space and the albedo boost. (0, 0) for no material.
Hash128 ComputeMaterialHash(const Material* material, const GIHashInputs& inputs);
// Type, the transform (without translation for directional lights), range, spot angle, the light
// record's colour, the indirect multiplier, the culling mask and shadow type, and the two light
// flags. Equal lights hash equal; moving a directional light keeps its hash.
Hash128 ComputeLightContentHash(const SharedLightData& light, const GIHashInputs& inputs);

// The bake type the GI treats the light with: 2 for the area types, else the light's (4 without
// bake output), a mixed light (1) counting as real-time (4) when the render pipeline does not
// support mixed lighting.
int32_t GetLightBakeTypeForGI(const SharedLightData& light);
// Appends every listed light that takes part in real-time GI (enabled, its game object active and
// not an asset, intensity above 0, real-time bake type) in list order; their count.
int32_t CollectRealtimeGILights(const LightManager& manager, dynamic_array<Light*>& lights);
