// One face (_faceIndex: +x, -x, +y, -y, +z, -z) of a cubemap unfolded over the quad, for a copy
// into a texture of another format.
#ifdef VERTEX
#version 300 es
uniform highp mat4 kestu_ObjectToWorld;
uniform highp mat4 kestu_MatrixVP;
uniform highp vec4 _MainTex_ST;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
out highp vec2 vs_TEXCOORD0;
void main()
{
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
#version 300 es
precision highp float;
uniform highp samplerCube _MainTex;
uniform highp float _faceIndex;
in highp vec2 vs_TEXCOORD0;
layout(location = 0) out highp vec4 out_Color;
void main()
{
    // The face's own coordinates in -1..1, row for row as the face is stored.
    highp float s = vs_TEXCOORD0.x * 2.0 - 1.0;
    highp float t = vs_TEXCOORD0.y * 2.0 - 1.0;
    int face = int(_faceIndex + 0.5);
    highp vec3 direction;
    if (face == 0) direction = vec3(1.0, -t, -s);
    else if (face == 1) direction = vec3(-1.0, -t, s);
    else if (face == 2) direction = vec3(s, 1.0, t);
    else if (face == 3) direction = vec3(s, -1.0, -t);
    else if (face == 4) direction = vec3(s, -t, 1.0);
    else direction = vec3(-s, -t, -1.0);
    out_Color = texture(_MainTex, direction);
}
#endif
