// The vertex colour, and in the procedurally instanced variant the mesh placed and tinted by its
// instance record: 14 words, the 3 x 4 transform's columns (x, y, z axes, then the translation),
// the colour as 4 bytes (r first), then the sheet frame.
#ifdef VERTEX
#version 310 es
uniform highp mat4 kestu_ObjectToWorld;
uniform highp mat4 kestu_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec4 in_COLOR0;
out highp vec4 vs_COLOR0;
#ifdef PROCEDURAL_INSTANCING_ON
uniform highp float kestu_BaseInstanceID;
layout(std430, binding = 0) readonly buffer kestu_ParticleInstanceData
{
    highp uint kestu_InstanceWords[];
};
highp vec3 InstanceColumn(int first, int column)
{
    int word = first + 3 * column;
    return uintBitsToFloat(uvec3(kestu_InstanceWords[word], kestu_InstanceWords[word + 1], kestu_InstanceWords[word + 2]));
}
#endif
void main()
{
#ifdef PROCEDURAL_INSTANCING_ON
    int first = 14 * (gl_InstanceID + int(kestu_BaseInstanceID));
    highp vec3 world = InstanceColumn(first, 0) * in_POSITION0.x + InstanceColumn(first, 1) * in_POSITION0.y +
                       InstanceColumn(first, 2) * in_POSITION0.z + InstanceColumn(first, 3);
    vs_COLOR0 = in_COLOR0 * unpackUnorm4x8(kestu_InstanceWords[first + 12]);
    gl_Position = kestu_MatrixVP * vec4(world, 1.0);
#else
    vs_COLOR0 = in_COLOR0;
    gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
#endif
}
#endif
#ifdef FRAGMENT
#version 310 es
precision highp float;
in highp vec4 vs_COLOR0;
layout(location = 0) out highp vec4 out_Color;
void main()
{
    out_Color = vs_COLOR0;
}
#endif
