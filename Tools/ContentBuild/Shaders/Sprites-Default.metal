// Sprites: the texture times the vertex colour, the material's tint and the renderer's colour,
// written premultiplied for blending One, OneMinusSrcAlpha. _Flip mirrors the sprite's vertices
// in x and y (1 or -1 each).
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
    float4 _Color;
    float4 _RendererColor;
    float4 _Flip;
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
    out.color = half4(in.color * globals._Color * globals._RendererColor);
    out.texcoord0 = in.texcoord0;
    const float3 position = in.position.xyz * float3(globals._Flip.xy, 1.0);
    out.position = globals.kestu_MatrixVP * (perDraw.kestu_ObjectToWorld * float4(position, 1.0));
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
fragment half4 xlatMtlMain(Varyings in [[stage_in]], texture2d<half> _MainTex [[texture(0)]], sampler sampler_MainTex [[sampler(0)]])
{
    const half4 color = _MainTex.sample(sampler_MainTex, in.texcoord0) * in.color;
    return half4(color.rgb * color.a, color.a);
}
#endif
