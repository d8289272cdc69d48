// GUI rectangles with rounded corners and an optional border, in GUI coordinates (y down):
// _Rect is the rectangle, _CornerRadiuses the top-left, top-right, bottom-right and bottom-left
// radii, _BorderWidths the left, top, right and bottom widths (the whole size: filled). Coverage
// comes from the distance to the rounded outline, one pixel wide.
#ifdef VERTEX
#version 300 es
uniform highp mat4 kestu_ObjectToWorld;
uniform highp mat4 kestu_MatrixVP;
uniform highp vec4 _MainTex_ST;
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
out mediump vec4 vs_COLOR0;
out highp vec2 vs_TEXCOORD0;
out highp vec2 vs_GUIPOSITION;
void main()
{
    vs_COLOR0 = in_COLOR0;
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    vs_GUIPOSITION = in_POSITION0.xy;
    gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
#version 300 es
precision highp float;
uniform mediump sampler2D _MainTex;
uniform highp vec4 _Rect;
uniform highp vec4 _CornerRadiuses;
uniform highp vec4 _BorderWidths;
uniform mediump float _ManualTex2SRGB;
in mediump vec4 vs_COLOR0;
in highp vec2 vs_TEXCOORD0;
in highp vec2 vs_GUIPOSITION;
layout(location = 0) out mediump vec4 out_Color;

float RoundedBoxDistance(vec2 p, vec2 size, float radius)
{
    vec2 q = abs(p - size * 0.5) - (size * 0.5 - vec2(radius));
    return length(max(q, vec2(0.0))) + min(max(q.x, q.y), 0.0) - radius;
}

void main()
{
    vec2 p = vs_GUIPOSITION - _Rect.xy;
    vec2 size = _Rect.zw;
    bool left = p.x < size.x * 0.5;
    bool top = p.y < size.y * 0.5;
    float radius = left ? (top ? _CornerRadiuses.x : _CornerRadiuses.w) : (top ? _CornerRadiuses.y : _CornerRadiuses.z);
    float coverage = clamp(0.5 - RoundedBoxDistance(p, size, radius), 0.0, 1.0);
    vec2 innerSize = size - vec2(_BorderWidths.x + _BorderWidths.z, _BorderWidths.y + _BorderWidths.w);
    if (innerSize.x > 0.0 && innerSize.y > 0.0)
    {
        vec2 inner = p - _BorderWidths.xy;
        float innerRadius = max(radius - max(left ? _BorderWidths.x : _BorderWidths.z, top ? _BorderWidths.y : _BorderWidths.w), 0.0);
        coverage *= clamp(0.5 + RoundedBoxDistance(inner, innerSize, innerRadius), 0.0, 1.0);
    }
    mediump vec4 texel = texture(_MainTex, vs_TEXCOORD0);
    if (_ManualTex2SRGB > 0.5)
        texel.rgb = max(1.055 * pow(max(texel.rgb, vec3(0.0)), vec3(0.416666667)) - 0.055, vec3(0.0));
    out_Color = texel * vs_COLOR0 * vec4(1.0, 1.0, 1.0, coverage);
}
#endif
