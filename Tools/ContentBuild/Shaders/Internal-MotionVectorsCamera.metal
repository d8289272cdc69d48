// The camera's own motion over the whole view: each pixel's world position rebuilt from the
// camera's depth texture along the ray through it (the quad's normal: the camera-space corner at
// the near plane), projected with this frame's non-jittered and last frame's view-projection.
#include <metal_stdlib>
using namespace metal;
#ifdef VERTEX
struct VGlobals
{
    float4x4 kestu_MatrixVP;
};
struct Attributes
{
    float4 position [[attribute(0)]];
    float3 normal [[attribute(1)]];
};
struct Varyings
{
    float4 position [[position]];
    float3 ray;
    float2 uv;
};
vertex Varyings xlatMtlMain(Attributes in [[stage_in]], constant VGlobals& globals [[buffer(0)]])
{
    Varyings out;
    out.position = globals.kestu_MatrixVP * float4(in.position.xyz, 1.0);
    out.ray = in.normal;
    out.uv = in.position.xy;
    return out;
}
#endif
#ifdef FRAGMENT
struct Varyings
{
    float4 position [[position]];
    float3 ray;
    float2 uv;
};
struct FGlobals
{
    float4 _ZBufferParams;
    float4 _ProjectionParams;
    float4x4 kestu_CameraToWorld;
    float4x4 _PreviousVP;
    float4x4 _NonJitteredVP;
};
fragment float4 xlatMtlMain(Varyings in [[stage_in]], constant FGlobals& globals [[buffer(0)]], texture2d<float> _CameraDepthTexture [[texture(0)]],
    sampler sampler_CameraDepthTexture [[sampler(0)]])
{
    const float depth = _CameraDepthTexture.sample(sampler_CameraDepthTexture, in.uv).r;
    const float distance = globals._ProjectionParams.z / (globals._ZBufferParams.x * depth + globals._ZBufferParams.y);
    const float3 cameraPosition = in.ray * (distance / in.ray.z);
    const float4 world = globals.kestu_CameraToWorld * float4(cameraPosition, 1.0);
    const float4 current = globals._NonJitteredVP * world;
    const float4 previous = globals._PreviousVP * world;
    return float4((current.xy / current.w - previous.xy / previous.w) * 0.5, 0.0, 1.0);
}
#endif
