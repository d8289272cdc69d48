// Applying one pass of a shader with a material's values and keywords: what every render loop
// calls before it draws with a material.
#pragma once
#include <cstdint>
#include "Runtime/Shaders/ShaderRuntime.h"

class GrabPassTextures;
class Shader;
class SharedMaterialData;
struct RenderStateOverride;
struct ShaderPassContext;

// The material's keywords are added to the context's for the one application (the context's own
// set is put back however the call ends); the pass is applied with the material's state key and
// built sheet. The vertex program's channel mask, or kNoDrawChannels (0xFFFFFFFF) when the pass
// cannot be drawn with (no pass, no device, a grab or failed pass). A grab pass grabs through the
// render loop's prepared grabs when given. The chosen programs go to outPrograms when given
// (cleared when nothing was applied).
uint32_t ApplyMaterialPassWithKeywords(const SharedMaterialData& material, ShaderPassContext& context, Shader* shader, ShaderLab::Pass* pass,
    int32_t passIndex, GrabPassTextures* grabMap = nullptr, ShaderLab::SubProgramSet* outPrograms = nullptr,
    const RenderStateOverride* stateOverride = nullptr);
