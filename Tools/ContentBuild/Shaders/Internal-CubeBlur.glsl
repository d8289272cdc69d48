// A box blur of the cube at level _Level around the face's direction: (2r + 1)^2 equal taps,
// r = _Radius (at most 8), spaced _Scale texels of the written mip (_Texel = 1 / its size; a face
// spans 2 units) along the face's two axes. Taps past the face's edge read the neighbouring face.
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
uniform highp float _Texel;
uniform highp float _Level;
uniform highp float _Scale;
uniform highp float _Radius;
in highp vec3 vs_TEXCOORD0;
layout(location = 0) out highp vec4 out_Color;
void main()
{
    highp vec3 d = vs_TEXCOORD0;
    highp vec3 m = abs(d);
    // The face's two axes: the ones other than its major one.
    highp vec3 u, v;
    if (m.x >= m.y && m.x >= m.z) { u = vec3(0.0, 1.0, 0.0); v = vec3(0.0, 0.0, 1.0); }
    else if (m.y >= m.z) { u = vec3(1.0, 0.0, 0.0); v = vec3(0.0, 0.0, 1.0); }
    else { u = vec3(1.0, 0.0, 0.0); v = vec3(0.0, 1.0, 0.0); }
    highp float step = 2.0 * _Texel * _Scale;
    int r = int(clamp(_Radius, 0.0, 8.0) + 0.5);
    highp vec4 sum = vec4(0.0);
    for (int y = -r; y <= r; ++y)
        for (int x = -r; x <= r; ++x)
            sum += textureLod(_MainTex, d + (float(x) * u + float(y) * v) * step, _Level);
    highp float taps = float((2 * r + 1) * (2 * r + 1));
    out_Color = sum / taps;
}
#endif
