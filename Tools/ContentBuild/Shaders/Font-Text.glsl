// Text: the vertex colour times the material's colour, its alpha times the coverage the font
// texture holds in its single (alpha) channel, blended SrcAlpha, OneMinusSrcAlpha.
#ifdef VERTEX
#version 300 es
uniform highp mat4 kestu_ObjectToWorld;
uniform highp mat4 kestu_MatrixVP;
uniform mediump vec4 _Color;
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
out mediump vec4 vs_COLOR0;
out highp vec2 vs_TEXCOORD0;
void main()
{
    vs_COLOR0 = in_COLOR0 * _Color;
    vs_TEXCOORD0 = in_TEXCOORD0;
    gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
uniform mediump sampler2D _MainTex;
in mediump vec4 vs_COLOR0;
in highp vec2 vs_TEXCOORD0;
layout(location = 0) out mediump vec4 out_Color;
void main()
{
    out_Color = vec4(vs_COLOR0.rgb, vs_COLOR0.a * texture(_MainTex, vs_TEXCOORD0).a);
}
#endif
