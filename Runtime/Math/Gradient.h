// Colour over time: up to eight colour keys and eight alpha keys on a 0..1 time axis. Colour
// key i is the r, g, b of m_Keys[i] and alpha key i its a; the two kinds share storage only.
// Times are 16-bit, 65535 standing for 1.0. The keys in use are sorted by time.
#pragma once
#include <cstdint>
#include "Runtime/Math/Color.h"

constexpr int kGradientMaxNumKeys = 8;
constexpr uint16_t kGradientTimeOne = 65535;

enum GradientMode : int32_t
{
    kGradientModeBlend = 0, // colours interpolated between keys
    kGradientModeFixed = 1, // each key's value held up to its time
};

class Gradient
{
public:
    // White and opaque: two colour keys and two alpha keys at times 0 and 1.
    Gradient();

    // Fewer than two colour keys in use: two, the second taking the first's r, g, b, at times
    // 0 and 1.
    void ValidateColorKeys();
    // The same for the alpha keys.
    void ValidateAlphaKeys();

    ColorRGBAf m_Keys[kGradientMaxNumKeys];
    uint16_t m_ColorTimes[kGradientMaxNumKeys];
    uint16_t m_AlphaTimes[kGradientMaxNumKeys];
    uint8_t m_NumColorKeys;
    uint8_t m_NumAlphaKeys;
    int32_t m_Mode;
};
