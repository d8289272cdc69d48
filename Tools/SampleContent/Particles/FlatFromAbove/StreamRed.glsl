// Red from the third value of the first texture coordinate (a particle's custom stream), opaque.
#ifdef VERTEX
#version 300 es
uniform highp mat4 kestu_ObjectToWorld;
uniform highp mat4 kestu_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec3 in_TEXCOORD0;
out highp float vs_RED;
void main()
{
    vs_RED = in_TEXCOORD0.z;
    gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
#version 300 es
precision highp float;
in highp float vs_RED;
layout(location = 0) out highp vec4 out_Color;
void main()
{
    out_Color = vec4(vs_RED, 0.0, 0.0, 1.0);
}
#endif
