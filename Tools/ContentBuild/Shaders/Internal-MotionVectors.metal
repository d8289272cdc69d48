// Per-object motion: this frame's non-jittered and last frame's positions (last frame's object
// matrix _PreviousM), their screen difference halved; _ForceNoMotion writes none. The drawn
// position is pushed by _MotionVectorDepthBias in clip space.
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
    float4x4 _PreviousM;
    float4x4 _PreviousVP;
    float4x4 _NonJitteredVP;
    float _MotionVectorDepthBias;
};
struct Attributes
{
    float4 position [[attribute(0)]];
};
struct Varyings
{
    float4 position [[position]];
    float4 current;
    float4 previous;
};
vertex Varyings xlatMtlMain(Attributes in [[stage_in]], constant VGlobals& globals [[buffer(0)]], constant KestuPerDraw& perDraw [[buffer(1)]])
{
    Varyings out;
    const float4 position = float4(in.position.xyz, 1.0);
    const float4 world = perDraw.kestu_ObjectToWorld * position;
    out.position = globals.kestu_MatrixVP * world;
    out.position.z += globals._MotionVectorDepthBias * out.position.w;
    out.current = globals._NonJitteredVP * world;
    out.previous = globals._PreviousVP * (globals._PreviousM * position);
    return out;
}
#endif
#ifdef FRAGMENT
struct Varyings
{
    float4 position [[position]];
    float4 current;
    float4 previous;
};
struct FGlobals
{
    float _ForceNoMotion;
};
fragment float4 xlatMtlMain(Varyings in [[stage_in]], constant FGlobals& globals [[buffer(0)]])
{
    const float2 motion = (in.current.xy / in.current.w - in.previous.xy / in.previous.w) * 0.5;
    return globals._ForceNoMotion > 0.5 ? float4(0.0) : float4(motion, 0.0, 1.0);
}
#endif
