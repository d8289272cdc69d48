// The real-time GI's view of the surface: its triangles laid out in the GI system's texel space
// (the meshes here carry one UV set, which serves as their lightmap UVs: kestu_MetaVertexControl.x
// places them by kestu_LightmapST, .y by kestu_DynamicLightmapST) and its albedo, the texture
// tiled and offset by _MainTex_ST. An unlit surface adds no emission of its own.
#ifdef VERTEX
#version 300 es
uniform highp mat4 kestu_MatrixVP;
uniform highp vec4 kestu_LightmapST;
uniform highp vec4 kestu_DynamicLightmapST;
uniform highp vec4 kestu_MetaVertexControl;
uniform highp vec4 _MainTex_ST;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
out highp vec2 vs_TEXCOORD0;
void main()
{
    highp vec4 st = kestu_MetaVertexControl.x > 0.0 ? kestu_LightmapST : kestu_DynamicLightmapST;
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    gl_Position = kestu_MatrixVP * vec4(in_TEXCOORD0 * st.xy + st.zw, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
#version 300 es
precision highp float;
uniform mediump sampler2D _MainTex;
uniform highp vec4 kestu_MetaFragmentControl;
uniform highp float kestu_OneOverOutputBoost;
uniform highp float kestu_MaxOutputValue;
in highp vec2 vs_TEXCOORD0;
layout(location = 0) out highp vec4 out_Color;
void main()
{
    // Albedo as the surface shows it: the target stores a linear project's (linear) colour
    // sRGB-encoded and a gamma project's colour as it is, so the stored texels are the colour in
    // gamma space either way. The boost brightens; the bound keeps every bounce losing light.
    highp vec3 albedo = texture(_MainTex, vs_TEXCOORD0).rgb;
    if (kestu_MetaFragmentControl.x > 0.0)
        out_Color = vec4(clamp(pow(albedo, vec3(kestu_OneOverOutputBoost)), 0.0, kestu_MaxOutputValue), 1.0);
    else
        out_Color = vec4(0.0, 0.0, 0.0, 1.0);
}
#endif
