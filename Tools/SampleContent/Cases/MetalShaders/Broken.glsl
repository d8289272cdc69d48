// Red, or green with KESTU_TEST_GREEN; its Metal text does not compile.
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
#ifdef KESTU_TEST_GREEN
    out_Color = vec4(0.0, 1.0, 0.0, 1.0);
#else
    out_Color = vec4(1.0, 0.0, 0.0, 1.0);
#endif
}
#endif
