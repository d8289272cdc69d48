// The cube read at level _Level (fractional levels blend two mips when the cube filters
// trilinearly) along the face's direction.
#ifdef VERTEX
#version 300 es
uniform highp mat4 kestu_ObjectToWorld;
uniform highp mat4 kestu_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec3 in_TEXCOORD0;
out highp vec3 vs_TEXCOORD0;
void main()
{
    vs_TEXCOORD0 = in_TEXCOORD0;
    gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
#version 300 es
precision highp float;
uniform highp samplerCube _MainTex;
uniform highp float _Level;
in highp vec3 vs_TEXCOORD0;
layout(location = 0) out highp vec4 out_Color;
void main()
{
    out_Color = textureLod(_MainTex, vs_TEXCOORD0, _Level);
}
#endif
