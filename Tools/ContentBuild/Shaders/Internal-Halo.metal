// Halos: the strip's vertex colour (already faded by distance) times the falloff texture's
// alpha, added to what is there.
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
    float4 color [[attribute(1)]];
    float2 texcoord0 [[attribute(2)]];
};
struct Varyings
{
    float4 position [[position]];
    half4 color;
    float2 texcoord0;
};
vertex Varyings xlatMtlMain(Attributes in [[stage_in]], constant VGlobals& globals [[buffer(0)]], constant KestuPerDraw& perDraw [[buffer(1)]])
{
    Varyings out;
    out.color = half4(in.color);
    out.texcoord0 = in.texcoord0;
    out.position = globals.kestu_MatrixVP * (perDraw.kestu_ObjectToWorld * float4(in.position.xyz, 1.0));
    return out;
}
#endif
#ifdef FRAGMENT
struct Varyings
{
    float4 position [[position]];
    half4 color;
    float2 texcoord0;
};
fragment half4 xlatMtlMain(Varyings in [[stage_in]], texture2d<half> _HaloFalloff [[texture(0)]], sampler sampler_HaloFalloff [[sampler(0)]])
{
    return in.color * _HaloFalloff.sample(sampler_HaloFalloff, in.texcoord0).a;
}
#endif
