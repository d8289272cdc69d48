// Screen-rectangle draws of the lighting passes: a quad over part of the view at a camera-space
// depth, for the pass that was just applied.
#pragma once
#include <cstdint>
#include "Runtime/Math/Rect.h"

class Camera;
class GfxDevice;

// The rectangle (viewport units) as one immediate-mode quad of the applied pass (its channel
// mask): each corner at (x, y, 0) with the corner's camera-space position at the depth as its
// normal. Mono only: no stereo module is installed here.
void DrawLightQuad(GfxDevice& device, const Camera& camera, uint32_t passChannels, const Rectf& rect, float depth);
