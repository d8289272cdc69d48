// Clears by drawing: positions arrive in clip space, every pixel takes _Color.
#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
void main()
{
    gl_Position = vec4(in_POSITION0.xyz, 1.0);
}
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
uniform mediump vec4 _Color;
layout(location = 0) out mediump vec4 out_Color;
void main()
{
    out_Color = _Color;
}
#endif
