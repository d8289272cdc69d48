// The renderer's real-time lightmap (the GI atlas's irradiance) as it is, at its UVs placed by
// its real-time lightmap scale and offset.
#ifdef VERTEX
#version 300 es
uniform highp mat4 kestu_ObjectToWorld;
uniform highp mat4 kestu_MatrixVP;
uniform highp vec4 kestu_DynamicLightmapST;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
out highp vec2 vs_TEXCOORD0;
void main()
{
    vs_TEXCOORD0 = in_TEXCOORD0 * kestu_DynamicLightmapST.xy + kestu_DynamicLightmapST.zw;
    gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
#version 300 es
precision highp float;
uniform highp sampler2D kestu_DynamicLightmap;
in highp vec2 vs_TEXCOORD0;
layout(location = 0) out highp vec4 out_Color;
void main()
{
    out_Color = vec4(texture(kestu_DynamicLightmap, vs_TEXCOORD0).rgb, 1.0);
}
#endif
