// Row kernels between the 23 converting formats. Every pixel goes through one rule set: integer
// formats meet in four 8-bit channels (the ARGB32 pixel), float and half formats in four float
// components (missing ones 1.0), and a handful of pairs keep rules of their own (R16 with
// ARGBFloat, R8 with RFloat, RG16 with RGFloat, RGB9E5 with RGBAFloat). The vector kernels give
// the bytes of their scalar kernels.
#include "Runtime/Graphics/ImageConversionKernels.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Math/RGB9E5.h"
#include "Runtime/Utilities/FloatToHalf.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
namespace convertkernels
{
using namespace blitpixel;

// ---------------------------------------------------------------------------------------------
// Formats

constexpr int32_t BytesPerPixel(TextureFormat f)
{
    switch (f)
    {
        case kTexFormatAlpha8: case kTexFormatR8: return 1;
        case kTexFormatARGB4444: case kTexFormatRGB565: case kTexFormatR16: case kTexFormatRGBA4444: case kTexFormatRG16:
        case kTexFormatARGB1555: case kTexFormatRHalf: return 2;
        case kTexFormatRGB24: case kTexFormatBGR24: return 3;
        case kTexFormatRGBA32: case kTexFormatARGB32: case kTexFormatBGRA32: case kTexFormatABGR32: case kTexFormatRGHalf:
        case kTexFormatRFloat: case kTexFormatRGB9E5Float: return 4;
        case kTexFormatRGBAHalf: case kTexFormatRGFloat: return 8;
        case kTexFormatRGBFloat: return 12;
        case kTexFormatRGBAFloat: case kTexFormatARGBFloat: return 16;
        default: return 0;
    }
}

constexpr bool IsHalf(TextureFormat f) { return f == kTexFormatRHalf || f == kTexFormatRGHalf || f == kTexFormatRGBAHalf; }
constexpr bool IsFloat(TextureFormat f)
{
    return f == kTexFormatRFloat || f == kTexFormatRGFloat || f == kTexFormatRGBFloat || f == kTexFormatRGBAFloat || f == kTexFormatARGBFloat;
}
constexpr bool IsFloatOrHalf(TextureFormat f) { return IsHalf(f) || IsFloat(f); }
constexpr bool IsFloatLike(TextureFormat f) { return IsFloatOrHalf(f) || f == kTexFormatRGB9E5Float; }
constexpr bool IsInteger(TextureFormat f) { return !IsFloatLike(f) && BytesPerPixel(f) != 0; }

// Channels 0 red, 1 green, 2 blue, 3 alpha; the component index of a float or half format's
// channel, -1 when it has none.
constexpr int32_t ComponentOf(TextureFormat f, int32_t channel)
{
    switch (f)
    {
        case kTexFormatRFloat: case kTexFormatRHalf: return channel == 0 ? 0 : -1;
        case kTexFormatRGFloat: case kTexFormatRGHalf: return channel < 2 ? channel : -1;
        case kTexFormatRGBFloat: return channel < 3 ? channel : -1;
        case kTexFormatRGBAFloat: case kTexFormatRGBAHalf: return channel;
        case kTexFormatARGBFloat: return channel == 3 ? 0 : channel + 1;
        default: return -1;
    }
}
constexpr int32_t ComponentCount(TextureFormat f) { return BytesPerPixel(f) / (IsHalf(f) ? 2 : 4); }
constexpr int32_t ChannelOfComponent(TextureFormat f, int32_t component)
{
    for (int32_t channel = 0; channel < 4; ++channel)
        if (ComponentOf(f, channel) == component)
            return channel;
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Integer formats: four 8-bit channels

struct Argb
{
    uint32_t a, r, g, b;
};

inline uint32_t Widen4(uint32_t x) { return x * 17; }
inline uint32_t Widen5(uint32_t x) { return (x << 3) | (x >> 2); }
inline uint32_t Widen6(uint32_t x) { return (x << 2) | (x >> 4); }

// What the format holds as an ARGB32 pixel: missing alpha 255; Alpha8 has black colour; the R
// and RG formats give 255 for their missing colours.
template<TextureFormat F>
inline Argb ReadArgb(const uint8_t* p)
{
    if constexpr (F == kTexFormatAlpha8)
        return {p[0], 0, 0, 0};
    else if constexpr (F == kTexFormatARGB4444)
    {
        const uint32_t v = Load16(p);
        return {Widen4(v >> 12), Widen4((v >> 8) & 0xF), Widen4((v >> 4) & 0xF), Widen4(v & 0xF)};
    }
    else if constexpr (F == kTexFormatRGB24)
        return {255, p[0], p[1], p[2]};
    else if constexpr (F == kTexFormatRGBA32)
        return {p[3], p[0], p[1], p[2]};
    else if constexpr (F == kTexFormatARGB32)
        return {p[0], p[1], p[2], p[3]};
    else if constexpr (F == kTexFormatRGB565)
    {
        const uint32_t v = Load16(p);
        return {255, Widen5(v >> 11), Widen6((v >> 5) & 0x3F), Widen5(v & 0x1F)};
    }
    else if constexpr (F == kTexFormatBGR24)
        return {255, p[2], p[1], p[0]};
    else if constexpr (F == kTexFormatR16)
        return {255, uint32_t(Load16(p) >> 8), 255, 255};
    else if constexpr (F == kTexFormatRGBA4444)
    {
        const uint32_t v = Load16(p);
        return {Widen4(v & 0xF), Widen4(v >> 12), Widen4((v >> 8) & 0xF), Widen4((v >> 4) & 0xF)};
    }
    else if constexpr (F == kTexFormatBGRA32)
        return {p[3], p[2], p[1], p[0]};
    else if constexpr (F == kTexFormatRG16)
        return {255, p[0], p[1], 255};
    else if constexpr (F == kTexFormatR8)
        return {255, p[0], 255, 255};
    else if constexpr (F == kTexFormatABGR32)
        return {p[0], p[3], p[2], p[1]};
    else
    {
        static_assert(F == kTexFormatARGB1555, "an integer format");
        const uint32_t v = Load16(p);
        return {(v & 0x8000) ? 255u : 0u, Widen5((v >> 10) & 0x1F), Widen5((v >> 5) & 0x1F), Widen5(v & 0x1F)};
    }
}

// Narrower channels keep the most significant bits.
template<TextureFormat F>
inline void WriteArgb(uint8_t* p, const Argb& c)
{
    if constexpr (F == kTexFormatAlpha8)
        p[0] = uint8_t(c.a);
    else if constexpr (F == kTexFormatARGB4444)
        Store16(p, ((c.a >> 4) << 12) | ((c.r >> 4) << 8) | ((c.g >> 4) << 4) | (c.b >> 4));
    else if constexpr (F == kTexFormatRGB24)
        p[0] = uint8_t(c.r), p[1] = uint8_t(c.g), p[2] = uint8_t(c.b);
    else if constexpr (F == kTexFormatRGBA32)
        p[0] = uint8_t(c.r), p[1] = uint8_t(c.g), p[2] = uint8_t(c.b), p[3] = uint8_t(c.a);
    else if constexpr (F == kTexFormatARGB32)
        p[0] = uint8_t(c.a), p[1] = uint8_t(c.r), p[2] = uint8_t(c.g), p[3] = uint8_t(c.b);
    else if constexpr (F == kTexFormatRGB565)
        Store16(p, ((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
    else if constexpr (F == kTexFormatBGR24)
        p[0] = uint8_t(c.b), p[1] = uint8_t(c.g), p[2] = uint8_t(c.r);
    else if constexpr (F == kTexFormatR16)
        Store16(p, c.r * 257);
    else if constexpr (F == kTexFormatRGBA4444)
        Store16(p, ((c.r >> 4) << 12) | ((c.g >> 4) << 8) | ((c.b >> 4) << 4) | (c.a >> 4));
    else if constexpr (F == kTexFormatBGRA32)
        p[0] = uint8_t(c.b), p[1] = uint8_t(c.g), p[2] = uint8_t(c.r), p[3] = uint8_t(c.a);
    else if constexpr (F == kTexFormatRG16)
        p[0] = uint8_t(c.r), p[1] = uint8_t(c.g);
    else if constexpr (F == kTexFormatR8)
        p[0] = uint8_t(c.r);
    else if constexpr (F == kTexFormatABGR32)
        p[0] = uint8_t(c.a), p[1] = uint8_t(c.b), p[2] = uint8_t(c.g), p[3] = uint8_t(c.r);
    else
    {
        static_assert(F == kTexFormatARGB1555, "an integer format");
        Store16(p, ((c.a >> 7) << 15) | ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3));
    }
}

// ---------------------------------------------------------------------------------------------
// Float-like formats: four float components, red first

template<TextureFormat F>
inline float ReadComponent(const uint8_t* p, int32_t component)
{
    if constexpr (IsHalf(F))
        return HalfToFloat(Load16(p + 2 * component));
    else
        return LoadFloat(p + 4 * component);
}

// The per-channel and per-component steps are templates, so every index is known when the
// kernel is compiled.
template<TextureFormat F, int32_t Channel>
inline float ReadChannel(const uint8_t* p)
{
    constexpr int32_t component = ComponentOf(F, Channel);
    if constexpr (component < 0)
        return 1.0f;
    else
        return ReadComponent<F>(p, component);
}

template<TextureFormat F>
inline void ReadRGBA(const uint8_t* p, float (&out)[4])
{
    if constexpr (F == kTexFormatRGB9E5Float)
    {
        const ColorRGBAf c = DecodeRGB9E5(Load32(p));
        out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a;
    }
    else
    {
        out[0] = ReadChannel<F, 0>(p), out[1] = ReadChannel<F, 1>(p);
        out[2] = ReadChannel<F, 2>(p), out[3] = ReadChannel<F, 3>(p);
    }
}

template<TextureFormat F, int32_t Component>
inline void WriteComponent(uint8_t* p, const float (&in)[4])
{
    if constexpr (Component < ComponentCount(F))
    {
        const float v = in[ChannelOfComponent(F, Component)];
        if constexpr (IsHalf(F))
            Store16(p + 2 * Component, FloatToHalf(v));
        else
            StoreFloat(p + 4 * Component, v);
    }
}

template<TextureFormat F>
inline void WriteRGBA(uint8_t* p, const float (&in)[4])
{
    if constexpr (F == kTexFormatRGB9E5Float)
        Store32(p, EncodeRGB9E5(in[0], in[1], in[2]));
    else
    {
        WriteComponent<F, 0>(p, in), WriteComponent<F, 1>(p, in);
        WriteComponent<F, 2>(p, in), WriteComponent<F, 3>(p, in);
    }
}

// By name; components of the same width move as they are, a missing one becomes 1.0.
template<TextureFormat S, TextureFormat D, int32_t Component>
inline void MoveComponent(uint8_t* d, const uint8_t* s)
{
    if constexpr (Component < ComponentCount(D))
    {
        constexpr int32_t from = ComponentOf(S, ChannelOfComponent(D, Component));
        if constexpr (IsHalf(D))
        {
            if constexpr (from < 0)
                Store16(d + 2 * Component, 0x3C00);
            else if constexpr (IsHalf(S))
                memcpy(d + 2 * Component, s + 2 * from, 2);
            else
                Store16(d + 2 * Component, FloatToHalf(LoadFloat(s + 4 * from)));
        }
        else
        {
            if constexpr (from < 0)
                StoreFloat(d + 4 * Component, 1.0f);
            else if constexpr (IsHalf(S))
                StoreFloat(d + 4 * Component, HalfToFloat(Load16(s + 2 * from)));
            else
                memcpy(d + 4 * Component, s + 4 * from, 4);
        }
    }
}

template<TextureFormat S, TextureFormat D>
inline void MoveComponents(uint8_t* d, const uint8_t* s)
{
    MoveComponent<S, D, 0>(d, s), MoveComponent<S, D, 1>(d, s), MoveComponent<S, D, 2>(d, s), MoveComponent<S, D, 3>(d, s);
}

// FloatToHalf(x x 0.003921569) of every byte, made on first use (after the engine's start filled
// the half conversion's own table).
const uint16_t* ByteToHalfTable()
{
    struct Table
    {
        uint16_t halves[256];
        Table()
        {
            for (uint32_t x = 0; x < 256; ++x)
                halves[x] = FloatToHalf(float(x) * kByteToFloat);
        }
    };
    static const Table table;
    return table.halves;
}

template<TextureFormat D, int32_t Component>
inline void StoreHalfComponent(uint8_t* d, const uint16_t (&rgba)[4])
{
    if constexpr (Component < ComponentCount(D))
        Store16(d + 2 * Component, rgba[ChannelOfComponent(D, Component)]);
}

// Truncated towards zero and wrapped into 16 bits, as an unclamped conversion does; a value the
// conversion cannot represent (NaN, beyond 64 bits) gives 0.
inline uint32_t WrapToUInt16(float v)
{
    const double scaled = double(v) * 65535.0;
    if (!(scaled > -9.0e18 && scaled < 9.0e18))
        return 0;
    return uint32_t(uint64_t(int64_t(scaled)) & 0xFFFF);
}

template<TextureFormat S, TextureFormat D>
inline void ConvertPixel(uint8_t* d, const uint8_t* s)
{
    if constexpr (IsInteger(S) && IsInteger(D))
        WriteArgb<D>(d, ReadArgb<S>(s));
    else if constexpr (S == kTexFormatR16 && D == kTexFormatARGBFloat)
    {
        const float v = float(Load16(s)) / 65535.0f;
        StoreFloat(d, v), StoreFloat(d + 4, v), StoreFloat(d + 8, v), StoreFloat(d + 12, v);
    }
    else if constexpr (S == kTexFormatARGBFloat && D == kTexFormatR16)
        Store16(d, WrapToUInt16(LoadFloat(s))); // the first component: alpha
    else if constexpr ((S == kTexFormatR8 && D == kTexFormatRFloat) || (S == kTexFormatRG16 && D == kTexFormatRGFloat))
    {
        for (int32_t i = 0; i < BytesPerPixel(S); ++i)
            StoreFloat(d + 4 * i, float(s[i]) * kByteToFloat);
    }
    else if constexpr (S == kTexFormatRFloat && D == kTexFormatR8)
        d[0] = uint8_t(FloatToUnorm8(LoadFloat(s)));
    else if constexpr (IsFloatLike(S) && D == kTexFormatARGB32)
    {
        float c[4];
        ReadRGBA<S>(s, c);
        d[0] = uint8_t(FloatToUnorm8(c[3])), d[1] = uint8_t(FloatToUnorm8(c[0]));
        d[2] = uint8_t(FloatToUnorm8(c[1])), d[3] = uint8_t(FloatToUnorm8(c[2]));
    }
    else if constexpr (S == kTexFormatARGB32 && D == kTexFormatRGB9E5Float)
        Store32(d, EncodeRGB9E5(float(s[1]) / 255.0f, float(s[2]) / 255.0f, float(s[3]) / 255.0f));
    else if constexpr (S == kTexFormatARGB32 && IsHalf(D))
    {
        // The byte's half, x x 0.003921569 converted, looked up.
        const uint16_t* halves = ByteToHalfTable();
        const uint16_t c[4] = {halves[s[1]], halves[s[2]], halves[s[3]], halves[s[0]]};
        StoreHalfComponent<D, 0>(d, c), StoreHalfComponent<D, 1>(d, c), StoreHalfComponent<D, 2>(d, c), StoreHalfComponent<D, 3>(d, c);
    }
    else if constexpr (S == kTexFormatARGB32 && IsFloatOrHalf(D))
    {
        const float c[4] = {float(s[1]) * kByteToFloat, float(s[2]) * kByteToFloat, float(s[3]) * kByteToFloat, float(s[0]) * kByteToFloat};
        WriteRGBA<D>(d, c);
    }
    else if constexpr (IsFloatOrHalf(S) && IsFloatOrHalf(D))
        MoveComponents<S, D>(d, s);
    else
    {
        static_assert((S == kTexFormatRGBAFloat && D == kTexFormatRGB9E5Float) || (S == kTexFormatRGB9E5Float && D == kTexFormatRGBAFloat),
            "a pair with a kernel");
        float c[4];
        ReadRGBA<S>(s, c);
        WriteRGBA<D>(d, c);
    }
}

template<TextureFormat S, TextureFormat D>
void ConvertRow(const BlitRowContext& context)
{
    const uint8_t* s = context.source;
    uint8_t* d = context.destination;
    for (uint64_t i = 0; i < context.count; ++i, s += BytesPerPixel(S), d += BytesPerPixel(D))
        ConvertPixel<S, D>(d, s);
}

// ---------------------------------------------------------------------------------------------
// Vector kernels (SSE2): whole groups of pixels, at most the read-ahead past them

#if defined(__SSE2__)
inline __m128i Load128(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store128(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i Mask32(uint32_t m) { return _mm_set1_epi32(int32_t(m)); }
inline __m128i Swap32(__m128i w)
{
    const __m128i bytes = _mm_or_si128(_mm_slli_epi16(w, 8), _mm_srli_epi16(w, 8));
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(bytes, 0xB1), 0xB1);
}
// a r g b <-> a b g r: bytes 1 and 3 trade places.
inline __m128i SwapBytes13(__m128i w)
{
    return _mm_or_si128(_mm_and_si128(w, Mask32(0x00FF00FF)),
        _mm_or_si128(_mm_and_si128(_mm_srli_epi32(w, 16), Mask32(0xFF00)), _mm_and_si128(_mm_slli_epi32(w, 16), Mask32(0xFF000000))));
}
// FloatToUnorm8 on four lanes: maxps gives its second operand for NaN, so NaN becomes 0.
inline __m128i FloatsToUnorm8(__m128 v)
{
    const __m128 clamped = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(clamped, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
}
inline __m128i PackBytes(__m128i a, __m128i b, __m128i c, __m128i d)
{
    return _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
}
inline __m128 BytesToFloats(__m128i ints) { return _mm_mul_ps(_mm_cvtepi32_ps(ints), _mm_set1_ps(kByteToFloat)); }
// Sixteen bytes as four vectors of four floats.
inline void StoreBytesAsFloats(uint8_t* d, __m128i bytes)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_unpacklo_epi8(bytes, zero), hi = _mm_unpackhi_epi8(bytes, zero);
    _mm_storeu_ps(reinterpret_cast<float*>(d), BytesToFloats(_mm_unpacklo_epi16(lo, zero)));
    _mm_storeu_ps(reinterpret_cast<float*>(d + 16), BytesToFloats(_mm_unpackhi_epi16(lo, zero)));
    _mm_storeu_ps(reinterpret_cast<float*>(d + 32), BytesToFloats(_mm_unpacklo_epi16(hi, zero)));
    _mm_storeu_ps(reinterpret_cast<float*>(d + 48), BytesToFloats(_mm_unpackhi_epi16(hi, zero)));
}
// Four RGB24 pixels of sixteen loaded bytes, each in the low 24 bits of a lane.
inline __m128i Spread24(__m128i v)
{
    const __m128i lo = _mm_unpacklo_epi32(v, _mm_srli_si128(v, 3));
    const __m128i hi = _mm_unpacklo_epi32(_mm_srli_si128(v, 6), _mm_srli_si128(v, 9));
    return _mm_unpacklo_epi64(lo, hi);
}
// The low 24 bits of four lanes as twelve bytes (the last four of the vector are 0).
inline __m128i Gather24(__m128i t)
{
    const __m128i pairs = _mm_or_si128(_mm_and_si128(t, _mm_set_epi32(0, 0xFFFFFF, 0, 0xFFFFFF)), _mm_slli_epi64(_mm_srli_epi64(t, 32), 24));
    return _mm_or_si128(_mm_and_si128(pairs, _mm_set_epi32(0, 0, 0xFFFF, -1)), _mm_slli_si128(_mm_srli_si128(pairs, 8), 6));
}

// A kernel over groups of four 32-bit pixels transformed lane by lane.
template<__m128i (*Transform)(__m128i)>
void Vector32To32(const BlitRowContext& c)
{
    for (uint64_t i = 0; i < c.count; i += 4)
        Store128(c.destination + 4 * i, Transform(Load128(c.source + 4 * i)));
}
__m128i RotateRight8(__m128i w) { return _mm_or_si128(_mm_srli_epi32(w, 8), _mm_slli_epi32(w, 24)); }
__m128i RotateLeft8(__m128i w) { return _mm_or_si128(_mm_slli_epi32(w, 8), _mm_srli_epi32(w, 24)); }
__m128i SwapRedBlue(__m128i w)
{
    return _mm_or_si128(_mm_and_si128(w, Mask32(0xFF00FF00)),
        _mm_or_si128(_mm_and_si128(_mm_srli_epi32(w, 16), Mask32(0xFF)), _mm_and_si128(_mm_slli_epi32(w, 16), Mask32(0xFF0000))));
}

void VectorRGB24ToARGB32(const BlitRowContext& c)
{
    for (uint64_t i = 0; i < c.count; i += 4)
        Store128(c.destination + 4 * i, _mm_or_si128(_mm_slli_epi32(Spread24(Load128(c.source + 3 * i)), 8), Mask32(0xFF)));
}
void VectorBGR24ToARGB32(const BlitRowContext& c)
{
    for (uint64_t i = 0; i < c.count; i += 4)
    {
        const __m128i w = Spread24(Load128(c.source + 3 * i));
        const __m128i red = _mm_and_si128(_mm_srli_epi32(w, 8), Mask32(0xFF00));
        const __m128i green = _mm_and_si128(_mm_slli_epi32(w, 8), Mask32(0xFF0000));
        Store128(c.destination + 4 * i, _mm_or_si128(_mm_or_si128(red, green), _mm_or_si128(_mm_slli_epi32(w, 24), Mask32(0xFF))));
    }
}
void VectorARGB32ToRGB24(const BlitRowContext& c)
{
    for (uint64_t i = 0; i < c.count; i += 4)
        Store128(c.destination + 3 * i, Gather24(_mm_srli_epi32(Load128(c.source + 4 * i), 8)));
}
void VectorARGB32ToBGR24(const BlitRowContext& c)
{
    for (uint64_t i = 0; i < c.count; i += 4)
    {
        const __m128i w = Load128(c.source + 4 * i);
        const __m128i bgr = _mm_or_si128(_mm_srli_epi32(w, 24),
            _mm_or_si128(_mm_and_si128(_mm_srli_epi32(w, 8), Mask32(0xFF00)), _mm_and_si128(_mm_slli_epi32(w, 8), Mask32(0xFF0000))));
        Store128(c.destination + 3 * i, Gather24(bgr));
    }
}
void VectorRGBFloatToARGB32(const BlitRowContext& c)
{
    for (uint64_t i = 0; i < c.count; i += 4)
    {
        const float* s = reinterpret_cast<const float*>(c.source + 12 * i);
        // Each load takes the next pixel's red as a fourth lane, dropped by the shift.
        const __m128i rgb = PackBytes(FloatsToUnorm8(_mm_loadu_ps(s)), FloatsToUnorm8(_mm_loadu_ps(s + 3)), FloatsToUnorm8(_mm_loadu_ps(s + 6)),
            FloatsToUnorm8(_mm_loadu_ps(s + 9)));
        Store128(c.destination + 4 * i, _mm_or_si128(_mm_slli_epi32(rgb, 8), Mask32(0xFF)));
    }
}
void VectorRGFloatToARGB32(const BlitRowContext& c)
{
    const __m128i zero = _mm_setzero_si128();
    for (uint64_t i = 0; i < c.count; i += 4)
    {
        const float* s = reinterpret_cast<const float*>(c.source + 8 * i);
        const __m128i rg16 = _mm_packs_epi32(FloatsToUnorm8(_mm_loadu_ps(s)), FloatsToUnorm8(_mm_loadu_ps(s + 4)));
        const __m128i rg = _mm_unpacklo_epi16(_mm_packus_epi16(rg16, rg16), zero);
        Store128(c.destination + 4 * i, _mm_or_si128(_mm_slli_epi32(rg, 8), Mask32(0xFF0000FF)));
    }
}
void VectorRFloatToR8(const BlitRowContext& c)
{
    for (uint64_t i = 0; i < c.count; i += 16)
    {
        const float* s = reinterpret_cast<const float*>(c.source + 4 * i);
        Store128(c.destination + i, PackBytes(FloatsToUnorm8(_mm_loadu_ps(s)), FloatsToUnorm8(_mm_loadu_ps(s + 4)),
                                        FloatsToUnorm8(_mm_loadu_ps(s + 8)), FloatsToUnorm8(_mm_loadu_ps(s + 12))));
    }
}
// R8 to RFloat over 16 pixels, RG16 to RGFloat over 8: every byte a float.
void VectorBytesToFloats(const BlitRowContext& c)
{
    const uint64_t bytes = c.count * c.sourceBytesPerPixel;
    for (uint64_t i = 0; i < bytes; i += 16)
        StoreBytesAsFloats(c.destination + 4 * i, Load128(c.source + i));
}
void VectorR8ToARGB32(const BlitRowContext& c)
{
    const __m128i zero = _mm_setzero_si128();
    for (uint64_t i = 0; i < c.count; i += 4)
    {
        const __m128i red = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(Load32(c.source + i))), zero), zero);
        Store128(c.destination + 4 * i, _mm_or_si128(_mm_slli_epi32(red, 8), Mask32(0xFFFF00FF)));
    }
}
void VectorRFloatToARGB32(const BlitRowContext& c)
{
    for (uint64_t i = 0; i < c.count; i += 4)
    {
        const __m128i red = FloatsToUnorm8(_mm_loadu_ps(reinterpret_cast<const float*>(c.source + 4 * i)));
        Store128(c.destination + 4 * i, _mm_or_si128(_mm_slli_epi32(red, 8), Mask32(0xFFFF00FF)));
    }
}
void VectorRGBAFloatToARGB32(const BlitRowContext& c)
{
    for (uint64_t i = 0; i < c.count; i += 4)
    {
        const float* s = reinterpret_cast<const float*>(c.source + 16 * i);
        const __m128i rgba = PackBytes(FloatsToUnorm8(_mm_loadu_ps(s)), FloatsToUnorm8(_mm_loadu_ps(s + 4)), FloatsToUnorm8(_mm_loadu_ps(s + 8)),
            FloatsToUnorm8(_mm_loadu_ps(s + 12)));
        Store128(c.destination + 4 * i, RotateLeft8(rgba));
    }
}
// One byte of each ARGB32 pixel (the shift picks it) into a one-byte format.
template<int Shift>
void VectorARGB32ToByte(const BlitRowContext& c)
{
    for (uint64_t i = 0; i < c.count; i += 4)
    {
        const __m128i v = _mm_and_si128(_mm_srli_epi32(Load128(c.source + 4 * i), Shift), Mask32(0xFF));
        const __m128i packed = _mm_packs_epi32(v, v);
        Store32(c.destination + i, uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(packed, packed))));
    }
}
// ARGB32 pixels as four float components each, in RGBA or in ARGB order.
template<bool ToRGBA>
void VectorARGB32ToFloats(const BlitRowContext& c)
{
    for (uint64_t i = 0; i < c.count; i += 4)
    {
        const __m128i w = Load128(c.source + 4 * i);
        StoreBytesAsFloats(c.destination + 16 * i, ToRGBA ? RotateRight8(w) : w);
    }
}
#endif

// ---------------------------------------------------------------------------------------------
// The table

using KernelTable = ConversionKernel[kBlitFormatIndexCount][kBlitFormatIndexCount];

template<TextureFormat S, TextureFormat D>
void Add(KernelTable& table)
{
    if constexpr (S != D)
        table[GetBlitFormatIndex(S)][GetBlitFormatIndex(D)].scalar = &ConvertRow<S, D>;
}

template<TextureFormat... Ds>
struct Targets
{
    template<TextureFormat S>
    static void From(KernelTable& table)
    {
        (Add<S, Ds>(table), ...);
    }
};

// Every ordered pair of different formats of the list.
template<TextureFormat... Fs>
void AddAllPairs(KernelTable& table)
{
    (Targets<Fs...>::template From<Fs>(table), ...);
}

void SetVector(KernelTable& table, TextureFormat source, TextureFormat destination, BlitRowFunction vector, uint32_t granularity, uint32_t readAhead)
{
    ConversionKernel& kernel = table[GetBlitFormatIndex(source)][GetBlitFormatIndex(destination)];
    kernel.vector = vector;
    kernel.flags = uint16_t(granularity | (readAhead << 8));
}
} // namespace convertkernels
} // namespace

void FillConversionKernelTable(ConversionKernel (&table)[kBlitFormatIndexCount][kBlitFormatIndexCount])
{
    using namespace convertkernels;
    constexpr TextureFormat A = kTexFormatARGB32;
    Targets<kTexFormatAlpha8, kTexFormatRGB565, kTexFormatRGB24, kTexFormatARGB1555, kTexFormatARGB4444, kTexFormatBGR24, kTexFormatABGR32,
        kTexFormatRGBA4444, kTexFormatBGRA32, kTexFormatRGBA32, kTexFormatR8, kTexFormatRG16, kTexFormatR16, kTexFormatRFloat, kTexFormatRGFloat,
        kTexFormatRGBFloat, kTexFormatRGBAFloat, kTexFormatARGBFloat, kTexFormatRHalf, kTexFormatRGHalf, kTexFormatRGBAHalf,
        kTexFormatRGB9E5Float>::From<A>(table);
    Add<kTexFormatAlpha8, A>(table);
    Add<kTexFormatBGR24, A>(table);
    Add<kTexFormatABGR32, A>(table);
    Targets<A, kTexFormatRGB24, kTexFormatARGB4444, kTexFormatBGR24>::From<kTexFormatRGB565>(table);
    Targets<A, kTexFormatRGB565, kTexFormatARGB4444>::From<kTexFormatRGB24>(table);
    Targets<A, kTexFormatRGBA32>::From<kTexFormatARGB1555>(table);
    Targets<A, kTexFormatRGB565, kTexFormatRGB24, kTexFormatABGR32>::From<kTexFormatARGB4444>(table);
    Targets<A, kTexFormatABGR32>::From<kTexFormatRGBA4444>(table);
    Targets<A, kTexFormatABGR32, kTexFormatRGBA32>::From<kTexFormatBGRA32>(table);
    Targets<A, kTexFormatARGB1555, kTexFormatABGR32>::From<kTexFormatRGBA32>(table);
    Targets<A, kTexFormatRFloat>::From<kTexFormatR8>(table);
    Targets<A, kTexFormatRGFloat>::From<kTexFormatRG16>(table);
    Targets<A, kTexFormatARGBFloat>::From<kTexFormatR16>(table);
    // The float and half formats: ARGB32 and one another, plus their own extra pairs.
    Targets<A>::From<kTexFormatRFloat>(table);
    Targets<A>::From<kTexFormatRGFloat>(table);
    Targets<A>::From<kTexFormatRGBFloat>(table);
    Targets<A>::From<kTexFormatRGBAFloat>(table);
    Targets<A>::From<kTexFormatARGBFloat>(table);
    Targets<A>::From<kTexFormatRHalf>(table);
    Targets<A>::From<kTexFormatRGHalf>(table);
    Targets<A>::From<kTexFormatRGBAHalf>(table);
    AddAllPairs<kTexFormatRFloat, kTexFormatRGFloat, kTexFormatRGBFloat, kTexFormatRGBAFloat, kTexFormatARGBFloat, kTexFormatRHalf, kTexFormatRGHalf,
        kTexFormatRGBAHalf>(table);
    Add<kTexFormatRFloat, kTexFormatR8>(table);
    Add<kTexFormatRGBAFloat, kTexFormatRGB9E5Float>(table);
    Add<kTexFormatARGBFloat, kTexFormatR16>(table);
    Targets<A, kTexFormatRGBAFloat>::From<kTexFormatRGB9E5Float>(table);

#if defined(__SSE2__)
    SetVector(table, kTexFormatRGB24, A, &VectorRGB24ToARGB32, 4, 4);
    SetVector(table, kTexFormatBGR24, A, &VectorBGR24ToARGB32, 4, 4);
    SetVector(table, A, kTexFormatRGB24, &VectorARGB32ToRGB24, 4, 4);
    SetVector(table, A, kTexFormatBGR24, &VectorARGB32ToBGR24, 4, 4);
    SetVector(table, kTexFormatRGBFloat, A, &VectorRGBFloatToARGB32, 4, 4);
    SetVector(table, kTexFormatRGFloat, A, &VectorRGFloatToARGB32, 4, 8);
    SetVector(table, kTexFormatRFloat, kTexFormatR8, &VectorRFloatToR8, 16, 0);
    SetVector(table, kTexFormatR8, kTexFormatRFloat, &VectorBytesToFloats, 16, 0);
    SetVector(table, kTexFormatRG16, kTexFormatRGFloat, &VectorBytesToFloats, 8, 0);
    SetVector(table, kTexFormatRGBA32, A, &Vector32To32<&RotateLeft8>, 4, 0);
    SetVector(table, kTexFormatRGBA32, kTexFormatABGR32, &Vector32To32<&Swap32>, 4, 0);
    SetVector(table, kTexFormatBGRA32, A, &Vector32To32<&Swap32>, 4, 0);
    SetVector(table, kTexFormatBGRA32, kTexFormatRGBA32, &Vector32To32<&SwapRedBlue>, 4, 0);
    SetVector(table, kTexFormatBGRA32, kTexFormatABGR32, &Vector32To32<&RotateLeft8>, 4, 0);
    SetVector(table, kTexFormatABGR32, A, &Vector32To32<&SwapBytes13>, 4, 0);
    SetVector(table, kTexFormatR8, A, &VectorR8ToARGB32, 4, 0);
    SetVector(table, kTexFormatRFloat, A, &VectorRFloatToARGB32, 4, 0);
    SetVector(table, kTexFormatRGBAFloat, A, &VectorRGBAFloatToARGB32, 4, 0);
    SetVector(table, A, kTexFormatAlpha8, &VectorARGB32ToByte<0>, 4, 0);
    SetVector(table, A, kTexFormatRGBA32, &Vector32To32<&RotateRight8>, 4, 0);
    SetVector(table, A, kTexFormatBGRA32, &Vector32To32<&Swap32>, 4, 0);
    SetVector(table, A, kTexFormatABGR32, &Vector32To32<&SwapBytes13>, 4, 0);
    SetVector(table, A, kTexFormatR8, &VectorARGB32ToByte<8>, 4, 0);
    SetVector(table, A, kTexFormatRGBAFloat, &VectorARGB32ToFloats<true>, 4, 0);
    SetVector(table, A, kTexFormatARGBFloat, &VectorARGB32ToFloats<false>, 4, 0);
#endif
}
