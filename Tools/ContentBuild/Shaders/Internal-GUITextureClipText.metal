// GUI text cut to the GUI's visible rectangle: the vertex colour times the material's colour, its
// alpha times the font texture's coverage and the GUI clip texture's alpha.
#include <metal_stdlib>
using namespace metal;
#ifdef VERTEX
struct KestuPerDraw
{
    float4x4 kestu_ObjectToWorld;
};
struct VGlobals
{
    float4x4 kestu_MatrixV;
    float4x4 kestu_MatrixVP;
    float4x4 kestu_GUIClipTextureMatrix;
    float4 _Color;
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
    float2 texcoord1;
};
vertex Varyings xlatMtlMain(Attributes in [[stage_in]], constant VGlobals& globals [[buffer(0)]], constant KestuPerDraw& perDraw [[buffer(1)]])
{
    Varyings out;
    const float4 world = perDraw.kestu_ObjectToWorld * float4(in.position.xyz, 1.0);
    out.color = half4(in.color * globals._Color);
    out.texcoord0 = in.texcoord0;
    out.texcoord1 = (globals.kestu_GUIClipTextureMatrix * (globals.kestu_MatrixV * world)).xy;
    out.position = globals.kestu_MatrixVP * world;
    return out;
}
#endif
#ifdef FRAGMENT
struct Varyings
{
    float4 position [[position]];
    half4 color;
    float2 texcoord0;
    float2 texcoord1;
};
fragment half4 xlatMtlMain(Varyings in [[stage_in]], texture2d<half> _MainTex [[texture(0)]], sampler sampler_MainTex [[sampler(0)]],
    texture2d<half> _GUIClipTexture [[texture(1)]], sampler sampler_GUIClipTexture [[sampler(1)]])
{
    return half4(in.color.rgb, in.color.a * _MainTex.sample(sampler_MainTex, in.texcoord0).a * _GUIClipTexture.sample(sampler_GUIClipTexture, in.texcoord1).a);
}
#endif
