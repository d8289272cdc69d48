// Canvas graphics: (texture + _TextureSampleAdd) times the vertex colour and the material's tint,
// cut to _ClipRect when _UseClipRect is set; with KESTU_UI_ALPHACLIP clear pixels are discarded.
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
    float2 canvas;
};
vertex Varyings xlatMtlMain(Attributes in [[stage_in]], constant VGlobals& globals [[buffer(0)]], constant KestuPerDraw& perDraw [[buffer(1)]])
{
    Varyings out;
    out.color = half4(in.color * globals._Color);
    out.texcoord0 = in.texcoord0;
    out.canvas = in.position.xy;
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
    float2 canvas;
};
struct FGlobals
{
    float4 _TextureSampleAdd;
    float4 _ClipRect;
    float _UseClipRect;
};
fragment half4 xlatMtlMain(Varyings in [[stage_in]], constant FGlobals& globals [[buffer(0)]], texture2d<float> _MainTex [[texture(0)]], sampler sampler_MainTex [[sampler(0)]])
{
    if (globals._UseClipRect != 0.0 && (in.canvas.x < globals._ClipRect.x || in.canvas.y < globals._ClipRect.y || in.canvas.x >= globals._ClipRect.z ||
                                         in.canvas.y >= globals._ClipRect.w))
        discard_fragment();
    const half4 color = half4(_MainTex.sample(sampler_MainTex, in.texcoord0) + globals._TextureSampleAdd) * in.color;
#ifdef KESTU_UI_ALPHACLIP
    if (color.a < 0.001)
        discard_fragment();
#endif
    return color;
}
#endif
