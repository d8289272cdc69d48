// The environment the real-time GI lights its systems with: a cube of six n x n faces of linear
// RGBA floats (+X, -X, +Y, -Y, +Z, -Z, rows as the face image has them), captured from the
// scene's ambient settings: the sky rendered into each face, three gradient colours, or one flat
// colour. Main thread, with the main-thread graphics device.
#pragma once
#include <cstdint>
#include "Runtime/Math/Color.h"

class ImageReference;

// False when the sky could not be rendered (device unusable, no temporary target, the sun's
// transform not set up); the cube is then unspecified.
bool ProcessSkybox(int32_t n, float* cube);
// One face from a TextureFormat 5 (bytes A, R, G, B) or 6 (floats A, R, G, B) image, each channel
// scaled by the intensity and linearised; other formats leave the face as it is.
void ConvertEnvironmentFace(float* cube, const ImageReference& face, int32_t faceIndex, float intensity, bool valuesAreGamma);
// All 6 x n x n texels the linearised colour, alpha kept; nothing for n <= 0.
void FillEnvironmentWithColor(const ColorRGBAf& color, int32_t n, float* cube);
