// The real-time GI's view of the surface (see Unlit-Texture-Meta.glsl): its triangles laid out
// in the GI system's texel space by its UVs and its albedo, the texture, bounded.
#include <metal_stdlib>
using namespace metal;
#ifdef VERTEX
struct VGlobals
{
    float4x4 kestu_MatrixVP;
    float4 kestu_LightmapST;
    float4 kestu_DynamicLightmapST;
    float4 kestu_MetaVertexControl;
    float4 _MainTex_ST;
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
vertex Varyings xlatMtlMain(Attributes in [[stage_in]], constant VGlobals& globals [[buffer(0)]])
{
    const float4 st = globals.kestu_MetaVertexControl.x > 0.0 ? globals.kestu_LightmapST : globals.kestu_DynamicLightmapST;
    Varyings out;
    out.texcoord0 = in.texcoord0 * globals._MainTex_ST.xy + globals._MainTex_ST.zw;
    out.position = globals.kestu_MatrixVP * float4(in.texcoord0 * st.xy + st.zw, 0.0, 1.0);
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
    float4 kestu_MetaFragmentControl;
    float kestu_OneOverOutputBoost;
    float kestu_MaxOutputValue;
};
fragment float4 xlatMtlMain(Varyings in [[stage_in]], constant FGlobals& globals [[buffer(0)]], texture2d<float> _MainTex [[texture(0)]],
    sampler sampler_MainTex [[sampler(0)]])
{
    if (globals.kestu_MetaFragmentControl.x > 0.0)
        return float4(clamp(pow(_MainTex.sample(sampler_MainTex, in.texcoord0).rgb, float3(globals.kestu_OneOverOutputBoost)), 0.0, globals.kestu_MaxOutputValue), 1.0);
    return float4(0.0, 0.0, 0.0, 1.0);
}
#endif
