// One mip of a cube face as A x _value + B x (1 - _value), both read at that mip; the quad's
// texture coordinate is the face's direction.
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
uniform highp samplerCube _TexA;
uniform highp samplerCube _TexB;
uniform highp float _value;
uniform highp float _Level;
in highp vec3 vs_TEXCOORD0;
layout(location = 0) out highp vec4 out_Color;
void main()
{
    highp vec4 a = textureLod(_TexA, vs_TEXCOORD0, _Level);
    highp vec4 b = textureLod(_TexB, vs_TEXCOORD0, _Level);
    out_Color = mix(b, a, _value);
}
#endif
