// View-space normals folded into two channels and the linear depth (times 1 / far) spread over
// the other two.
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
    float4 _ProjectionParams;
};
struct Attributes
{
    float4 position [[attribute(0)]];
    float3 normal [[attribute(1)]];
};
struct Varyings
{
    float4 position [[position]];
    float4 normalDepth;
};
vertex Varyings xlatMtlMain(Attributes in [[stage_in]], constant VGlobals& globals [[buffer(0)]], constant KestuPerDraw& perDraw [[buffer(1)]])
{
    Varyings out;
    const float4 world = perDraw.kestu_ObjectToWorld * float4(in.position.xyz, 1.0);
    out.normalDepth.xyz = float3x3(globals.kestu_MatrixV[0].xyz, globals.kestu_MatrixV[1].xyz, globals.kestu_MatrixV[2].xyz) * (float3x3(perDraw.kestu_ObjectToWorld[0].xyz, perDraw.kestu_ObjectToWorld[1].xyz, perDraw.kestu_ObjectToWorld[2].xyz) * in.normal);
    out.normalDepth.w = -(globals.kestu_MatrixV * world).z * globals._ProjectionParams.w;
    out.position = globals.kestu_MatrixVP * world;
    return out;
}
#endif
#ifdef FRAGMENT
struct Varyings
{
    float4 position [[position]];
    float4 normalDepth;
};
fragment half4 xlatMtlMain(Varyings in [[stage_in]])
{
    const float3 n = normalize(in.normalDepth.xyz);
    const float2 folded = n.xy / (n.z + 1.0) / 1.7777 * 0.5 + 0.5;
    float2 depth = fract(float2(1.0, 255.0) * clamp(in.normalDepth.w, 0.0, 0.999));
    depth.x -= depth.y / 255.0;
    return half4(float4(folded, depth));
}
#endif
