#include "Runtime/ParticleSystem/Curves/MinMaxGradient.h"
#include "Runtime/Math/SimdMath.h"

namespace
{
const ColorRGBAf kWhite(1.0f, 1.0f, 1.0f, 1.0f);

// A gradient's colour at t by its own mode; the default white one when it was never made.
ColorRGBAf GradientColor(const Gradient* gradient, float t)
{
    if (gradient == nullptr)
        return kWhite;
    const math::float4 times = math::Splat(t);
    const ColorRGBAf4 c = gradient->m_Mode != kGradientModeBlend ? gradient->Evaluate4Fixed(times) : gradient->Evaluate4(times);
    return ColorRGBAf(math::Lane<0>(c.r), math::Lane<0>(c.g), math::Lane<0>(c.b), math::Lane<0>(c.a));
}

ColorRGBAf Lerp(const ColorRGBAf& a, const ColorRGBAf& b, float r)
{
    return ColorRGBAf(a.r + r * (b.r - a.r), a.g + r * (b.g - a.g), a.b + r * (b.b - a.b), a.a + r * (b.a - a.a));
}
}

MinMaxGradient::MinMaxGradient(MemLabelId label)
    : minColor(kWhite)
    , maxColor(kWhite)
    , minMaxState(kMinMaxGradientColor)
    , m_Label(label)
    , m_MinGradient(nullptr)
    , m_MaxGradient(nullptr)
{
}

MinMaxGradient::MinMaxGradient(const MinMaxGradient& other)
    : minColor(other.minColor)
    , maxColor(other.maxColor)
    , minMaxState(other.minMaxState)
    , m_Label(other.m_Label)
    , m_MinGradient(nullptr)
    , m_MaxGradient(nullptr)
{
    m_MinGradient = CopyGradient(other.m_MinGradient);
    m_MaxGradient = CopyGradient(other.m_MaxGradient);
}

MinMaxGradient& MinMaxGradient::operator=(const MinMaxGradient& other)
{
    if (this == &other)
        return *this;
    Gradient* minGradient = CopyGradient(other.m_MinGradient);
    Gradient* maxGradient = CopyGradient(other.m_MaxGradient);
    FreeGradients();
    m_MinGradient = minGradient;
    m_MaxGradient = maxGradient;
    minColor = other.minColor;
    maxColor = other.maxColor;
    minMaxState = other.minMaxState;
    return *this;
}

MinMaxGradient::~MinMaxGradient()
{
    FreeGradients();
}

Gradient* MinMaxGradient::CopyGradient(const Gradient* source) const
{
    return source != nullptr ? KESTU_NEW(Gradient, m_Label, *source) : nullptr;
}

void MinMaxGradient::FreeGradients()
{
    KESTU_DELETE(m_MinGradient, m_Label);
    m_MinGradient = nullptr;
    KESTU_DELETE(m_MaxGradient, m_Label);
    m_MaxGradient = nullptr;
}

ColorRGBAf MinMaxGradient::Evaluate(float t, float r) const
{
    switch (minMaxState)
    {
        case kMinMaxGradientGradient:
            return GradientColor(m_MaxGradient, t);
        case kMinMaxGradientTwoColors:
            return Lerp(minColor, maxColor, r);
        case kMinMaxGradientTwoGradients:
            return Lerp(GradientColor(m_MinGradient, t), GradientColor(m_MaxGradient, t), r);
        case kMinMaxGradientRandomColor:
            return GradientColor(m_MaxGradient, r);
        default:
            return maxColor;
    }
}

Gradient& MinMaxGradient::GetOrCreateMaxGradient()
{
    if (m_MaxGradient == nullptr)
        m_MaxGradient = KESTU_NEW(Gradient, m_Label);
    return *m_MaxGradient;
}

Gradient& MinMaxGradient::GetOrCreateMinGradient()
{
    if (m_MinGradient == nullptr)
        m_MinGradient = KESTU_NEW(Gradient, m_Label);
    return *m_MinGradient;
}

void MinMaxGradient::SetDefaults(uint16_t mode)
{
    minColor = kWhite;
    maxColor = kWhite;
    if (m_MinGradient != nullptr)
        *m_MinGradient = Gradient();
    if (m_MaxGradient != nullptr)
        *m_MaxGradient = Gradient();
    SetMode(mode);
}

void MinMaxGradient::SetMode(uint16_t mode)
{
    minMaxState = mode;
    if (UsesMaxGradient(mode))
        GetOrCreateMaxGradient();
    if (UsesMinGradient(mode))
        GetOrCreateMinGradient();
}

void MinMaxGradient::BuildOptimizedGradients(OptimizedGradient& max, OptimizedGradient& min) const
{
    if (!UsesMaxGradient(minMaxState))
        return;
    (m_MaxGradient != nullptr ? *m_MaxGradient : Gradient()).BuildOptimized(max);
    if (UsesMinGradient(minMaxState))
        (m_MinGradient != nullptr ? *m_MinGradient : Gradient()).BuildOptimized(min);
}

namespace
{
// The two halves of four packed colours as 16-bit channels.
inline __m128i BytesLow(__m128i v)
{
    return _mm_unpacklo_epi8(v, _mm_setzero_si128());
}
inline __m128i BytesHigh(__m128i v)
{
    return _mm_unpackhi_epi8(v, _mm_setzero_si128());
}
inline __m128i RoundedProduct16(__m128i a, __m128i b)
{
    // a x b + 128 <= 65153, plus its high byte still fits 16 bits.
    const __m128i x = _mm_add_epi16(_mm_mullo_epi16(a, b), _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}

template<bool kFixed>
inline __m128i EvaluatePacked(const Gradient* gradient, math::float4 times)
{
    if (gradient == nullptr)
        return _mm_set1_epi32(-1);
    return PackColorRGBAf4(kFixed ? gradient->Evaluate4Fixed(times) : gradient->Evaluate4(times));
}
} // namespace

__m128i MultiplyColor32(__m128i a, __m128i b)
{
    const __m128i low = RoundedProduct16(BytesLow(a), BytesLow(b));
    const __m128i high = RoundedProduct16(BytesHigh(a), BytesHigh(b));
    return _mm_packus_epi16(low, high);
}

__m128i MixColor32(__m128i a, __m128i b, __m128i weights)
{
    // a + floor((w (b - a) + 128) / 256) = (a (256 - w) + b w + 128) >> 8, which stays within
    // unsigned 16 bits (at most 255 x 256 + 128).
    const __m128i w16 = _mm_packs_epi32(weights, weights);
    const __m128i pairs = _mm_unpacklo_epi16(w16, w16);
    const __m128i wLow = _mm_unpacklo_epi32(pairs, pairs);
    const __m128i wHigh = _mm_unpackhi_epi32(pairs, pairs);
    const __m128i full = _mm_set1_epi16(256);
    const __m128i round = _mm_set1_epi16(128);
    const __m128i low = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(BytesLow(a), _mm_sub_epi16(full, wLow)), _mm_mullo_epi16(BytesLow(b), wLow)), round), 8);
    const __m128i high = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(BytesHigh(a), _mm_sub_epi16(full, wHigh)), _mm_mullo_epi16(BytesHigh(b), wHigh)), round), 8);
    return _mm_packus_epi16(low, high);
}

__m128i ColorMixWeights(math::float4 randoms)
{
    // max first: NaN becomes 0.
    const math::float4 scaled = _mm_min_ps(_mm_max_ps(_mm_mul_ps(randoms, _mm_set1_ps(255.0f)), _mm_setzero_ps()), _mm_set1_ps(255.0f));
    return _mm_cvttps_epi32(scaled);
}

bool MinMaxGradient::UsesFixedMaxGradient() const
{
    return UsesMaxGradient(minMaxState) && m_MaxGradient != nullptr && m_MaxGradient->m_Mode != kGradientModeBlend;
}

bool MinMaxGradient::UsesFixedMinGradient() const
{
    return minMaxState == kMinMaxGradientTwoGradients && m_MinGradient != nullptr && m_MinGradient->m_Mode != kGradientModeBlend;
}

template<bool kMaxFixed, bool kMinFixed>
__m128i MinMaxGradient::EvaluateColor32(math::float4 times, math::float4 randoms) const
{
    switch (minMaxState)
    {
        case kMinMaxGradientColor:
        {
            const ColorRGBAf4 c = {_mm_set1_ps(maxColor.r), _mm_set1_ps(maxColor.g), _mm_set1_ps(maxColor.b), _mm_set1_ps(maxColor.a)};
            return PackColorRGBAf4(c);
        }
        case kMinMaxGradientGradient:
            return EvaluatePacked<kMaxFixed>(m_MaxGradient, times);
        case kMinMaxGradientTwoColors:
        {
            auto lerp = [&](float from, float to) { return _mm_add_ps(_mm_set1_ps(from), _mm_mul_ps(randoms, _mm_set1_ps(to - from))); };
            const ColorRGBAf4 c = {lerp(minColor.r, maxColor.r), lerp(minColor.g, maxColor.g), lerp(minColor.b, maxColor.b), lerp(minColor.a, maxColor.a)};
            return PackColorRGBAf4(c);
        }
        case kMinMaxGradientTwoGradients:
            return MixColor32(EvaluatePacked<kMinFixed>(m_MinGradient, times), EvaluatePacked<kMaxFixed>(m_MaxGradient, times), ColorMixWeights(randoms));
        default:
            // The random colour: the gradient by its own mode at the random values.
            if (m_MaxGradient == nullptr)
                return _mm_set1_epi32(-1);
            return m_MaxGradient->Evaluate4Packed(randoms);
    }
}

template __m128i MinMaxGradient::EvaluateColor32<false, false>(math::float4, math::float4) const;
template __m128i MinMaxGradient::EvaluateColor32<true, false>(math::float4, math::float4) const;
template __m128i MinMaxGradient::EvaluateColor32<false, true>(math::float4, math::float4) const;
template __m128i MinMaxGradient::EvaluateColor32<true, true>(math::float4, math::float4) const;

__m128i MinMaxGradient::EvaluateColor32ByModes(math::float4 times, math::float4 randoms) const
{
    if (UsesFixedMaxGradient())
        return UsesFixedMinGradient() ? EvaluateColor32<true, true>(times, randoms) : EvaluateColor32<true, false>(times, randoms);
    return UsesFixedMinGradient() ? EvaluateColor32<false, true>(times, randoms) : EvaluateColor32<false, false>(times, randoms);
}
