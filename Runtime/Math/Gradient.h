// Colour over time: up to eight colour keys and eight alpha keys on a 0..1 time axis. Colour
// key i is the r, g, b of m_Keys[i] and alpha key i its a; the two kinds share storage only.
// Times are 16-bit, 65535 standing for 1.0. The keys in use are sorted by time.
#pragma once
#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/SimdMath.h"

constexpr int kGradientMaxNumKeys = 8;
constexpr uint16_t kGradientTimeOne = 65535;
// The stored times of the evaluation table: colour and alpha times together, plus a closing 1.0.
constexpr int kOptimizedGradientMaxNumKeys = 16;

enum GradientMode : int32_t
{
    kGradientModeBlend = 0, // colours interpolated between keys
    kGradientModeFixed = 1, // each key's value held up to its time
};

// Input keys of the setters; times in 0..1.
struct GradientColorKey
{
    ColorRGBAf color;
    float time;
};

struct GradientAlphaKey
{
    float alpha;
    float time;
};

// Four colours channel-major: the four reds, greens, blues and alphas, one lane per colour.
struct ColorRGBAf4
{
    math::float4 r, g, b, a;
};

// The table from which colours are looked up quickly: packed colours at ascending times.
struct OptimizedGradient
{
    uint32_t colors[kOptimizedGradientMaxNumKeys]; // red in the lowest byte, then green, blue, alpha
    float times[kOptimizedGradientMaxNumKeys];
    // Entry 0 is 0, entry i 1 / max(times[i] - times[i - 1], 1e-6).
    float inverseSegmentLengths[kOptimizedGradientMaxNumKeys];
    int32_t count;
};

class Gradient
{
public:
    // White and opaque: two colour keys and two alpha keys at times 0 and 1.
    Gradient();

    // The first eight keys at most: colours into r, g, b of the keys (a untouched), sorted by
    // time, then repaired to at least two keys.
    void SetColorKeys(const GradientColorKey* keys, int count);
    // The same for the alphas.
    void SetAlphaKeys(const GradientAlphaKey* keys, int count);
    void SwapColorKeys(int i, int j);
    void SwapAlphaKeys(int i, int j);

    // Fewer than two colour keys in use: two, the second taking the first's r, g, b, at times
    // 0 and 1.
    void ValidateColorKeys();
    // The same for the alpha keys.
    void ValidateAlphaKeys();

    // Modes, counts, the times in use and the colours and alphas of the keys in use.
    bool operator==(const Gradient& other) const;
    bool operator!=(const Gradient& other) const { return !(*this == other); }

    // Blend evaluation at four times (0..1, not clamped) whatever m_Mode says. Fewer than two
    // keys of a kind leave its channels at 1.
    ColorRGBAf4 Evaluate4(math::float4 times) const;
    // Fixed evaluation whatever m_Mode says: each time takes the first key at or after it.
    ColorRGBAf4 Evaluate4Fixed(math::float4 times) const;
    // Evaluation by m_Mode, each channel clamped to 0..1 and packed to a byte, red lowest.
    __m128i Evaluate4Packed(math::float4 times) const;

    // The evaluation table: every key time once, a closing 1.0, the packed colours there.
    void BuildOptimized(OptimizedGradient& out) const;

    ColorRGBAf m_Keys[kGradientMaxNumKeys];
    uint16_t m_ColorTimes[kGradientMaxNumKeys];
    uint16_t m_AlphaTimes[kGradientMaxNumKeys];
    uint8_t m_NumColorKeys;
    uint8_t m_NumAlphaKeys;
    int32_t m_Mode;
};

// Four colours packed: each channel clamped to 0..1 (NaN to 0), x 255 + 0.5, truncated; red in
// the lowest byte.
__m128i PackColorRGBAf4(const ColorRGBAf4& colors);

// A time in 0..1 as stored: the integer part of clamp(t, 0, 1) * 65535 + 0.5 (NaN gives 0).
uint16_t GradientTimeToStored(float time);
