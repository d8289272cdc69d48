// A directional light's shadow term for every screen pixel: the camera depth puts the pixel on
// its view ray, the cascade that holds it gives the shadow-map position, and the map's depth
// comparison mixes 1 - strength (shadowed) with 1 (lit); beyond the last split nothing is
// shadowed.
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
    float3 texcoord1 [[attribute(2)]];
};
struct Varyings
{
    float4 position [[position]];
    float2 texcoord0;
    float3 texcoord1;
};
vertex Varyings xlatMtlMain(Attributes in [[stage_in]], constant VGlobals& globals [[buffer(0)]], constant KestuPerDraw& perDraw [[buffer(1)]])
{
    Varyings out;
    out.texcoord0 = in.texcoord0;
    out.texcoord1 = in.texcoord1;
    out.position = globals.kestu_MatrixVP * (perDraw.kestu_ObjectToWorld * float4(in.position.xyz, 1.0));
    return out;
}
#endif
#ifdef FRAGMENT
struct Varyings
{
    float4 position [[position]];
    float2 texcoord0;
    float3 texcoord1;
};
struct FGlobals
{
    float4x4 kestu_CameraToWorld;
    float4x4 kestu_WorldToShadow0;
    float4x4 kestu_WorldToShadow1;
    float4x4 kestu_WorldToShadow2;
    float4x4 kestu_WorldToShadow3;
    float4 _LightSplitsNear;
    float4 _LightSplitsFar;
    float4 kestu_ShadowSplitSpheres0;
    float4 kestu_ShadowSplitSpheres1;
    float4 kestu_ShadowSplitSpheres2;
    float4 kestu_ShadowSplitSpheres3;
    float4 kestu_ShadowSplitSqRadii;
    float4 _LightShadowData;
    float4 _ZBufferParams;
    float4 _ProjectionParams;
    float4 kestu_OrthoParams;
};
fragment half4 xlatMtlMain(Varyings in [[stage_in]], constant FGlobals& globals [[buffer(0)]], texture2d<float> _CameraDepthTexture [[texture(0)]],
    sampler sampler_CameraDepthTexture [[sampler(0)]], depth2d<float> _ShadowMapTexture [[texture(1)]], sampler sampler_ShadowMapTexture [[sampler(1)]])
{
    const float z = _CameraDepthTexture.sample(sampler_CameraDepthTexture, in.texcoord0).r;
    float3 view = in.texcoord1 / (globals._ZBufferParams.x * z + globals._ZBufferParams.y);
    const float3 orthographic = float3(in.texcoord1.xy, globals._ProjectionParams.y + z * (globals._ProjectionParams.z - globals._ProjectionParams.y));
    view = mix(view, orthographic, globals.kestu_OrthoParams.w);
    const float4 world = globals.kestu_CameraToWorld * float4(view, 1.0);
    float4 inside;
#ifdef SHADOWS_SPLIT_SPHERES
    const float3 d0 = world.xyz - globals.kestu_ShadowSplitSpheres0.xyz;
    const float3 d1 = world.xyz - globals.kestu_ShadowSplitSpheres1.xyz;
    const float3 d2 = world.xyz - globals.kestu_ShadowSplitSpheres2.xyz;
    const float3 d3 = world.xyz - globals.kestu_ShadowSplitSpheres3.xyz;
    inside = float4(float4(dot(d0, d0), dot(d1, d1), dot(d2, d2), dot(d3, d3)) < globals.kestu_ShadowSplitSqRadii);
#else
    inside = float4(float4(view.z) >= globals._LightSplitsNear) * float4(float4(view.z) < globals._LightSplitsFar);
#endif
#ifdef SHADOWS_SINGLE_CASCADE
    inside = float4(inside.x, 0.0, 0.0, 0.0);
#endif
    const float4 weights = float4(inside.x, inside.y * (1.0 - inside.x), inside.z * (1.0 - inside.x) * (1.0 - inside.y),
        inside.w * (1.0 - inside.x) * (1.0 - inside.y) * (1.0 - inside.z));
    const float shadowed = max(max(inside.x, inside.y), max(inside.z, inside.w));
    const float4 coord = (globals.kestu_WorldToShadow0 * world) * weights.x + (globals.kestu_WorldToShadow1 * world) * weights.y +
                         (globals.kestu_WorldToShadow2 * world) * weights.z + (globals.kestu_WorldToShadow3 * world) * weights.w;
    const float lit = _ShadowMapTexture.sample_compare(sampler_ShadowMapTexture, coord.xy, coord.z);
    const float attenuation = mix(globals._LightShadowData.x, 1.0, lit);
    return half4(float4(mix(1.0, attenuation, shadowed)));
}
#endif
