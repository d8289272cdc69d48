// Lines and shapes the engine draws itself: each vertex carries its colour.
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
};
struct Varyings
{
    float4 position [[position]];
    half4 color;
};
vertex Varyings xlatMtlMain(Attributes in [[stage_in]], constant VGlobals& globals [[buffer(0)]], constant KestuPerDraw& perDraw [[buffer(1)]])
{
    Varyings out;
    out.color = half4(in.color);
    out.position = globals.kestu_MatrixVP * (perDraw.kestu_ObjectToWorld * float4(in.position.xyz, 1.0));
    return out;
}
#endif
#ifdef FRAGMENT
struct Varyings
{
    float4 position [[position]];
    half4 color;
};
fragment half4 xlatMtlMain(Varyings in [[stage_in]])
{
    return in.color;
}
#endif
