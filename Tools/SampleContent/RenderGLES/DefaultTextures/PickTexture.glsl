// The texture _Pick selects (one weight 1, the others 0), sampled at its centre: its colour in
// the upper half of the screen, its alpha as grey in the lower half.
#ifdef VERTEX
#version 300 es
uniform highp mat4 kestu_ObjectToWorld;
uniform highp mat4 kestu_MatrixVP;
in highp vec4 in_POSITION0;
void main()
{
    gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
#version 300 es
precision highp float;
uniform highp sampler2D _White;
uniform highp sampler2D _Black;
uniform highp sampler2D _Gray;
uniform highp sampler2D _Bump;
uniform highp vec4 _Pick;
layout(location = 0) out highp vec4 out_Color;
void main()
{
    highp vec2 centre = vec2(0.5, 0.5);
    highp vec4 c = texture(_White, centre) * _Pick.x + texture(_Black, centre) * _Pick.y + texture(_Gray, centre) * _Pick.z +
        texture(_Bump, centre) * _Pick.w;
    out_Color = gl_FragCoord.y > 8.0 ? vec4(c.rgb, 1.0) : vec4(c.aaa, 1.0);
}
#endif
