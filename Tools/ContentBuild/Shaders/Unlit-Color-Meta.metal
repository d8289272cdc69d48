// The real-time GI's view of the surface (see Unlit-Color-Meta.glsl): its triangles laid out in
// the GI system's texel space by its UVs and its albedo, the material's _Color, bounded.
#include <metal_stdlib>
using namespace metal;
#ifdef VERTEX
struct VGlobals
{
    float4x4 kestu_MatrixVP;
    float4 kestu_LightmapST;
    float4 kestu_DynamicLightmapST;
    float4 kestu_MetaVertexControl;
};
struct Attributes
{
    float4 position [[attribute(0)]];
    float2 texcoord0 [[attribute(1)]];
};
vertex float4 xlatMtlMain(Attributes in [[stage_in]], constant VGlobals& globals [[buffer(0)]])
{
    const float4 st = globals.kestu_MetaVertexControl.x > 0.0 ? globals.kestu_LightmapST : globals.kestu_DynamicLightmapST;
    return globals.kestu_MatrixVP * float4(in.texcoord0 * st.xy + st.zw, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
struct FGlobals
{
    float4 _Color;
    float4 kestu_MetaFragmentControl;
    float kestu_OneOverOutputBoost;
    float kestu_MaxOutputValue;
};
fragment float4 xlatMtlMain(constant FGlobals& globals [[buffer(0)]])
{
    if (globals.kestu_MetaFragmentControl.x > 0.0)
        return float4(clamp(pow(globals._Color.rgb, float3(globals.kestu_OneOverOutputBoost)), 0.0, globals.kestu_MaxOutputValue), 1.0);
    return float4(0.0, 0.0, 0.0, 1.0);
}
#endif
