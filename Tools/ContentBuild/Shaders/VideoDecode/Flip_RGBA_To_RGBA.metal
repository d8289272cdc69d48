// An RGBA picture turned upside down.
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
// The movie's colour is gamma-encoded; in linear colour space the pass hands linear colour on,
// as every shader's output is (an sRGB target stores it encoded again).
static float4 ToOutputColour(float4 c)
{
#ifdef KESTU_LINEAR_COLORSPACE
    c.rgb = mix(c.rgb / 12.92, pow((c.rgb + 0.055) / 1.055, float3(2.4)), step(float3(0.04045), c.rgb));
#endif
    return c;
}
fragment float4 xlatMtlMain(Varyings in [[stage_in]], texture2d<float> _MainTex [[texture(0)]], sampler sampler_MainTex [[sampler(0)]])
{
    return ToOutputColour(_MainTex.sample(sampler_MainTex, float2(in.texcoord0.x, 1.0 - in.texcoord0.y)));
}
#endif
