// As Flip_SemiPlanarYCbCr_To_RGB1 with the alpha luma in the right half.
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
uniform highp sampler2D _SecondTex;
in highp vec2 vs_TEXCOORD0;
layout(location = 0) out highp vec4 out_Color;
// BT.601 video range, the CPU converter's constants (in 64ths), on 0..255 samples.
highp vec3 YCbCrToRGB(highp float y, highp float u, highp float v)
{
    highp float c = 74.0 * y;
    return clamp(vec3(c + 102.0 * v - 14240.0, c - 52.0 * v - 25.0 * u + 8672.0, c + 127.0 * u - 17440.0) / (64.0 * 255.0), 0.0, 1.0);
}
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
    highp vec2 chroma = texture(_SecondTex, left).rg * 255.0;
    out_Color = ToOutputColour(vec4(YCbCrToRGB(texture(_MainTex, left).a * 255.0, chroma.x, chroma.y), texture(_MainTex, left + vec2(0.5, 0.0)).a));
}
#endif
