// Luma in _MainTex, U and V in _SecondTex and _ThirdTex (one-channel planes): opaque colour.
#include <metal_stdlib>
using namespace metal;
#ifdef VERTEX
struct KestuPerDraw
{
    float4x4 kestu_ObjectToWorld;
};
struct VGlobals
{
    float4x4 kestu_MatrixVP;
};
struct Attributes
{
    float4 position [[attribute(0)]];
    float2 texcoord0 [[attribute(1)]];
};
struct Varyings
{
    float4 position [[position]];
    float2 texcoord0;
};
vertex Varyings xlatMtlMain(Attributes in [[stage_in]], constant VGlobals& globals [[buffer(0)]], constant KestuPerDraw& perDraw [[buffer(1)]])
{
    Varyings out;
    out.texcoord0 = in.texcoord0;
    out.position = globals.kestu_MatrixVP * (perDraw.kestu_ObjectToWorld * float4(in.position.xyz, 1.0));
    return out;
}
#endif
#ifdef FRAGMENT
struct Varyings
{
    float4 position [[position]];
    float2 texcoord0;
};
// BT.601 video range, the CPU converter's constants (in 64ths), on 0..255 samples.
static float3 YCbCrToRGB(float y, float u, float v)
{
    const float c = 74.0 * y;
    return clamp(float3(c + 102.0 * v - 14240.0, c - 52.0 * v - 25.0 * u + 8672.0, c + 127.0 * u - 17440.0) / (64.0 * 255.0), 0.0, 1.0);
}
// The movie's colour is gamma-encoded; in linear colour space the pass hands linear colour on,
// as every shader's output is (an sRGB target stores it encoded again).
static float4 ToOutputColour(float4 c)
{
#ifdef KESTU_LINEAR_COLORSPACE
    c.rgb = mix(c.rgb / 12.92, pow((c.rgb + 0.055) / 1.055, float3(2.4)), step(float3(0.04045), c.rgb));
#endif
    return c;
}
fragment float4 xlatMtlMain(Varyings in [[stage_in]], texture2d<float> _MainTex [[texture(0)]], texture2d<float> _SecondTex [[texture(1)]], texture2d<float> _ThirdTex [[texture(2)]])
{
    // The luma sample under the pixel and the chroma sample its 2 x 2 block shares, fetched by
    // index: with an odd side the chroma plane is half a sample wider than half the luma.
    const int2 size = int2(_MainTex.get_width(), _MainTex.get_height());
    const int2 luma = min(int2(in.texcoord0 * float2(size)), size - 1);
    const int2 chroma = luma / 2;
    return ToOutputColour(float4(YCbCrToRGB(_MainTex.read(uint2(luma)).a * 255.0, _SecondTex.read(uint2(chroma)).a * 255.0, _ThirdTex.read(uint2(chroma)).a * 255.0), 1.0));
}
#endif
