// Colour services shared across the engine: the colour attribute of rich-text markup, the tint of
// a black-body light source and (Runtime/Math/ColorSpaceConversion.h) the conversions between
// gamma and linear space.
#pragma once
#include "Runtime/Math/Color.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Utilities/BasicString.h"

// A colour name ("red", "transparent" ... compared ignoring ASCII case) or "#RGB", "#RGBA",
// "#RRGGBB", "#RRGGBBAA". The output is opaque white first, so a failed parse leaves that.
bool ParseHtmlColor(const basic_string& text, ColorRGBA32& color);

// The normalised tint of a black-body source at a temperature in kelvin (1000 to 40000 K;
// outside that range the nearest end), alpha 1.
ColorRGBAf CorrelatedColorTemperatureToRGB(float kelvin);
