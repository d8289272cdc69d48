// The copy blit that carries depth along: the colour of the source texture and, into the
// target's depth, the camera depth texture at the same place (a global, so not a property).
#ifdef VERTEX
#version 300 es
uniform highp mat4 kestu_ObjectToWorld;
uniform highp mat4 kestu_MatrixVP;
uniform highp vec4 _MainTex_ST;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
out highp vec2 vs_TEXCOORD0;
void main()
{
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
#version 300 es
precision highp float;
uniform highp sampler2D _MainTex;
uniform highp sampler2D _CameraDepthTexture;
in highp vec2 vs_TEXCOORD0;
layout(location = 0) out highp vec4 out_Color;
void main()
{
    out_Color = texture(_MainTex, vs_TEXCOORD0);
    gl_FragDepth = texture(_CameraDepthTexture, vs_TEXCOORD0).r;
}
#endif
