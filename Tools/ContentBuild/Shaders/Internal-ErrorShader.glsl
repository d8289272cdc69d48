// What a shader that cannot run here draws with: solid magenta.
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
precision mediump float;
layout(location = 0) out mediump vec4 out_Color;
void main()
{
    out_Color = vec4(1.0, 0.0, 1.0, 1.0);
}
#endif
