// A video picture drawn into a camera's view, its alpha scaled by _AlphaParam (one eye: the
// right eye's texture offset has no use here).
#ifdef VERTEX
#version 300 es
uniform highp mat4 kestu_ObjectToWorld;
uniform highp mat4 kestu_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
out highp vec2 vs_TEXCOORD0;
void main()
{
    vs_TEXCOORD0 = in_TEXCOORD0;
    gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
#version 300 es
precision highp float;
uniform highp sampler2D _MainTex;
uniform highp float _AlphaParam;
in highp vec2 vs_TEXCOORD0;
layout(location = 0) out highp vec4 out_Color;
void main()
{
    highp vec4 colour = texture(_MainTex, vs_TEXCOORD0);
    out_Color = vec4(colour.rgb, colour.a * _AlphaParam);
}
#endif
