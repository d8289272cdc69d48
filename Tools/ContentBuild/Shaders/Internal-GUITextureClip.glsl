// GUI textures cut to the GUI's visible rectangle: the clip matrix takes the vertex (before the
// projection) onto the GUI clip texture, whose lit square covers the visible part; its alpha
// multiplies the texel times the vertex colour. In a linear project the GUI's colours stay in
// gamma space, so the texel is brought there by hand.
#ifdef VERTEX
#version 300 es
uniform highp mat4 kestu_ObjectToWorld;
uniform highp mat4 kestu_MatrixV;
uniform highp mat4 kestu_MatrixVP;
uniform highp mat4 kestu_GUIClipTextureMatrix;
uniform highp vec4 _MainTex_ST;
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
out mediump vec4 vs_COLOR0;
out highp vec2 vs_TEXCOORD0;
out highp vec2 vs_TEXCOORD1;
void main()
{
    highp vec4 world = kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    vs_COLOR0 = in_COLOR0;
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    vs_TEXCOORD1 = (kestu_GUIClipTextureMatrix * (kestu_MatrixV * world)).xy;
    gl_Position = kestu_MatrixVP * world;
}
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
uniform mediump sampler2D _MainTex;
uniform mediump sampler2D _GUIClipTexture;
uniform mediump float _ManualTex2SRGB;
in mediump vec4 vs_COLOR0;
in highp vec2 vs_TEXCOORD0;
in highp vec2 vs_TEXCOORD1;
layout(location = 0) out mediump vec4 out_Color;
void main()
{
    mediump vec4 texel = texture(_MainTex, vs_TEXCOORD0);
    if (_ManualTex2SRGB > 0.5)
        texel.rgb = max(1.055 * pow(max(texel.rgb, vec3(0.0)), vec3(0.416666667)) - 0.055, vec3(0.0));
    out_Color = texel * vs_COLOR0;
    out_Color.a *= texture(_GUIClipTexture, vs_TEXCOORD1).a;
}
#endif
