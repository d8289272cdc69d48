// Canvas graphics: (texture + _TextureSampleAdd) times the vertex colour and the material's tint,
// cut to _ClipRect (x min, y min, x max, y max in canvas space) when _UseClipRect is set, blended
// SrcAlpha, OneMinusSrcAlpha. Stencil masks draw with the stencil state and colour mask of the
// _Stencil* and _ColorMask properties; with KESTU_UI_ALPHACLIP their clear pixels leave the
// stencil alone.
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
out highp vec2 vs_CANVAS;
void main()
{
    vs_COLOR0 = in_COLOR0 * _Color;
    vs_TEXCOORD0 = in_TEXCOORD0;
    vs_CANVAS = in_POSITION0.xy;
    gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
uniform mediump sampler2D _MainTex;
uniform mediump vec4 _TextureSampleAdd;
uniform highp vec4 _ClipRect;
uniform mediump float _UseClipRect;
in mediump vec4 vs_COLOR0;
in highp vec2 vs_TEXCOORD0;
in highp vec2 vs_CANVAS;
layout(location = 0) out mediump vec4 out_Color;
void main()
{
    if (_UseClipRect != 0.0 && (vs_CANVAS.x < _ClipRect.x || vs_CANVAS.y < _ClipRect.y || vs_CANVAS.x >= _ClipRect.z || vs_CANVAS.y >= _ClipRect.w))
        discard;
    out_Color = (texture(_MainTex, vs_TEXCOORD0) + _TextureSampleAdd) * vs_COLOR0;
#ifdef KESTU_UI_ALPHACLIP
    if (out_Color.a < 0.001)
        discard;
#endif
}
#endif
