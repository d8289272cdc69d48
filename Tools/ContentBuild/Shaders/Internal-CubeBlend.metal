// Two cubes read at level _Level along the face's direction, mixed by _value (1: all of _TexA).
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
    float3 texcoord0 [[attribute(1)]];
};
struct Varyings
{
    float4 position [[position]];
    float3 texcoord0;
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
    float3 texcoord0;
};
struct FGlobals
{
    float _value;
    float _Level;
};
fragment float4 xlatMtlMain(Varyings in [[stage_in]], constant FGlobals& globals [[buffer(0)]], texturecube<float> _TexA [[texture(0)]],
    sampler sampler_TexA [[sampler(0)]], texturecube<float> _TexB [[texture(1)]], sampler sampler_TexB [[sampler(1)]])
{
    const float4 a = _TexA.sample(sampler_TexA, in.texcoord0, level(globals._Level));
    const float4 b = _TexB.sample(sampler_TexB, in.texcoord0, level(globals._Level));
    return mix(b, a, globals._value);
}
#endif
