// Sprites: the texture times the vertex colour, the material's tint and the renderer's colour,
// written premultiplied for blending One, OneMinusSrcAlpha. _Flip mirrors the sprite's vertices
// in x and y (1 or -1 each).
#ifdef VERTEX
#version 300 es
uniform highp mat4 kestu_ObjectToWorld;
uniform highp mat4 kestu_MatrixVP;
uniform mediump vec4 _Color;
uniform mediump vec4 _RendererColor;
uniform highp vec4 _Flip;
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
out mediump vec4 vs_COLOR0;
out highp vec2 vs_TEXCOORD0;
void main()
{
    vs_COLOR0 = in_COLOR0 * _Color * _RendererColor;
    vs_TEXCOORD0 = in_TEXCOORD0;
    vec3 position = in_POSITION0.xyz * vec3(_Flip.xy, 1.0);
    gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * vec4(position, 1.0));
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
    mediump vec4 color = texture(_MainTex, vs_TEXCOORD0) * vs_COLOR0;
    out_Color = vec4(color.rgb * color.a, color.a);
}
#endif
