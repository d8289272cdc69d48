// GUI text cut to the GUI's visible rectangle: the vertex colour times the material's colour, its
// alpha times the glyph coverage of the font texture's alpha and the GUI clip texture's alpha at
// the point the clip matrix takes the vertex to (before the projection).
#ifdef VERTEX
#version 300 es
uniform highp mat4 kestu_ObjectToWorld;
uniform highp mat4 kestu_MatrixV;
uniform highp mat4 kestu_MatrixVP;
uniform highp mat4 kestu_GUIClipTextureMatrix;
uniform mediump vec4 _Color;
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
out mediump vec4 vs_COLOR0;
out highp vec2 vs_TEXCOORD0;
out highp vec2 vs_TEXCOORD1;
void main()
{
    highp vec4 world = kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    vs_COLOR0 = in_COLOR0 * _Color;
    vs_TEXCOORD0 = in_TEXCOORD0;
    vs_TEXCOORD1 = (kestu_GUIClipTextureMatrix * (kestu_MatrixV * world)).xy;
    gl_Position = kestu_MatrixVP * world;
}
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
uniform mediump sampler2D _MainTex;
uniform mediump sampler2D _GUIClipTexture;
in mediump vec4 vs_COLOR0;
in highp vec2 vs_TEXCOORD0;
in highp vec2 vs_TEXCOORD1;
layout(location = 0) out mediump vec4 out_Color;
void main()
{
    out_Color = vec4(vs_COLOR0.rgb, vs_COLOR0.a * texture(_MainTex, vs_TEXCOORD0).a * texture(_GUIClipTexture, vs_TEXCOORD1).a);
}
#endif
