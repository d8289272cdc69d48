// The deferred normals (world space, in the G-buffer's third texture) turned to view space and
// folded, with the camera's linear depth spread over the other two channels.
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
    out.texcoord0 = in.texcoord0;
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
    float4x4 kestu_WorldToCamera;
    float4 _ZBufferParams;
    float4 _ProjectionParams;
    float4 kestu_OrthoParams;
};
fragment half4 xlatMtlMain(Varyings in [[stage_in]], constant FGlobals& globals [[buffer(0)]], texture2d<float> _CameraDepthTexture [[texture(0)]],
    sampler sampler_CameraDepthTexture [[sampler(0)]], texture2d<float> _CameraGBufferTexture2 [[texture(1)]], sampler sampler_CameraGBufferTexture2 [[sampler(1)]])
{
    const float3 world = _CameraGBufferTexture2.sample(sampler_CameraGBufferTexture2, in.texcoord0).xyz * 2.0 - 1.0;
    float3 n = float3x3(globals.kestu_WorldToCamera[0].xyz, globals.kestu_WorldToCamera[1].xyz, globals.kestu_WorldToCamera[2].xyz) * world;
    n.z = -n.z;
    n = normalize(n);
    const float2 folded = n.xy / (n.z + 1.0) / 1.7777 * 0.5 + 0.5;
    const float z = _CameraDepthTexture.sample(sampler_CameraDepthTexture, in.texcoord0).r;
    const float perspective = 1.0 / (globals._ZBufferParams.x * z + globals._ZBufferParams.y);
    const float orthographic = (globals._ProjectionParams.y + z * (globals._ProjectionParams.z - globals._ProjectionParams.y)) * globals._ProjectionParams.w;
    const float linear = mix(perspective, orthographic, globals.kestu_OrthoParams.w);
    float2 depth = fract(float2(1.0, 255.0) * clamp(linear, 0.0, 0.999));
    depth.x -= depth.y / 255.0;
    return half4(float4(folded, depth));
}
#endif
