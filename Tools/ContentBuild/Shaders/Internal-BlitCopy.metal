// The copy blit: the source texture over the quad, tiled and offset by _MainTex_ST.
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
    float4 _MainTex_ST;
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
    out.texcoord0 = in.texcoord0 * globals._MainTex_ST.xy + globals._MainTex_ST.zw;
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
fragment float4 xlatMtlMain(Varyings in [[stage_in]], texture2d<float> _MainTex [[texture(0)]], sampler sampler_MainTex [[sampler(0)]])
{
    return _MainTex.sample(sampler_MainTex, in.texcoord0);
}
#endif
