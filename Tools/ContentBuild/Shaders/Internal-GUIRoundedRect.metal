// GUI rectangles with rounded corners and borders: the texel times the vertex colour, its alpha
// times the coverage of the rounded box (less the inner box when the borders leave one).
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
    float2 guiPosition;
};
vertex Varyings xlatMtlMain(Attributes in [[stage_in]], constant VGlobals& globals [[buffer(0)]], constant KestuPerDraw& perDraw [[buffer(1)]])
{
    Varyings out;
    out.color = half4(in.color);
    out.texcoord0 = in.texcoord0 * globals._MainTex_ST.xy + globals._MainTex_ST.zw;
    out.guiPosition = in.position.xy;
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
    float2 guiPosition;
};
struct FGlobals
{
    float4 _Rect;
    float4 _CornerRadiuses;
    float4 _BorderWidths;
    float _ManualTex2SRGB;
};
static float RoundedBoxDistance(float2 p, float2 size, float radius)
{
    const float2 q = abs(p - size * 0.5) - (size * 0.5 - float2(radius));
    return length(max(q, float2(0.0))) + min(max(q.x, q.y), 0.0) - radius;
}
fragment half4 xlatMtlMain(Varyings in [[stage_in]], constant FGlobals& globals [[buffer(0)]], texture2d<float> _MainTex [[texture(0)]],
    sampler sampler_MainTex [[sampler(0)]])
{
    const float2 p = in.guiPosition - globals._Rect.xy;
    const float2 size = globals._Rect.zw;
    const bool left = p.x < size.x * 0.5;
    const bool top = p.y < size.y * 0.5;
    const float4 radii = globals._CornerRadiuses;
    const float4 borders = globals._BorderWidths;
    const float radius = left ? (top ? radii.x : radii.w) : (top ? radii.y : radii.z);
    float coverage = clamp(0.5 - RoundedBoxDistance(p, size, radius), 0.0, 1.0);
    const float2 innerSize = size - float2(borders.x + borders.z, borders.y + borders.w);
    if (innerSize.x > 0.0 && innerSize.y > 0.0)
    {
        const float2 inner = p - borders.xy;
        const float innerRadius = max(radius - max(left ? borders.x : borders.z, top ? borders.y : borders.w), 0.0);
        coverage *= clamp(0.5 + RoundedBoxDistance(inner, innerSize, innerRadius), 0.0, 1.0);
    }
    float4 texel = _MainTex.sample(sampler_MainTex, in.texcoord0);
    if (globals._ManualTex2SRGB > 0.5)
        texel.rgb = max(1.055 * pow(max(texel.rgb, float3(0.0)), float3(0.416666667)) - 0.055, float3(0.0));
    return half4(texel * float4(in.color) * float4(1.0, 1.0, 1.0, coverage));
}
#endif
