// Writes nothing but the stencil value its state sets.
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
layout(location = 0) out highp vec4 out_Color;
void main()
{
    out_Color = vec4(1.0);
}
#endif
