// Every pixel takes the material's _Color.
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
struct FGlobals
{
    float4 _Color;
};
fragment half4 xlatMtlMain(constant FGlobals& globals [[buffer(0)]])
{
    return half4(globals._Color);
}
#endif
