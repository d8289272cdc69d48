// Textures the GUI draws into screen rectangles: the texel times the vertex colour. In a linear
// project the GUI's colours stay in gamma space, so the texel is brought there by hand.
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
    out.texcoord0 = in.texcoord0 * globals._MainTex_ST.xy + globals._MainTex_ST.zw;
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
struct FGlobals
{
    float _ManualTex2SRGB;
};
fragment half4 xlatMtlMain(Varyings in [[stage_in]], constant FGlobals& globals [[buffer(0)]], texture2d<float> _MainTex [[texture(0)]], sampler sampler_MainTex [[sampler(0)]])
{
    float4 texel = _MainTex.sample(sampler_MainTex, in.texcoord0);
    if (globals._ManualTex2SRGB > 0.5)
        texel.rgb = max(1.055 * pow(max(texel.rgb, float3(0.0)), float3(0.416666667)) - 0.055, float3(0.0));
    return half4(texel) * in.color;
}
#endif
