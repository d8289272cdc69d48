// The camera side of a reflection probe's run-time update: its faces rendered with the probe
// camera, the mip levels of the rendered cube filtered, and the copy of the result into the
// probe's texture.
//
// Main thread.
#pragma once
#include <cstdint>
#include "Runtime/Math/Color.h"

class AABB;
class ReflectionProbe;
struct IndexList;
struct SceneNode;
class RenderTexture;
struct ProbeTextureSet;

// The probe's background as the probe camera clears with it: 8 bits a channel, opaque.
ColorRGBAf QuantizeProbeBackground(const ColorRGBAf& colour);
// Cube probes: the faces of the mask into the set's first texture, from the probe's position
// (colour discarded first when the mask is all six, depth always). Flat probes: one orthographic
// view along the probe's axis. No probe: the sky alone, seen from the origin (every object culled).
void RenderProbeFaces(ProbeTextureSet& set, ReflectionProbe* probe, uint32_t faceMask, bool useOcclusionCulling);
// Filters the mip levels of the set's first texture from the first mip (count -1: all the
// rest) into glossy reflections, ping-ponging with the set's second texture (ConvolveCubemap;
// mode: its flags): ConvolveCubemap's result, 0 without drawing when the texture has no mips.
int32_t ConvolveProbeTexture(ProbeTextureSet& set, int32_t mode, uint32_t faceMask, int32_t firstMip, int32_t mipCount, bool last);
// Cube renders of probes running now (main thread): raised for the length of each.
int32_t GetReflectionProbeRendersInProgress();
// A culling callback that keeps nothing: only the background is drawn.
void CullNothingCallback(const SceneNode* nodes, const AABB* bounds, IndexList& indices, void* userData);
// The blend of the two cubes into the destination (BlendCubemaps; a missing second source is
// the first); the factor is clamped to 0..1, factor 1 is a copy of the first.
void BlendCubemap(RenderTexture* source, RenderTexture* source2, RenderTexture* destination, float factor);
