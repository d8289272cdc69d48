// The cube read at level _Level (fractional levels blend two mips when the cube filters
// trilinearly) along the face's direction.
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
    float _Level;
};
fragment float4 xlatMtlMain(Varyings in [[stage_in]], constant FGlobals& globals [[buffer(0)]], texturecube<float> _MainTex [[texture(0)]], sampler sampler_MainTex [[sampler(0)]])
{
    return _MainTex.sample(sampler_MainTex, in.texcoord0, level(globals._Level));
}
#endif
