// An RGBA picture carrying its alpha as the right half's red, turned upside down.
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
in highp vec2 vs_TEXCOORD0;
layout(location = 0) out highp vec4 out_Color;
// The movie's colour is gamma-encoded; in linear colour space the pass hands linear colour on,
// as every shader's output is (an sRGB target stores it encoded again).
highp vec4 ToOutputColour(highp vec4 c)
{
#ifdef KESTU_LINEAR_COLORSPACE
    c.rgb = mix(c.rgb / 12.92, pow((c.rgb + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c.rgb));
#endif
    return c;
}
void main()
{
    highp vec2 left = vec2(vs_TEXCOORD0.x * 0.5, 1.0 - vs_TEXCOORD0.y);
    out_Color = ToOutputColour(vec4(texture(_MainTex, left).rgb, texture(_MainTex, left + vec2(0.5, 0.0)).r));
}
#endif
