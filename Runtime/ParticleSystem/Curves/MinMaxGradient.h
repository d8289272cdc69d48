// The value type of every animatable colour of a particle module: one colour, a gradient over
// normalised time, a random colour between two colours or between two gradients, or a random
// colour taken from one gradient (minMaxState). The gradients are made on first use under the
// owner's label.
//
// Serialized as "MinMaxGradient" version 2; version 1 stored the two colours packed in 32 bits.
//
// Written by the main thread (after the system's update job completed); the update job and the
// render jobs only evaluate.
#pragma once
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Serialize/SerializeTraits.h"

enum MinMaxGradientState : uint16_t
{
    kMinMaxGradientColor = 0,        // maxColor
    kMinMaxGradientGradient = 1,     // maxGradient
    kMinMaxGradientTwoColors = 2,    // between minColor and maxColor
    kMinMaxGradientTwoGradients = 3, // between minGradient and maxGradient
    kMinMaxGradientRandomColor = 4,  // maxGradient at the random value
};

class MinMaxGradient
{
public:
    // Mode 0, both colours white, no gradients.
    explicit MinMaxGradient(MemLabelId label = MemLabelIdentifier::Particles);
    // Deep copies; the copy allocates under the source's label.
    MinMaxGradient(const MinMaxGradient& other);
    // Deep copy into this value's own label.
    MinMaxGradient& operator=(const MinMaxGradient& other);
    ~MinMaxGradient();

    static const char* GetTypeString() { return "MinMaxGradient"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MemLabelId GetMemLabel() const { return m_Label; }

    // The colour at normalised time t with the random value r in [0, 1), each gradient by its
    // own mode. A gradient the mode uses that was never made is the default white one; modes
    // above 4 give maxColor.
    ColorRGBAf Evaluate(float t, float r) const;

    // Four packed colours (red lowest) at four normalised times with four random values. The
    // template arguments pick the evaluator of each gradient in the gradient modes (fixed or
    // blend whatever m_Mode says); callers choose them with UsesFixedMaxGradient and
    // UsesFixedMinGradient. The random-colour mode (4 and above) reads maxGradient at the
    // random values by its own mode. A gradient that was never made evaluates as white.
    template<bool kMaxFixed, bool kMinFixed>
    __m128i EvaluateColor32(math::float4 times, math::float4 randoms) const;
    bool UsesFixedMaxGradient() const;
    bool UsesFixedMinGradient() const;
    // EvaluateColor32 in the instance the gradients' modes choose.
    __m128i EvaluateColor32ByModes(math::float4 times, math::float4 randoms) const;

    // Made on first use as the default gradient (white, keys at 0 and 1).
    Gradient& GetOrCreateMaxGradient();
    Gradient& GetOrCreateMinGradient();
    // Null until made.
    const Gradient* FindMaxGradient() const { return m_MaxGradient; }
    const Gradient* FindMinGradient() const { return m_MinGradient; }

    // Both colours white, existing gradients the default, then SetMode.
    void SetDefaults(uint16_t mode);
    // Stores the mode and makes the gradients it uses.
    void SetMode(uint16_t mode);
    // The fast tables of the gradients the mode uses: max (modes 1, 3 and 4) and min (mode 3);
    // the others are left as they were.
    void BuildOptimizedGradients(OptimizedGradient& max, OptimizedGradient& min) const;

    ColorRGBAf minColor;
    ColorRGBAf maxColor;
    uint16_t minMaxState;

private:
    static bool UsesMaxGradient(uint16_t mode)
    {
        return mode == kMinMaxGradientGradient || mode == kMinMaxGradientTwoGradients || mode == kMinMaxGradientRandomColor;
    }
    static bool UsesMinGradient(uint16_t mode) { return mode == kMinMaxGradientTwoGradients; }
    Gradient* CopyGradient(const Gradient* source) const;
    void FreeGradients();
    template<class TransferFunction>
    void TransferGradient(TransferFunction& transfer, bool used, Gradient*& gradient, const char* name);

    MemLabelId m_Label;
    Gradient* m_MinGradient;
    Gradient* m_MaxGradient;
};

template<class TransferFunction>
void MinMaxGradient::TransferGradient(TransferFunction& transfer, bool used, Gradient*& gradient, const char* name)
{
    if (used)
    {
        if (gradient == nullptr)
            gradient = KESTU_NEW(Gradient, m_Label);
        transfer.Transfer(*gradient, name);
        return;
    }
    // Written as the default gradient; read into one and dropped.
    Gradient unused;
    transfer.Transfer(unused, name);
}

template<class TransferFunction>
void MinMaxGradient::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(minMaxState, "minMaxState");
    transfer.Align();
    // Every state above the random colour reads as it, with its gradient.
    if constexpr (TransferFunction::IsReading())
        minMaxState = minMaxState > kMinMaxGradientRandomColor ? uint16_t(kMinMaxGradientRandomColor) : minMaxState;
    bool packedColors = false;
    if constexpr (TransferFunction::IsReading())
        packedColors = transfer.IsVersionSmallerOrEqual(1);
    if (packedColors)
    {
        // Red in the lowest byte; a colour the data lacks is white.
        ColorRGBA32 packedMin(255, 255, 255, 255), packedMax(255, 255, 255, 255);
        transfer.Transfer(packedMin, "minColor");
        transfer.Transfer(packedMax, "maxColor");
        minColor = ColorRGBAf(packedMin.r / 255.0f, packedMin.g / 255.0f, packedMin.b / 255.0f, packedMin.a / 255.0f);
        maxColor = ColorRGBAf(packedMax.r / 255.0f, packedMax.g / 255.0f, packedMax.b / 255.0f, packedMax.a / 255.0f);
    }
    else
    {
        transfer.Transfer(minColor, "minColor");
        transfer.Transfer(maxColor, "maxColor");
    }
    TransferGradient(transfer, UsesMaxGradient(minMaxState), m_MaxGradient, "maxGradient");
    TransferGradient(transfer, UsesMinGradient(minMaxState), m_MinGradient, "minGradient");
}

// Per byte of four packed colours: a x b / 255 rounded, as (x + (x >> 8)) >> 8 with x = a x b + 128.
__m128i MultiplyColor32(__m128i a, __m128i b);
// Per byte: a + floor((w x (b - a) + 128) / 256), w per colour in 0..256 (int lanes).
__m128i MixColor32(__m128i a, __m128i b, __m128i weights);
// q x 255 truncated per lane, NaN and values below 0 as 0, at most 255.
__m128i ColorMixWeights(math::float4 randoms);
