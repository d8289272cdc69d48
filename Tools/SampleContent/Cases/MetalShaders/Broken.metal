// A vertex program that compiles and a fragment program that stops the compiler.
#include <metal_stdlib>
using namespace metal;
#ifdef VERTEX
struct Attributes
{
    float4 position [[attribute(0)]];
};
vertex float4 xlatMtlMain(Attributes in [[stage_in]])
{
    return float4(in.position.xyz, 1.0);
}
#endif
#ifdef FRAGMENT
#error this fragment program is broken on purpose
fragment half4 xlatMtlMain()
{
    return half4(1.0);
}
#endif
