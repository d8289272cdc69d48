// What a shader that cannot run here draws with: solid magenta.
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
};
vertex float4 xlatMtlMain(Attributes in [[stage_in]], constant VGlobals& globals [[buffer(0)]], constant KestuPerDraw& perDraw [[buffer(1)]])
{
    return globals.kestu_MatrixVP * (perDraw.kestu_ObjectToWorld * float4(in.position.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
fragment half4 xlatMtlMain()
{
    return half4(1.0, 0.0, 1.0, 1.0);
}
#endif
