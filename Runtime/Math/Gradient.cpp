#include "Runtime/Math/Gradient.h"
#include <algorithm>

using namespace math;

namespace
{
// The float nearest 1/65535.
constexpr float kInverseTimeOne = 1.0f / 65535.0f;

// Counts come from data as well as from the setters: never more than the eight slots.
inline int KeysInUse(uint8_t count) { return std::min<int>(count, kGradientMaxNumKeys); }

// Exchange sort: a pair out of order (strictly) is swapped and the walk steps back one place,
// so equal values keep their order.
template<class Greater, class Swap>
void ExchangeSort(int count, Greater greater, Swap swap)
{
    int j = 0;
    while (j < count - 1)
    {
        if (greater(j))
        {
            swap(j);
            if (j > 0)
                --j;
        }
        else
            ++j;
    }
}

// The lanes of times clamped into [first, last] of the stored times; NaN lanes take first.
inline float4 ClampToKeys(float4 times, const uint16_t* keyTimes, int count)
{
    return _mm_min_ps(_mm_max_ps(times, Splat(float(keyTimes[0]))), Splat(float(keyTimes[count - 1])));
}

inline bool AllLanes(float4 mask) { return _mm_movemask_ps(mask) == 0xF; }
inline bool AnyLane(float4 mask) { return _mm_movemask_ps(mask) != 0; }

// The lookup over one kind of key, four lanes at once: for each lane the first key at or after
// its time, from key 1 when blending (interpolated from the key before) or from key 0 when fixed
// (taken as it is). The walk stops once every lane has its key. Channels floats of each key are
// read from firstChannel (0 for r, g, b; 3 for a).
template<bool Fixed, int Channels>
void LookupKeys(const uint16_t* keyTimes, int count, const ColorRGBAf* keys, int firstChannel, float4 time, float4* out)
{
    float4 found = Zero();
    for (int j = Fixed ? 0 : 1; j < count; ++j)
    {
        const float t1 = float(keyTimes[j]);
        const float4 hit = _mm_andnot_ps(found, _mm_cmpge_ps(Splat(t1), time));
        if (!AnyLane(hit))
            continue;
        const float* k1 = &keys[j].r + firstChannel;
        if constexpr (Fixed)
        {
            for (int c = 0; c < Channels; ++c)
                out[c] = Select(out[c], Splat(k1[c]), hit);
        }
        else
        {
            const float t0 = float(keyTimes[j - 1]);
            const float4 f = _mm_min_ps(_mm_div_ps(_mm_sub_ps(time, Splat(t0)), Splat(std::max(t1 - t0, 1e-6f))), Splat(1.0f));
            const float* k0 = &keys[j - 1].r + firstChannel;
            for (int c = 0; c < Channels; ++c)
                out[c] = Select(out[c], _mm_add_ps(Splat(k0[c]), _mm_mul_ps(f, Splat(k1[c] - k0[c]))), hit);
        }
        found = _mm_or_ps(found, hit);
        if (AllLanes(found))
            break;
    }
}

// Colour and alpha looked up separately, each clamped into its own key range; a kind with fewer
// than two keys stays at 1.
template<bool Fixed>
ColorRGBAf4 EvaluateKeys(const Gradient& g, float4 times)
{
    const float4 one = Splat(1.0f);
    float4 rgb[3] = {one, one, one};
    float4 alpha = one;
    const float4 scaled = _mm_mul_ps(times, Splat(65535.0f));
    const int colorCount = KeysInUse(g.m_NumColorKeys);
    if (colorCount >= 2)
        LookupKeys<Fixed, 3>(g.m_ColorTimes, colorCount, g.m_Keys, 0, ClampToKeys(scaled, g.m_ColorTimes, colorCount), rgb);
    const int alphaCount = KeysInUse(g.m_NumAlphaKeys);
    if (alphaCount >= 2)
        LookupKeys<Fixed, 1>(g.m_AlphaTimes, alphaCount, g.m_Keys, 3, ClampToKeys(scaled, g.m_AlphaTimes, alphaCount), &alpha);
    return ColorRGBAf4{rgb[0], rgb[1], rgb[2], alpha};
}

inline __m128i PackChannel(float4 v)
{
    // max first: a NaN channel becomes 0.
    v = _mm_min_ps(_mm_max_ps(v, Zero()), Splat(1.0f));
    return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, Splat(255.0f)), Splat(0.5f)));
}
} // namespace

uint16_t GradientTimeToStored(float time)
{
    const float t = time > 0.0f ? (time < 1.0f ? time : 1.0f) : 0.0f;
    return uint16_t(t * 65535.0f + 0.5f);
}

Gradient::Gradient()
    : m_ColorTimes()
    , m_AlphaTimes()
    , m_NumColorKeys(2)
    , m_NumAlphaKeys(2)
    , m_Mode(kGradientModeBlend)
{
    m_Keys[0] = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_Keys[1] = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_ColorTimes[1] = kGradientTimeOne;
    m_AlphaTimes[1] = kGradientTimeOne;
}

void Gradient::SetColorKeys(const GradientColorKey* keys, int count)
{
    const int n = std::clamp(count, 0, kGradientMaxNumKeys);
    for (int i = 0; i < n; ++i)
    {
        m_Keys[i].r = keys[i].color.r;
        m_Keys[i].g = keys[i].color.g;
        m_Keys[i].b = keys[i].color.b;
        m_ColorTimes[i] = GradientTimeToStored(keys[i].time);
    }
    m_NumColorKeys = uint8_t(n);
    ExchangeSort(n, [this](int j) { return m_ColorTimes[j] > m_ColorTimes[j + 1]; }, [this](int j) { SwapColorKeys(j, j + 1); });
    ValidateColorKeys();
}

void Gradient::SetAlphaKeys(const GradientAlphaKey* keys, int count)
{
    const int n = std::clamp(count, 0, kGradientMaxNumKeys);
    for (int i = 0; i < n; ++i)
    {
        m_Keys[i].a = keys[i].alpha;
        m_AlphaTimes[i] = GradientTimeToStored(keys[i].time);
    }
    m_NumAlphaKeys = uint8_t(n);
    ExchangeSort(n, [this](int j) { return m_AlphaTimes[j] > m_AlphaTimes[j + 1]; }, [this](int j) { SwapAlphaKeys(j, j + 1); });
    ValidateAlphaKeys();
}

void Gradient::SwapColorKeys(int i, int j)
{
    std::swap(m_Keys[i].r, m_Keys[j].r);
    std::swap(m_Keys[i].g, m_Keys[j].g);
    std::swap(m_Keys[i].b, m_Keys[j].b);
    std::swap(m_ColorTimes[i], m_ColorTimes[j]);
}

void Gradient::SwapAlphaKeys(int i, int j)
{
    std::swap(m_Keys[i].a, m_Keys[j].a);
    std::swap(m_AlphaTimes[i], m_AlphaTimes[j]);
}

void Gradient::ValidateColorKeys()
{
    if (m_NumColorKeys >= 2)
        return;
    m_NumColorKeys = 2;
    m_Keys[1].r = m_Keys[0].r;
    m_Keys[1].g = m_Keys[0].g;
    m_Keys[1].b = m_Keys[0].b;
    m_ColorTimes[0] = 0;
    m_ColorTimes[1] = kGradientTimeOne;
}

void Gradient::ValidateAlphaKeys()
{
    if (m_NumAlphaKeys >= 2)
        return;
    m_NumAlphaKeys = 2;
    m_Keys[1].a = m_Keys[0].a;
    m_AlphaTimes[0] = 0;
    m_AlphaTimes[1] = kGradientTimeOne;
}

bool Gradient::operator==(const Gradient& other) const
{
    if (m_Mode != other.m_Mode || m_NumColorKeys != other.m_NumColorKeys || m_NumAlphaKeys != other.m_NumAlphaKeys)
        return false;
    for (int i = 0; i < KeysInUse(m_NumColorKeys); ++i)
    {
        const ColorRGBAf& a = m_Keys[i];
        const ColorRGBAf& b = other.m_Keys[i];
        if (m_ColorTimes[i] != other.m_ColorTimes[i] || a.r != b.r || a.g != b.g || a.b != b.b)
            return false;
    }
    for (int i = 0; i < KeysInUse(m_NumAlphaKeys); ++i)
    {
        if (m_AlphaTimes[i] != other.m_AlphaTimes[i] || m_Keys[i].a != other.m_Keys[i].a)
            return false;
    }
    return true;
}

ColorRGBAf4 Gradient::Evaluate4(float4 times) const
{
    return EvaluateKeys<false>(*this, times);
}

ColorRGBAf4 Gradient::Evaluate4Fixed(float4 times) const
{
    return EvaluateKeys<true>(*this, times);
}

__m128i Gradient::Evaluate4Packed(float4 times) const
{
    return PackColorRGBAf4(m_Mode != kGradientModeBlend ? Evaluate4Fixed(times) : Evaluate4(times));
}

__m128i PackColorRGBAf4(const ColorRGBAf4& c)
{
    __m128i packed = PackChannel(c.r);
    packed = _mm_or_si128(packed, _mm_slli_epi32(PackChannel(c.g), 8));
    packed = _mm_or_si128(packed, _mm_slli_epi32(PackChannel(c.b), 16));
    return _mm_or_si128(packed, _mm_slli_epi32(PackChannel(c.a), 24));
}

void Gradient::BuildOptimized(OptimizedGradient& out) const
{
    // Colour times by multiplication, alpha times by division: the two can differ in the last
    // bit for one stored time, and the duplicates below are exact matches only.
    float times[kOptimizedGradientMaxNumKeys];
    int count = 0;
    for (int i = 0; i < KeysInUse(m_NumColorKeys); ++i)
        times[count++] = float(m_ColorTimes[i]) * kInverseTimeOne;
    for (int i = 0; i < KeysInUse(m_NumAlphaKeys); ++i)
        times[count++] = float(m_AlphaTimes[i]) / 65535.0f;

    for (int i = 0; i < count; ++i)
    {
        for (int k = i + 1; k < count;)
        {
            if (times[k] == times[i])
                times[k] = times[--count];
            else
                ++k;
        }
    }
    if (m_Mode == kGradientModeFixed)
    {
        for (int i = 0; i < count; ++i)
            times[i] -= kInverseTimeOne;
    }
    ExchangeSort(count, [&](int j) { return times[j] > times[j + 1]; }, [&](int j) { std::swap(times[j], times[j + 1]); });

    // Close with 1.0, over the last entry when the table is full.
    if (count < kOptimizedGradientMaxNumKeys)
        times[count++] = 1.0f;
    else
        times[kOptimizedGradientMaxNumKeys - 1] = 1.0f;

    for (int i = 0; i < kOptimizedGradientMaxNumKeys; ++i)
    {
        out.times[i] = i < count ? times[i] : 1.0f;
        out.colors[i] = 0;
        out.inverseSegmentLengths[i] = 0.0f;
    }
    const int used = (count + 3) & ~3;
    for (int i = 0; i < used; i += 4)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out.colors + i), Evaluate4Packed(Load(out.times + i)));
        // times[i - 1 .. i + 2]; entry 0 is set to 0 below.
        const float4 current = Load(out.times + i);
        const float4 previous = i == 0 ? _mm_shuffle_ps(current, current, _MM_SHUFFLE(2, 1, 0, 0)) : Load(out.times + i - 1);
        Store(out.inverseSegmentLengths + i, Recip(_mm_max_ps(_mm_sub_ps(current, previous), Splat(1e-6f))));
    }
    out.inverseSegmentLengths[0] = 0.0f;
    out.count = count;
}
