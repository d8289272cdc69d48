// The camera's depth-normals texture: the view-space normal folded into xy (stereographic, scaled
// by 1 / 1.7777 around 0.5) and the linear depth over the far plane in two bytes in zw.
#ifdef VERTEX
#version 300 es
uniform highp mat4 kestu_ObjectToWorld;
uniform highp mat4 kestu_MatrixV;
uniform highp mat4 kestu_MatrixVP;
uniform highp vec4 _ProjectionParams;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec4 vs_NORMALDEPTH;
void main()
{
    highp vec4 world = kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    vs_NORMALDEPTH.xyz = mat3(kestu_MatrixV) * (mat3(kestu_ObjectToWorld) * in_NORMAL0);
    vs_NORMALDEPTH.w = -(kestu_MatrixV * world).z * _ProjectionParams.w;
    gl_Position = kestu_MatrixVP * world;
}
#endif
#ifdef FRAGMENT
#version 300 es
precision highp float;
in highp vec4 vs_NORMALDEPTH;
layout(location = 0) out mediump vec4 out_Color;
void main()
{
    highp vec3 n = normalize(vs_NORMALDEPTH.xyz);
    highp vec2 folded = n.xy / (n.z + 1.0) / 1.7777 * 0.5 + 0.5;
    highp vec2 depth = fract(vec2(1.0, 255.0) * clamp(vs_NORMALDEPTH.w, 0.0, 0.999));
    depth.x -= depth.y / 255.0;
    out_Color = vec4(folded, depth);
}
#endif
