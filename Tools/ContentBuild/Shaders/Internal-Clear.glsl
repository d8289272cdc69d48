// Clears by drawing a quad in the clear colour (the vertex colour) over the viewport; each pass
// writes the buffers of one combination of the colour, depth and stencil clear flags.
#ifdef VERTEX
#version 300 es
uniform highp mat4 kestu_ObjectToWorld;
uniform highp mat4 kestu_MatrixVP;
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
out mediump vec4 vs_COLOR0;
void main()
{
    vs_COLOR0 = in_COLOR0;
    gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
in mediump vec4 vs_COLOR0;
layout(location = 0) out mediump vec4 out_Color;
void main()
{
    out_Color = vs_COLOR0;
}
#endif
