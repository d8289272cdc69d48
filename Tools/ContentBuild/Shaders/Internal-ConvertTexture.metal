// One face (_faceIndex) of a cube unfolded into a 2D texture, row for row as the face is stored.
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
struct FGlobals
{
    float _faceIndex;
};
fragment float4 xlatMtlMain(Varyings in [[stage_in]], constant FGlobals& globals [[buffer(0)]], texturecube<float> _MainTex [[texture(0)]],
    sampler sampler_MainTex [[sampler(0)]])
{
    const float s = in.texcoord0.x * 2.0 - 1.0;
    const float t = in.texcoord0.y * 2.0 - 1.0;
    const int face = int(globals._faceIndex + 0.5);
    float3 direction;
    if (face == 0)
        direction = float3(1.0, -t, -s);
    else if (face == 1)
        direction = float3(-1.0, -t, s);
    else if (face == 2)
        direction = float3(s, 1.0, t);
    else if (face == 3)
        direction = float3(s, -1.0, -t);
    else if (face == 4)
        direction = float3(s, -t, 1.0);
    else
        direction = float3(-s, -t, -1.0);
    return _MainTex.sample(sampler_MainTex, direction);
}
#endif
