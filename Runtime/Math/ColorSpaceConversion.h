// The sRGB transfer curve of one colour channel, as lighting, textures, sprites and the GI convert
// between gamma-space and linear-space values:
//   gamma to linear: x / 12.92 up to 0.04045; ((x + 0.055) / 1.055)^2.4 below 1; exactly 1 at 1;
//                    x^2.2 above 1 (negative values follow x / 12.92).
//   linear to gamma: 0 up to 0; 12.92 x up to 0.0031308; 1.055 x^0.4166667 - 0.055 below 1;
//                    exactly 1 at 1; x^0.45454547 above 1.
// A not-a-number channel stays not-a-number. The scalar forms run the four-lane ones on one lane,
// so both agree bit for bit; single precision keeps them within 5e-7 (relative) of the curves.
#pragma once
#include "Runtime/Math/Color.h"
#include "Runtime/Math/SimdMath.h"

float GammaToLinearSpace(float value);
float LinearToGammaSpace(float value);
math::float4 GammaToLinearSpace(math::float4 values);
math::float4 LinearToGammaSpace(math::float4 values);

// Red, green and blue converted; alpha unchanged.
ColorRGBAf GammaToLinearSpace(const ColorRGBAf& color);
ColorRGBAf LinearToGammaSpace(const ColorRGBAf& color);
